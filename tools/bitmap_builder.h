// Builds bitmap files of up to 16 colours (1, 2, 4 or 8 bits a pixel, uncompressed, RLE4 or
// RLE8, any width), and a few kinds of pictures to fill them with: the sample picture, the
// benchmark inputs and the test images all come from here.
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
  std::vector<uint8_t> pixels;        // colour indices, row by row, top row first (0 to 15 in a
                                      // picture that converts; a bitmap stores the low bits)
  std::array<uint8_t, 64> palette{};  // blue, green, red, reserved per entry

  uint8_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// The layout of the bitmap file and the header fields that a test may set to other values than
// the image gives. The defaults give the ordinary layout: 4 bits a pixel, a 40-byte info header,
// 16 palette entries and the rows right after them, at offset 118.
struct BmpOptions {
  bool topDown = false;                  // negative height field, rows stored top row first
  std::optional<int32_t> fileSizeField;  // default: the real length
  std::optional<int32_t> widthField;
  std::optional<int32_t> heightField;
  // 1, 2, 4 or 8: the rows in that depth, each padded to a multiple of 4 bytes. Any other value
  // is only written into the header, the rows stored in 4 bits.
  int16_t bitsPerPixel = 4;
  std::string signature = "BM";
  // 12 (OS/2 1.x: 16-bit width and height, 3-byte palette entries), or 16 to 64, 108, 124 (the
  // Windows and OS/2 2.x headers, cut to that size: a field that does not fit is left out).
  int32_t infoHeaderSize = 40;
  // 0 to 256: the image's first entries, then made-up ones past 16. Default: 2 to the bits per
  // pixel, at most 16.
  std::optional<int> paletteEntries;
  std::optional<int32_t> coloursUsedField;  // default: the entries below 2 to the bits, else 0
  // 1 with 8 bits a pixel writes the rows in RLE8, 2 with 4 bits in RLE4 (encoded runs where
  // pixels repeat, absolute runs elsewhere, each row ended by an escape, the bitmap by another);
  // any other value is only written into the header.
  uint32_t compression = 0;
  std::optional<std::string> pixelData;     // written in place of the rows
  int gapBeforePixels = 0;                  // filler bytes (0xC3) between palette and rows
  std::optional<int32_t> pixelOffsetField;  // default: where the rows start
  // With 16, 24 or 32 bits a pixel: the rows hold each pixel's colour (entryColour) in true colour
  // (24 bits: blue, green, red; 16 and 32 bits: a little-endian value, each channel's top bits
  // where its mask says), and the palette has no entries unless paletteEntries says so.
  bool trueColourRows = false;
  // Red, green, blue, alpha. Default: 5 bits each from bit 10 down in 16 bits, 8 bits each from
  // bit 16 down in 32 bits, no alpha. With compression 3 or 6 they are written after a 40-byte
  // info header (12 or 16 bytes), or within a header of 52 bytes or more (alpha from 56).
  std::optional<std::array<uint32_t, 4>> masks;
  uint8_t alpha = 255;  // every pixel's alpha, where the alpha mask has bits
};

// The bytes of a BMP file: the 14-byte file header, the info header, the palette, the gap and
// the pixel rows.
std::string bmpBytes(const TestImage& image, const BmpOptions& options = {});

// The RLE8 (`bits` 8) or RLE4 (`bits` 4) data of the image's rows, bottom row first.
std::string rleRows(const TestImage& image, int bits);

// A palette with distinct entries, the reserved bytes set (they must not reach the MAG file).
std::array<uint8_t, 64> testPalette();

// Pictures of the given size: every pixel from a seeded random stream; one colour; vertical or
// horizontal stripes; blocks of 8 x 8; and a picture-like mix of gradients, shapes and noise.
TestImage randomImage(int width, int height, uint32_t seed);
TestImage flatImage(int width, int height, uint8_t colour);
TestImage stripeImage(int width, int height, bool vertical);
TestImage blockImage(int width, int height);
TestImage pictureImage(int width, int height, uint32_t seed);
// Pixel k (top row first, left to right) is index k % colours: 2 to 256 colours, past 16 those
// of the made-up palette entries (paletteEntries) and of true-colour rows alike.
TestImage cycleImage(int width, int height, int colours);

// The colour of index i of a bitmap that bmpBytes writes for `image`: its own 16 entries, then
// the made-up ones (blue, green, red, reserved).
std::array<uint8_t, 4> entryColour(const TestImage& image, int i);

}  // namespace veldrix
