// The rows as the passes code them, padded on the right with pixels of index 0 so that a row is
// whole flag bytes (a flag byte covers 2 units of 2 bytes):
//   16 colours   4 bits a pixel, the left pixel in the high nibble, the width padded to 8 pixels
//   256 colours  1 byte a pixel, the width padded to 4 pixels
// The geometry's colourCount decides. A stored row of 1, 2, 4 or 8 bits a pixel becomes such a
// row by itself; the padding bits of the stored row never become pixels.
#pragma once

#include <cstdint>

#include "bmp/bmp_source.h"

namespace veldrix {

// The bytes of one stored row of an uncompressed bitmap: its bits rounded up to 4 bytes.
int32_t storedRowBytes(const ImageGeometry& geometry);

// The bytes of one coded row: the padded width / 2 in 16 colours, the padded width in 256.
int16_t codedRowBytes(const ImageGeometry& geometry);

// Whether the matcher reads the rows where the bitmap stores them and codes them as they are
// (uncompressed palette indices that keep their palette and are not reduced); any other picture's
// rows are decoded or mapped as they are read (row_source.h).
bool rowsReadInPlace(const ImageGeometry& geometry);

// Turns the stored row `stored` (storedRowBytes bytes) into the coded row `coded`
// (codedRowBytes bytes).
void toCodedRow(const ImageGeometry& geometry, const char* stored, char* coded);

// Packs 2 x `bytes` pixel indices (a byte each) two to a byte, the first in the high nibble,
// each taken in its low 4 bits.
void packIndices(const unsigned char* indices, char* coded, size_t bytes);

// Copies `width` pixel indices (a byte each) into the 256-colour coded row `coded`, padded with
// index 0 to a multiple of 4 pixels.
void toCoded256(const unsigned char* indices, int width, char* coded);

// Whether each of the `count` pixel indices (a byte each) is below 16.
bool indicesBelow16(const unsigned char* indices, int count);

}  // namespace veldrix
