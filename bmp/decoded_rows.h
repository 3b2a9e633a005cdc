// The rows of a reduced picture (its colours reduced to the target's, picture/colour_reduction.h),
// which the library needs whole before it gives the first index row: they are decoded into the
// decoded rows work file (VELDRIX.DEC, encoder/work_files.h) as coded rows (coded_rows.h), top
// row first, before the first pass, and the matcher reads that file as it reads an uncompressed
// bitmap. Every other picture's rows reach the matcher without a work file (row_source.h).
// Besides the library's memory, a few rows and 64 KiB of the file.
#pragma once

#include <bitset>
#include <functional>
#include <vector>

#include "bmp/bmp_source.h"

namespace veldrix {

// The stored rows of an uncompressed bitmap (storedRowBytes bytes each), asked for one by one,
// read from the geometry's rowSlot a block of up to 64 KiB at a time: a row outside the block
// last read reads the block that begins with it (rows past the end of the file are zeros).
class StoredRowBlocks {
 public:
  StoredRowBlocks(FileSlots& slots, const ImageGeometry& geometry);
  const unsigned char* row(int y);  // 1 = the top row

 private:
  void read(int top);

  FileSlots& slots_;
  const ImageGeometry& geometry_;
  int32_t stride_;
  int rowsPerRead_;
  std::vector<char> block_;
  int top_ = 0;  // the block's top row, 0 before the first
  int rows_ = 0;
};

// Calls `row` with each stored row of an uncompressed bitmap (storedRowBytes bytes), the top row
// first, read from the geometry's rowSlot a block of up to 64 KiB at a time (rows past the end
// of the file are zeros), until `row` returns false.
void walkStoredRows(FileSlots& slots, const ImageGeometry& geometry,
                    const std::function<bool(const unsigned char* stored)>& row);

// The indices that the pixels of an 8-bit bitmap (uncompressed or RLE8) use; a pixel the RLE data
// never draws is index 0.
std::bitset<256> usedIndices(FileSlots& slots, const ImageGeometry& geometry);

// Whether the rows of the picture opened as `geometry` go through the decoded rows work file:
// only a reduced picture's do.
inline bool rowsDecodedFirst(const ImageGeometry& geometry) {
  return geometry.reduced;
}

// Reduces the rows of the picture opened as `geometry` (reduced) into the decoded rows work file
// (empty, open in `decodedSlot`), puts the reduced palette into the geometry it returns, with
// which the matcher reads them there.
ImageGeometry decodeRows(FileSlots& slots, const ImageGeometry& geometry, int decodedSlot);

}  // namespace veldrix
