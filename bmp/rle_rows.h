// The rows of an RLE8 (compression 1) or RLE4 (compression 2) bitmap, stored bottom row first.
//
// The data is a sequence of byte pairs. A pair (n, v) with n above 0 is an encoded run of n
// pixels: v each in RLE8, the two nibbles of v in turn (the high one first) in RLE4. A pair
// (0, e) is an escape: 0 ends the row, 1 the bitmap, 2 moves by the next two bytes (so many
// pixels right, so many rows up); 3 to 255 is an absolute run of e pixels that follow (a byte
// each in RLE8, two to a byte in RLE4), padded to a whole number of 16-bit words. Pixels that a
// move skips or that the data never reaches are index 0; a run that passes the end of its row
// is cut there; rows past the last are ignored; data cut short ends the picture where it stops.
#pragma once

#include <cstdint>
#include <functional>

#include "bmp/bmp_source.h"

namespace veldrix {

// Each reads the RLE data from the geometry's rowSlot, where openBitmap opened the bitmap.

// Decodes the RLE data from the data position to the end of the file, calling `row` with the
// pixel indices (a byte each; index 0 from the width to the coded width) of every row in the order
// stored, bottom row first, up to the last row the data reaches; the rows after it are all index 0.
// Stops early when `row` returns false.
void walkRleRows(FileSlots& slots, const ImageGeometry& geometry,
                 const std::function<bool(const unsigned char* indices)>& row);

// Whether every pixel of the RLE8 picture is below 16.
bool rleIndicesBelow16(FileSlots& slots, const ImageGeometry& geometry);

// Decodes the rows into the decoded rows work file (empty, open in `decodedSlot`) as coded rows,
// bottom row first, as far as the data reaches, and returns the geometry with which the
// matcher reads them there.
ImageGeometry decodeRleRows(FileSlots& slots, const ImageGeometry& geometry, int decodedSlot);

}  // namespace veldrix
