// PositionMatcher: the first encoding pass.
//
// Every unit of 4 pixels (2 bytes of a row) gets a 4-bit code: the first of fifteen earlier
// positions, tried in a fixed search order, that holds the same 2 bytes, or 0 when none does.
// These are the copy positions of the MAG format (mag/mag_format.h), so a MAG reader rebuilds a
// unit of code c by copying the unit at that position. The codes go two to a
// byte (the earlier unit in the high nibble) into the flag work file, one flag row per image
// row, top row first; the units of code 0 go, as they are, into the pixel work file.
#pragma once

#include <array>
#include <cstdint>

#include "bmp/bmp_source.h"
#include "mag/mag_format.h"

namespace veldrix {

// The order in which the codes are tried; the first match wins. Code 0 is never searched.
inline constexpr std::array<int, 15> kSearchOrder = {1, 4,  5,  6,  7,  9, 10, 2,
                                                     8, 11, 12, 13, 14, 3, 15};

// The work files the matcher fills.
struct MatcherSlots {
  int flags;   // the flag codes
  int pixels;  // the units of code 0
};

// Reads the coded rows (bmp/coded_rows.h, 16 or 256 colours) top row first from the row source
// of the geometry (bmp/row_source.h: the bitmap or PNG image, or the decoded rows of a reduced
// picture), and fills the flag and pixel work files (both empty when it starts). Returns the
// pixel section size. Holds 18 rows, and what the row source holds (up to 64 KiB of stored rows
// as it reads several at once; an RLE bitmap's index of its rows).
int32_t matchPositions(FileSlots& slots, const ImageGeometry& geometry, const MatcherSlots& into);

}  // namespace veldrix
