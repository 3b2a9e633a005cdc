// What the converter must make of a bitmap file, worked out from the file's bytes alone: the
// file is skipped (deleted when it is empty), or it becomes a MAG file of these pixels and this
// palette, or, a picture of more than 16 colours, is reduced (a MAG file of its size whose
// pixels the reduction's library chooses: no pixels or palette here). This is the fuzz targets'
// only view of the bitmap format.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace veldrix {

struct ExpectedImage {
  enum Fate { Deleted, Skipped, Converted, Reduced };
  Fate fate = Skipped;
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;        // colour indices, row by row, top row first
  std::array<uint8_t, 48> palette{};  // green, red, blue per entry, as the MAG file holds them
  int32_t fileSizeField = 0;
};

// Where a bitmap's palette and rows lie, and whether its headers qualify. The info-header size
// (offset 14) decides: 12 is the OS/2 1.x header (16-bit edges, 3-byte palette entries), 16 to
// 64, 108 and 124 the Windows and OS/2 2.x ones (a field past the header's end counts as 0); for
// these the palette follows the info header, as long as the colours-used field says (1 to 2 to
// the bits per pixel, else that many entries), and the rows start at the pixel-data offset when
// that lies between the palette's end and the file's end, else right after the palette. Any
// other size: 2 to the bits per pixel entries at offset 54, the rows right after them, nothing
// else consulted. A file shorter than 54 bytes is skipped. The headers qualify with "BM", 1, 2,
// 4 or 8 bits per pixel uncompressed, or RLE8 in 8 bits or RLE4 in 4 bits (compression 1 and 2,
// bottom row first only), a width of 1 to 32760 and a height of 1 to 32767 either way up. An
// 8-bit picture whose pixels are all below 16 keeps its palette; else at most 16 indices in use
// take 0, 1, ... in ascending order with their entries, more are reduced. True colour: 16, 24 or 32
// bits a pixel, uncompressed, or 16 and 32 in bit fields (3, or 6 with alpha; masks at 54, one run
// each, none sharing a bit), masks after a 40-byte header, then a palette of the colours-used
// entries (up to 256, else none); at most 16 colours, numbered as they first appear, top row first,
// more are reduced. Which expectedImage finds out.
struct BitmapLayout {
  ExpectedImage::Fate fate = ExpectedImage::Skipped;
  int32_t width = 0;
  int32_t height = 0;  // negative: the rows are stored top row first
  int bitsPerPixel = 4;
  uint32_t compression = 0;
  int32_t infoSize = 0;  // of a Windows or OS/2 header, else 0
  size_t paletteOffset = 54;
  int entryBytes = 4;  // blue, green, red and, with 4, a reserved byte
  int entries = 16;
  size_t pixelOffset = 118;
};

BitmapLayout bitmapLayout(const std::string& bitmap);
ExpectedImage expectedImage(const std::string& bitmap);

}  // namespace veldrix
