// Builds 16-colour bitmap files, and a few kinds of pictures to fill them with: the sample
// picture, the benchmark inputs and the test images all come from here.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace veldrix {

struct TestImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;        // colour indices 0 to 15, row by row, top row first
  std::array<uint8_t, 64> palette{};  // blue, green, red, reserved per entry

  uint8_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// The layout of the bitmap file and the header fields that a test may set to other values than
// the image gives. The defaults give the ordinary layout: a 40-byte info header, 16 palette
// entries and the rows right after them, at offset 118.
struct BmpOptions {
  bool topDown = false;                  // negative height field, rows stored top row first
  std::optional<int32_t> fileSizeField;  // default: the real length
  std::optional<int32_t> widthField;
  std::optional<int32_t> heightField;
  int16_t bitsPerPixel = 4;
  std::string signature = "BM";
  // 12 (OS/2 1.x: 16-bit width and height, 3-byte palette entries), or 16 to 64, 108, 124 (the
  // Windows and OS/2 2.x headers, cut to that size: a field that does not fit is left out).
  int32_t infoHeaderSize = 40;
  int paletteEntries = 16;                  // the image's first entries, 0 to 16
  std::optional<int32_t> coloursUsedField;  // default: paletteEntries below 16, else 0
  uint32_t compression = 0;                 // 2 flags RLE4; the rows are still written uncompressed
  int gapBeforePixels = 0;                  // filler bytes (0xC3) between palette and rows
  std::optional<int32_t> pixelOffsetField;  // default: where the rows start
};

// The bytes of a BMP file: the 14-byte file header, the info header, the palette, the gap and
// the pixel rows.
std::string bmpBytes(const TestImage& image, const BmpOptions& options = {});

// A palette with distinct entries, the reserved bytes set (they must not reach the MAG file).
std::array<uint8_t, 64> testPalette();

// Pictures of the given size: every pixel from a seeded random stream; one colour; vertical or
// horizontal stripes; blocks of 8 x 8; and a picture-like mix of gradients, shapes and noise.
TestImage randomImage(int width, int height, uint32_t seed);
TestImage flatImage(int width, int height, uint8_t colour);
TestImage stripeImage(int width, int height, bool vertical);
TestImage blockImage(int width, int height);
TestImage pictureImage(int width, int height, uint32_t seed);

}  // namespace veldrix
