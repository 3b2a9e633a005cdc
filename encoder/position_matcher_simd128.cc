// The position matcher's rows in WebAssembly's 128-bit SIMD (the web page's build): 32 units a
// step in four vectors, and the literal units gathered 8 at a time by a byte swizzle from
// kGatherUnits (position_rows.h).
//
// Each candidate that holds a unit gives it a rank, 15 for the first copy position in search
// order down to 1 for the last, and a unit takes the highest rank among them (0: none), which a
// table then turns into its code. A maximum can take the candidates in any order, one
// instruction after the comparison; the blend in reverse search order of the portable lanes makes
// every candidate wait for the one before it through three instructions (WebAssembly's
// bitselect is an and, an and-not and an or on x86-64).
#include "encoder/position_rows.h"

#if defined(__wasm_simd128__)

#include <wasm_simd128.h>

#include <algorithm>
#include <bit>
#include <cstring>

namespace veldrix::position_rows {

namespace {

constexpr int kVectorUnits = 8;
constexpr int kVectors = 4;  // a step
constexpr int kStepUnits = kVectors * kVectorUnits;
constexpr int kPositions = static_cast<int>(kSearchOrder.size());

// The rank of each code: 15 for kSearchOrder[0] down to 1 for the last in search order.
constexpr std::array<uint16_t, 16> kRankOfCode = [] {
  std::array<uint16_t, 16> ranks{};
  for (int i = 0; i < kPositions; ++i) {
    ranks[kSearchOrder[i]] = static_cast<uint16_t>(kPositions - i);
  }
  return ranks;
}();

// Byte r: the code of rank r (byte 0: code 0). Swizzled by the ranks' units, whose high bytes
// are 0, it gives each unit its code.
struct alignas(16) ByteTable {
  uint8_t bytes[16];
};
constexpr ByteTable kCodeOfRank = [] {
  ByteTable table{};
  for (int i = 0; i < kPositions; ++i) {
    table.bytes[kPositions - i] = static_cast<uint8_t>(kSearchOrder[i]);
  }
  return table;
}();

// `rank` in the units where `candidate` holds the same unit as `here`, 0 in the others. The
// comparison's all ones or zero taken as a minimum: the same as an and, which the compiler would
// make a bitselect, three instructions.
v128_t rankWhereSame(v128_t candidate, v128_t here, v128_t rank) {
  return wasm_u16x8_min(wasm_i16x8_eq(candidate, here), rank);
}

v128_t codesOf(v128_t ranks) {
  return wasm_i8x16_swizzle(wasm_v128_load(&kCodeOfRank), ranks);
}

// The units of `here` whose code is 0 (bit j for unit j), within the first `inVector` units.
unsigned storedUnits(v128_t codes, int inVector) {
  const auto zero =
      static_cast<unsigned>(wasm_i16x8_bitmask(wasm_i16x8_eq(codes, wasm_i16x8_splat(0))));
  return zero & ((1u << inVector) - 1);
}

// The stored units of a whole vector, written 8 at once at `literals` (every unit written, only
// those stored kept); returns how many it keeps.
size_t gatherUnits(v128_t here, unsigned stored, uint16_t* literals) {
  wasm_v128_store(literals, wasm_i8x16_swizzle(here, wasm_v128_load(&kGatherUnits[stored])));
  return static_cast<size_t>(std::popcount(stored));
}

}  // namespace

std::pair<size_t, size_t> encodeRowSimd128(const RowsUp& rowsUp, int units, int y, Pairing& pairing,
                                           char* flags, uint16_t* literals) {
  if (units % 2 != 0 || pairing.secondOfPair) {
    return encodeRow128(rowsUp, units, y, pairing, flags, literals);
  }
  const Candidates candidates = candidatesOf(rowsUp, y);
  struct Ranked {
    v128_t rank;  // in every unit
    const uint16_t* units;
  };
  Ranked ranked[kPositions];
  const Ranked* const end = ranked + candidates.count;
  for (int c = 0; c < candidates.count; ++c) {
    ranked[c] = {wasm_i16x8_splat(static_cast<int16_t>(kRankOfCode[candidates.list[c].code])),
                 candidates.list[c].units};
  }
  const uint16_t* row = rowsUp[0];
  const v128_t flagWeights = wasm_i32x4_splat(0x00010010);  // the first code of a pair times 16
  size_t literalCount = 0;
  for (int x = 0; x < units; x += kStepUnits) {
    v128_t here[kVectors];
    v128_t codes[kVectors];
    for (int v = 0; v < kVectors; ++v) {
      here[v] = wasm_v128_load(row + x + kVectorUnits * v);
      codes[v] = wasm_i16x8_splat(0);  // the highest rank so far
    }
    for (const Ranked* c = ranked; c != end; ++c) {
      const uint16_t* at = c->units + x;
      for (int v = 0; v < kVectors; ++v) {
        codes[v] = wasm_u16x8_max(
            codes[v], rankWhereSame(wasm_v128_load(at + kVectorUnits * v), here[v], c->rank));
      }
    }
    for (v128_t& code : codes) code = codesOf(code);
    if (x == 0) {
      // The first units were also compared with the margin left of the row: they get their
      // codes by the rule itself.
      uint16_t first[kVectorUnits];
      wasm_v128_store(first, codes[0]);
      for (int i = 0; i < std::min(units, mag::kFarthestCopy); ++i) {
        first[i] = static_cast<uint16_t>(codeOf(rowsUp, i, y));
      }
      codes[0] = wasm_v128_load(first);
    }
    const int inStep = std::min(kStepUnits, units - x);  // even
    // Each pair of codes as one 32-bit sum, the first times 16: the flag byte; narrowed twice,
    // the step's 16 flag bytes.
    v128_t pairs[kVectors / 2];
    for (int v = 0; v < kVectors; v += 2) {
      pairs[v / 2] = wasm_u16x8_narrow_i32x4(wasm_i32x4_dot_i16x8(codes[v], flagWeights),
                                             wasm_i32x4_dot_i16x8(codes[v + 1], flagWeights));
    }
    const v128_t flagBytes = wasm_u8x16_narrow_i16x8(pairs[0], pairs[1]);
    unsigned stored[kVectors];
    for (int v = 0; v < kVectors; ++v) {
      stored[v] = storedUnits(codes[v], std::clamp(inStep - kVectorUnits * v, 0, kVectorUnits));
    }
    if (inStep == kStepUnits) {
      wasm_v128_store(flags + x / 2, flagBytes);
      for (int v = 0; v < kVectors; ++v) {
        literalCount += gatherUnits(here[v], stored[v], literals + literalCount);
      }
    } else {
      // The last step of a row: byte by byte and unit by unit, so that nothing is written past
      // the row's flag bytes and units.
      uint8_t sixteen[kStepUnits / 2];
      wasm_v128_store(sixteen, flagBytes);
      std::memcpy(flags + x / 2, sixteen, static_cast<size_t>(inStep / 2));
      for (int j = 0; j < inStep; ++j) {
        if (stored[j / kVectorUnits] >> j % kVectorUnits & 1) literals[literalCount++] = row[x + j];
      }
    }
  }
  return {static_cast<size_t>(units / 2), literalCount};
}

}  // namespace veldrix::position_rows

#endif
