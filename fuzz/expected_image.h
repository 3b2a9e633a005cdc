// What the converter must make of a bitmap file, worked out from the file's bytes alone: the
// file is skipped (deleted when it is empty), or it becomes a MAG file of these pixels and this
// palette. This is the fuzz targets' only view of the bitmap format.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace veldrix {

// Where the reader takes the palette and the rows from.
enum class LayoutRule {
  FixedOffsets,  // 16 palette entries of 4 bytes at offset 54, the rows at 118, whatever the
                 // header says
  FromHeader,    // the info-header size, colours used and pixel-data offset place them;
                 // compressed bitmaps are skipped
};

// The rule the bitmap reader follows.
inline constexpr LayoutRule kReaderLayout = LayoutRule::FixedOffsets;

struct ExpectedImage {
  enum Fate { Deleted, Skipped, Converted };
  Fate fate = Skipped;
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;        // colour indices, row by row, top row first
  std::array<uint8_t, 48> palette{};  // green, red, blue per entry, as the MAG file holds them
  int32_t fileSizeField = 0;
};

// Where a bitmap's palette and rows lie, and whether it qualifies at all.
struct BitmapLayout {
  ExpectedImage::Fate fate = ExpectedImage::Skipped;
  int32_t width = 0;
  int32_t height = 0;  // negative: the rows are stored top row first
  size_t paletteOffset = 54;
  int entryBytes = 4;  // blue, green, red and, with 4, a reserved byte
  int entries = 16;
  size_t pixelOffset = 118;
};

BitmapLayout bitmapLayout(const std::string& bitmap, LayoutRule rule = kReaderLayout);
ExpectedImage expectedImage(const std::string& bitmap, LayoutRule rule = kReaderLayout);

}  // namespace veldrix
