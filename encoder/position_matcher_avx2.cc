// The position matcher's rows in AVX2: 16 units a lane, the literal units gathered 8 at a time
// by a byte shuffle from kGatherUnits (position_rows.h).
#include "encoder/position_rows.h"

#if VELDRIX_X86_VECTORS

#include <immintrin.h>

#include <algorithm>
#include <bit>
#include <cstring>

// The functions that use the instructions; the processor is checked before they are chosen.
#define VELDRIX_AVX2 __attribute__((target("avx2,popcnt")))

namespace veldrix::position_rows {

namespace {

constexpr int kLaneUnits = 16;

// Every unit of lane[code] holds the code.
struct alignas(32) CodeLane {
  uint16_t units[kLaneUnits];
};
constexpr std::array<CodeLane, 16> kCodeLanes = [] {
  std::array<CodeLane, 16> lanes{};
  for (int code = 0; code < 16; ++code) {
    for (uint16_t& unit : lanes[code].units) unit = static_cast<uint16_t>(code);
  }
  return lanes;
}();

// The lanes of a row; with every copy position inside the image (row 17 on) the compiler knows
// each candidate's code.
template <bool kEveryPosition>
VELDRIX_AVX2 size_t encodeLanes(const RowsUp& rowsUp, const Candidates& candidates, int units,
                                int y, char* flags, uint16_t* literals) {
  constexpr int kPositions = static_cast<int>(kSearchOrder.size());
  const int count = kEveryPosition ? kPositions : candidates.count;
  auto codeOfCandidate = [&candidates](int c) {
    return kEveryPosition ? kSearchOrder[kPositions - 1 - c] : candidates.list[c].code;
  };
  const uint16_t* row = rowsUp[0];
  size_t literalCount = 0;
  for (int x = 0; x < units; x += kLaneUnits) {
    const __m256i here = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + x));
    __m256i codes = _mm256_setzero_si256();
    // Unrolled whatever the optimisation level, so that each candidate's code is a constant.
#pragma GCC unroll 15
    for (int c = 0; c < count; ++c) {
      const Candidate& candidate = candidates.list[c];
      const __m256i same = _mm256_cmpeq_epi16(
          here, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(candidate.units + x)));
      codes = _mm256_blendv_epi8(
          codes,
          _mm256_load_si256(reinterpret_cast<const __m256i*>(&kCodeLanes[codeOfCandidate(c)])),
          same);
    }
    const int inLane = std::min(kLaneUnits, units - x);  // even
    if (x == 0) {
      // The first units were also compared with the margin left of the row: they get their
      // codes by the rule itself.
      uint16_t first[kLaneUnits];
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(first), codes);
      for (int i = 0; i < std::min(units, mag::kFarthestCopy); ++i) {
        first[i] = static_cast<uint16_t>(codeOf(rowsUp, i, y));
      }
      codes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(first));
    }
    // Each pair of codes as one 32-bit sum, the first times 16: the flag byte. Narrowed to
    // bytes, each 128-bit half gives its four flag bytes.
    const __m256i pairs = _mm256_madd_epi16(codes, _mm256_set1_epi32(0x00010010));
    const __m256i words = _mm256_packs_epi32(pairs, pairs);
    const __m256i narrowed = _mm256_packus_epi16(words, words);
    const uint64_t eight = static_cast<uint32_t>(_mm256_cvtsi256_si32(narrowed)) |
                           uint64_t{static_cast<uint32_t>(_mm256_extract_epi32(narrowed, 4))} << 32;
    std::memcpy(flags + x / 2, &eight, static_cast<size_t>(inLane / 2));
    // Bit j of `stored` for unit j of code 0: the comparison's words narrowed to bytes hold
    // units 0 to 7 in bits 0 to 7 and units 8 to 15 in bits 16 to 23.
    const __m256i zero = _mm256_cmpeq_epi16(codes, _mm256_setzero_si256());
    const auto bits = static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_packs_epi16(zero, zero)));
    const uint32_t stored =
        ((bits & 0xFF) | (bits >> 8 & 0xFF00)) & static_cast<uint32_t>((uint64_t{1} << inLane) - 1);
    if (inLane == kLaneUnits) {
      const unsigned low = stored & 0xFF, high = stored >> 8;
      _mm_storeu_si128(
          reinterpret_cast<__m128i*>(literals + literalCount),
          _mm_shuffle_epi8(_mm256_castsi256_si128(here),
                           _mm_load_si128(reinterpret_cast<const __m128i*>(&kGatherUnits[low]))));
      literalCount += static_cast<size_t>(std::popcount(low));
      _mm_storeu_si128(
          reinterpret_cast<__m128i*>(literals + literalCount),
          _mm_shuffle_epi8(_mm256_extracti128_si256(here, 1),
                           _mm_load_si128(reinterpret_cast<const __m128i*>(&kGatherUnits[high]))));
      literalCount += static_cast<size_t>(std::popcount(high));
    } else {
      // The last lane of a row: unit by unit, so that nothing is written past the row's units.
      for (int j = 0; j < inLane; ++j) {
        if (stored >> j & 1) literals[literalCount++] = row[x + j];
      }
    }
  }
  return literalCount;
}

}  // namespace

VELDRIX_AVX2 std::pair<size_t, size_t> encodeRow256(const RowsUp& rowsUp, int units, int y,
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
