// BmpSource: turns an image name into an open, tested 16-colour bitmap, or a silent skip.
//
// The file header (offsets 0-based, little-endian):
//   0   "BM"
//   2   file size field (32-bit signed; only reported)
//   10  pixel-data offset (32-bit)
//   14  info-header size (32-bit), which decides the layout of the rest:
//   12 (OS/2 1.x)  width 18, height 20 (16-bit unsigned), bits per pixel 24; no compression;
//                  palette entries of blue, green, red
//   16 to 64, 108, 124 (Windows and OS/2 2.x)
//                  width 18, height 22 (32-bit signed; a negative height stores the rows top
//                  row first), bits per pixel 28, compression 30, colours used 46; a field that
//                  does not lie wholly within the info header counts as 0; palette entries of
//                  blue, green, red, reserved
//   other sizes    width 18, height 22, bits per pixel 28 as above; the palette at 54 (16
//                  entries of 4 bytes) and the rows at 118, no other field consulted
// For the known sizes the palette starts right after the info header, with as many entries as
// the colours-used field says when that is 1 to 16, else 16; the rows start at the pixel-data
// offset when that lies at or past the end of the palette and before the end of the file, else
// right after the palette. The rows are width / 2 bytes each, bottom row first unless top-down,
// left pixel in the high nibble. Bytes past the end of the file read as 0.
// Accepted: at least 54 bytes, whatever the layout; "BM"; 4 bits per pixel; compression 0; a
// width of 8 to 32760 that is a multiple of 8; a height of 1 to 32767 either way up. A missing
// or empty bitmap file is left absent.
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
  std::array<unsigned char, 64> palette{};  // blue, green, red, reserved (0 for 3-byte
                                            // entries); entries the file lacks are 0
  int32_t dataPosition = 119;               // 1-based position of the first stored pixel byte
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
