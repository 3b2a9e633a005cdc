// The position matcher's encoding of one row, in the lanes of each vector width
// (encoder/vector_width.h): the portable 128-bit lanes in position_matcher.cc, AVX2 in
// position_matcher_avx2.cc, AVX-512 in position_matcher_avx512.cc, and WebAssembly's 128-bit
// SIMD in position_matcher_simd128.cc (the 128-bit width of that build). Each gives the same
// bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "encoder/byte_gathers.h"
#include "encoder/position_matcher.h"
#include "encoder/vector_width.h"
#include "mag/mag_format.h"

namespace veldrix::position_rows {

// A window row, in units, is padded to whole lanes of the widest width and has room on its left
// for the positions up to 4 units back from its first unit, so that a lane reads only the
// window's own bytes.
inline constexpr int kWidestLane = 32;
inline constexpr int kLeftMargin = 8;

// rowsUp[d] is the row d rows above the current one (rowsUp[0] the current row).
using RowsUp = std::array<const uint16_t*, mag::kDeepestCopy + 1>;

// The flag byte under construction, carried from row to row (in rows of an odd number of units).
struct Pairing {
  bool secondOfPair = false;
  uint8_t flagByte = 0;
};

// The code of unit x (0-based) of row y by the rule itself: the first copy position in search
// order, among those inside the image, that holds the same unit.
inline int codeOf(const RowsUp& rowsUp, int x, int y) {
  const uint16_t unit = rowsUp[0][x];
  for (int code : kSearchOrder) {
    const mag::CopyPosition& p = mag::kCopyPositions[code];
    if (x < p.dx || y - p.dy < 1) continue;
    if (rowsUp[p.dy][x - p.dx] == unit) return code;
  }
  return 0;
}

// The copy positions of row y that lie inside the image's rows, in reverse search order: a lane
// compared with each in turn, each one taking over the units it holds, ends with the first in
// search order in every unit. A lane compares its first units with the margin left of the row
// too: those units get their codes from codeOf.
struct Candidate {
  const uint16_t* units;  // the unit at this position, from unit 0 of the row
  uint16_t code;
};
struct Candidates {
  std::array<Candidate, kSearchOrder.size()> list;
  int count = 0;
};
inline Candidates candidatesOf(const RowsUp& rowsUp, int y) {
  Candidates candidates;
  for (auto place = kSearchOrder.rbegin(); place != kSearchOrder.rend(); ++place) {
    const mag::CopyPosition& p = mag::kCopyPositions[*place];
    if (y - p.dy >= 1) {
      candidates.list[candidates.count++] = {rowsUp[p.dy] - p.dx, static_cast<uint16_t>(*place)};
    }
  }
  return candidates;
}

// For each set of 8 units (bit j for unit j), the byte indices that move those units, in their
// order, to the front of 16 bytes: for AVX2's byte shuffle and WebAssembly's byte swizzle.
inline constexpr std::array<ByteGather, 256> kGatherUnits = byteGathers<2>();

// Encodes row y (1-based) of `units` units: its flag bytes go to `flags` (room for units / 2 + 1),
// its literal units to `literals` (room for `units`); returns the counts of both.
using RowEncoder = std::pair<size_t, size_t> (*)(const RowsUp& rowsUp, int units, int y,
                                                 Pairing& pairing, char* flags, uint16_t* literals);
std::pair<size_t, size_t> encodeRow128(const RowsUp& rowsUp, int units, int y, Pairing& pairing,
                                       char* flags, uint16_t* literals);
#if defined(__wasm_simd128__)
// In rows of an odd number of units, where flag bytes span rows, this leaves the row to
// encodeRow128.
std::pair<size_t, size_t> encodeRowSimd128(const RowsUp& rowsUp, int units, int y, Pairing& pairing,
                                           char* flags, uint16_t* literals);
#endif
#if VELDRIX_X86_VECTORS
// In rows of an odd number of units, where flag bytes span rows, these leave the row to
// encodeRow128.
std::pair<size_t, size_t> encodeRow256(const RowsUp& rowsUp, int units, int y, Pairing& pairing,
                                       char* flags, uint16_t* literals);
std::pair<size_t, size_t> encodeRow512(const RowsUp& rowsUp, int units, int y, Pairing& pairing,
                                       char* flags, uint16_t* literals);
#endif

}  // namespace veldrix::position_rows
