// PngSource: turns an image name into an open, tested PNG image, or a silent skip, as the
// bitmap reader does for a bitmap (bmp_source.h).
//
// The image is read with libpng as picture/png_reader.h says (every colour type and depth,
// interlaced too, transparency laid over black). Accepted: the reader's limits and at most the
// target's number of colours in use (picture/colour_gathering.h): a palette image whose indices
// are all below the target keeps its palette's first entries, any other gets the palette of the
// colours it uses. Its rows are read again, top row first, as the first pass needs them
// (row_source.h), or into the decoded rows work file when reduced (decoded_rows.h). The closing
// line's bitmap size is the PNG file's length. A missing or empty PNG file is left absent.
#pragma once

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

// The rows of the PNG image opened as `geometry` (read again from its rowSlot), asked for one by
// one (0 the top row): width indices or 3 x width bytes of RGB, in passes from the top: asking
// for an earlier row than the last reads the file again from its first row. Should the file no
// longer read as it did, the rows from there on are zeros.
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

}  // namespace veldrix
