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
#include <memory>
#include <vector>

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

// The rows top row first, as the matcher asks for them. One walk of the data, when made, notes
// where each row's data begins and the column there (a move that passes rows leaves the data of
// the row it ends in after it, and the column it moved to); each row asked for is then decoded
// from there, its data read in blocks of up to 64 KiB (the block that ends where the row's data
// does, so that it also holds the rows below, which come next). Holds 8 bytes a row, one row and
// a block of the data.
class RleRows {
 public:
  RleRows(FileSlots& slots, const ImageGeometry& geometry);
  ~RleRows();
  RleRows(const RleRows&) = delete;
  RleRows& operator=(const RleRows&) = delete;

  // The pixel indices of row y (1 = the top row), a byte each, index 0 from the width to the
  // coded width, as walkRleRows gives them. Each row is asked for once, from the top row down.
  const unsigned char* row(int y);

  // Where a row's data begins: its first byte (0 for a row without data of its own, which is
  // all index 0), and the column a move leaves the row at, whose pixels to the left are index 0.
  struct Beginning {
    int32_t position = 0;
    int16_t column = 0;
  };

 private:
  struct State;
  const ImageGeometry& geometry_;
  std::unique_ptr<State> state_;
  std::vector<Beginning> beginnings_;  // 0 = the bottom row
  int64_t above_ = 0;  // where the data of the row above the next one asked for begins
  int next_ = 1;
};

}  // namespace veldrix
