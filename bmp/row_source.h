// RowSource: the coded rows (coded_rows.h) of an accepted picture, top row first, made as the
// matcher asks for them, each once; no picture's rows go into a work file of their own but those
// of a reduced picture (decoded_rows.h), which are read from there in place.
//
//   stored rows that keep their palette  read where they are stored, several rows a read of up to
//                                        64 KiB, and coded
//   RLE4, RLE8                           decoded row by row from the top (rle_rows.h: RleRows)
//   stored indices that take new ones,   read where they are stored a block of up to 64 KiB at a
//   true colour                          time (StoredRowBlocks) and each row coded through the
//                                        new indices, or the colours the picture was opened with
//   PNG images                           read again from the first row (png_source.h: PngRows),
//                                        and coded as the stored rows are; an interlaced image
//                                        is held whole by libpng as when it was opened
//
// Indices that take new ones take them over the width (a pixel the RLE data never draws is
// index 0 before); the pixels right of the width are index 0. A true-colour row that holds a
// colour the picture was not opened with (the file changed since) is all index 0.
#pragma once

#include <memory>

#include "bmp/bmp_source.h"
#include "fileslots/file_slots.h"

namespace veldrix {

class RowSource {
 public:
  virtual ~RowSource() = default;
  // Writes row y (1 = the top row) into `coded`, codedRowBytes(geometry) bytes. The rows are asked
  // for from the top down, each once.
  virtual void next(int y, char* coded) = 0;
  // Whether next(y) takes its row from what an earlier call read, without a file call (the
  // matcher's threads encode the rows they have before the next read).
  virtual bool alreadyRead(int y) const {
    (void)y;
    return false;
  }
};

// The row source of the picture opened as `geometry`, read from its rowSlot. An RLE bitmap's
// data is walked once here, to find where each row begins.
std::unique_ptr<RowSource> openRowSource(FileSlots& slots, const ImageGeometry& geometry);

}  // namespace veldrix
