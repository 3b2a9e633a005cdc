// The position matcher's rows in AVX-512 (BW, VL, VBMI2): 32 units a lane, each comparison a
// mask, the literal units gathered by one compression.
#include "encoder/position_rows.h"

#if VELDRIX_X86_VECTORS

#include <immintrin.h>

#include <algorithm>
#include <bit>

// The functions that use the instructions; the processor is checked before they are chosen.
#define VELDRIX_AVX512 __attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi2,popcnt")))

namespace veldrix::position_rows {

namespace {

constexpr int kLaneUnits = 32;

// A lane as 16 pairs of units, and a byte for each pair.
using PairWords = uint32_t __attribute__((vector_size(64)));
using PairBytes = uint8_t __attribute__((vector_size(16)));

// Every unit of lane[code] holds the code.
struct alignas(64) CodeLane {
  uint16_t units[kLaneUnits];
};
constexpr std::array<CodeLane, 16> kCodeLanes = [] {
  std::array<CodeLane, 16> lanes{};
  for (int code = 0; code < 16; ++code) {
    for (uint16_t& unit : lanes[code].units) unit = static_cast<uint16_t>(code);
  }
  return lanes;
}();

// The first n of 32 bits.
uint32_t firstBits(int n) {
  return static_cast<uint32_t>((uint64_t{1} << n) - 1);
}

// The lanes of a row; with every copy position inside the image (row 17 on) the compiler knows
// each candidate's code.
template <bool kEveryPosition>
VELDRIX_AVX512 size_t encodeLanes(const RowsUp& rowsUp, const Candidates& candidates, int units,
                                  int y, char* flags, uint16_t* literals) {
  constexpr int kPositions = static_cast<int>(kSearchOrder.size());
  const int count = kEveryPosition ? kPositions : candidates.count;
  auto codeOfCandidate = [&candidates](int c) {
    return kEveryPosition ? kSearchOrder[kPositions - 1 - c] : candidates.list[c].code;
  };
  const uint16_t* row = rowsUp[0];
  size_t literalCount = 0;
  for (int x = 0; x < units; x += kLaneUnits) {
    const __m512i here = _mm512_loadu_si512(row + x);
    __m512i codes = _mm512_setzero_si512();
    // Unrolled whatever the optimisation level, so that each candidate's code is a constant.
#pragma GCC unroll 15
    for (int c = 0; c < count; ++c) {
      const Candidate& candidate = candidates.list[c];
      const __mmask32 same = _mm512_cmpeq_epi16_mask(here, _mm512_loadu_si512(candidate.units + x));
      codes =
          _mm512_mask_mov_epi16(codes, same, _mm512_load_si512(&kCodeLanes[codeOfCandidate(c)]));
    }
    const int inLane = std::min(kLaneUnits, units - x);  // even
    if (x == 0) {
      // The first units were also compared with the margin left of the row: they get their
      // codes by the rule itself.
      uint16_t first[kLaneUnits] = {};
      const int ruled = std::min(units, mag::kFarthestCopy);
      for (int i = 0; i < ruled; ++i) first[i] = static_cast<uint16_t>(codeOf(rowsUp, i, y));
      codes = _mm512_mask_loadu_epi16(codes, firstBits(ruled), first);
    }
    // Two codes as one 32-bit word, the first in its low half: the flag byte is that half
    // shifted up a nibble with the high half below it, kept by the narrowing to bytes. (The
    // vector extension's operators here, as GCC 12 warns about the intrinsics' undefined
    // inputs.)
    const auto words = reinterpret_cast<PairWords>(codes);
    const PairBytes bytes = __builtin_convertvector(words << 4 | words >> 16, PairBytes);
    _mm_mask_storeu_epi8(flags + x / 2, static_cast<__mmask16>(firstBits(inLane / 2)),
                         reinterpret_cast<__m128i>(bytes));
    const __mmask32 stored = _mm512_testn_epi16_mask(codes, codes) & firstBits(inLane);
    const int storedCount = std::popcount(static_cast<uint32_t>(stored));
    _mm512_mask_storeu_epi16(literals + literalCount, firstBits(storedCount),
                             _mm512_maskz_compress_epi16(stored, here));
    literalCount += static_cast<size_t>(storedCount);
  }
  return literalCount;
}

}  // namespace

VELDRIX_AVX512 std::pair<size_t, size_t> encodeRow512(const RowsUp& rowsUp, int units, int y,
                                                      Pairing& pairing, char* flags,
                                                      uint16_t* literals) {
  if (units % 2 != 0 || pairing.secondOfPair) {
    return encodeRow128(rowsUp, units, y, pairing, flags, literals);
  }
  const Candidates candidates = candidatesOf(rowsUp, y);
  const size_t literalCount =
      candidates.count == static_cast<int>(kSearchOrder.size())
          ? encodeLanes<true>(rowsUp, candidates, units, y, flags, literals)
          : encodeLanes<false>(rowsUp, candidates, units, y, flags, literals);
  return {static_cast<size_t>(units / 2), literalCount};
}

}  // namespace veldrix::position_rows

#endif
