// PngSource: turns an image name into an open, tested PNG image, or a silent skip, as the
// bitmap reader does for a bitmap (bmp_source.h).
//
// The image is read with libpng as picture/png_reader.h says (every colour type and depth,
// interlaced too, transparency laid over black). Accepted: the reader's limits and at most the
// target's number of colours in use (picture/colour_gathering.h): a palette image whose indices
// are all below the target keeps its palette's first entries, any other gets the palette of the
// colours it uses. Its rows are always decoded into the decoded rows work file
// (decoded_rows.h), top row first. The closing line's bitmap size is the PNG file's length. A
// missing or empty PNG file is left absent.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "bmp/bmp_source.h"
#include "picture/png_reader.h"

namespace veldrix {

// The name of the PNG image of the image `imageName`: the image name and ".PNG".
Bytes pngFileName(const Bytes& imageName);

// Probes, opens and tests the PNG image of `imageName` (pngFileName) in `pngSlot`, as openBitmap
// does a bitmap.
std::optional<ImageGeometry> openPng(FileSlots& slots, int pngSlot, const Bytes& imageName,
                                     SkipReason* reason = nullptr, int colourTarget = 16,
                                     Dithering dithering = Dithering::Diffusion);

// Calls `row` with each row of the PNG image opened as `geometry` (read again from its rowSlot),
// top row first: width indices or 3 x width bytes of RGB. Should the file no longer read as it
// did, the rows from there on are zeros.
// The rows of the PNG image opened as `geometry`, asked for one by one (0 the top row), in
// passes from the top: asking for an earlier row than the last reads the file again from its
// first row. Rows the file no longer gives are zeros.
class PngRows {
 public:
  PngRows(FileSlots& slots, const ImageGeometry& geometry);
  ~PngRows();
  const unsigned char* row(int y);

 private:
  FileSlots& slots_;
  const ImageGeometry& geometry_;
  std::unique_ptr<PngReader> reader_;
  std::vector<unsigned char> pixels_;
  int next_ = 0;
  bool readable_ = false;
};

void walkPngRows(FileSlots& slots, const ImageGeometry& geometry,
                 const std::function<void(const unsigned char* row)>& row);

}  // namespace veldrix
