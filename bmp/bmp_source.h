// BmpSource: turns an image name into an open, tested 16-colour bitmap, or a silent skip.
//
// The bitmap is read at fixed offsets, whatever its other header fields say:
//   0   "BM"
//   2   file size field (32-bit signed; only reported)
//   18  width, 22 height (32-bit signed; a negative height stores the rows top row first)
//   28  bits per pixel (16-bit signed; only 4 is accepted)
//   54  the palette, 16 entries of blue, green, red, reserved
//   118 the pixel rows, width / 2 bytes each, bottom row first, left pixel in the high nibble
// Accepted: "BM", 4 bits per pixel, a width of 8 to 32760 that is a multiple of 8, and a height
// of 1 to 32767 either way up. A missing or empty bitmap file is left absent.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "fileslots/file_slots.h"

namespace veldrix {

struct ImageGeometry {
  int16_t width = 0;
  int16_t height = 0;  // always positive once accepted; see topDown
  int16_t colourCount = 16;
  std::array<unsigned char, 64> palette{};  // blue, green, red, reserved per entry
  int32_t dataPosition = 119;               // 1-based position of the first pixel byte
  int16_t unitsPerRow = 0;                  // width / 4
  int16_t flagBytesPerRow = 0;              // width / 8
  int32_t fileSizeField = 0;
  bool topDown = false;  // the rows are stored top row first
};

// Probes, opens and tests the bitmap `imageName` + ".BMP". Accepted: the bitmap stays open in
// the bitmap slot. Skipped (nullopt): nothing is open and nothing was printed.
std::optional<ImageGeometry> openBitmap(FileSlots& slots, const Bytes& imageName);

// The 1-based file position of row y (1 = top row).
int32_t rowPosition(const ImageGeometry& geometry, int16_t y);

}  // namespace veldrix
