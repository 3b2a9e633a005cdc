// What the converter must make of a bitmap file, worked out from the file's bytes alone: the
// file is skipped (deleted when it is empty), or it becomes a MAG file of these pixels and this
// palette. This is the fuzz targets' only view of the bitmap format.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace veldrix {

struct ExpectedImage {
  enum Fate { Deleted, Skipped, Converted };
  Fate fate = Skipped;
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;        // colour indices, row by row, top row first
  std::array<uint8_t, 48> palette{};  // green, red, blue per entry, as the MAG file holds them
  int32_t fileSizeField = 0;
};

// Where a bitmap's palette and rows lie, and whether it qualifies at all. The info-header size
// (offset 14) decides: 12 is the OS/2 1.x header (16-bit edges, 3-byte palette entries), 16 to
// 64, 108 and 124 the Windows and OS/2 2.x ones (a field past the header's end counts as 0; a
// compressed bitmap is skipped); for these the palette follows the info header, as long as the
// colours-used field says (1 to 16, else 16 entries), and the rows start at the pixel-data
// offset when that lies between the palette's end and the file's end, else right after the
// palette. A file shorter than its headers is skipped. Any other size: 16 entries at offset 54,
// the rows at 118, nothing else consulted, and at least 54 bytes.
struct BitmapLayout {
  ExpectedImage::Fate fate = ExpectedImage::Skipped;
  int32_t width = 0;
  int32_t height = 0;  // negative: the rows are stored top row first
  size_t paletteOffset = 54;
  int entryBytes = 4;  // blue, green, red and, with 4, a reserved byte
  int entries = 16;
  size_t pixelOffset = 118;
};

BitmapLayout bitmapLayout(const std::string& bitmap);
ExpectedImage expectedImage(const std::string& bitmap);

}  // namespace veldrix
