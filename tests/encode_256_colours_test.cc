// A picture of 256 colours through the four passes, as the driver runs them, into a MAG file
// that both MAG readers turn back into exactly its pixels and palette.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bmp/bmp_source.h"
#include "bmp/coded_rows.h"
#include "encoder/flag_difference_pass.h"
#include "encoder/flag_splitter.h"
#include "encoder/mag_composer.h"
#include "encoder/position_matcher.h"
#include "encoder/work_files.h"
#include "encoder/work_slots.h"
#include "host/memory_host.h"
#include "mag/mag_decoder.h"
#include "mag/mag_format.h"
#include "tests/second_mag_reader.h"

namespace veldrix {
namespace {

struct Picture {
  int width = 0, height = 0;
  std::vector<uint8_t> pixels;  // top row first
  uint8_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// Rows of every kind the copy positions meet, in turn three rows each: noise; one colour; a
// copy of a row 2, 4, 8 or 16 above; a short pattern repeated along the row; the row above moved
// right by a unit (2 pixels). A few pixels of noise are laid over all of them.
Picture patternPicture(int width, int height, uint32_t seed) {
  Picture p{width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height)};
  uint32_t state = seed;
  auto next = [&state] {
    state = state * 1664525u + 1013904223u;
    return static_cast<uint8_t>(state >> 24);
  };
  for (int y = 0; y < height; ++y) {
    const int kind = y / 3 % 5;
    const int up = 2 << (y / 15 % 4);
    const uint8_t colour = next();
    uint8_t pattern[8];
    for (uint8_t& v : pattern) v = next();
    for (int x = 0; x < width; ++x) {
      uint8_t v = next();
      if (kind == 1) v = colour;
      if (kind == 2 && y >= up) v = p.at(x, y - up);
      if (kind == 3) v = pattern[x % (y % 2 == 0 ? 4 : 8)];
      if (kind == 4 && y >= 1 && x >= 2) v = p.at(x - 2, y - 1);
      if (next() < 4) v = next();
      p.pixels[static_cast<size_t>(y) * width + x] = v;
    }
  }
  return p;
}

// A palette of 256 distinct entries: blue, green, red, reserved.
std::array<unsigned char, 4 * 256> distinctPalette() {
  std::array<unsigned char, 4 * 256> palette{};
  for (int i = 0; i < 256; ++i) {
    palette[4 * i] = static_cast<unsigned char>(i);
    palette[4 * i + 1] = static_cast<unsigned char>(i * 7 + 3);
    palette[4 * i + 2] = static_cast<unsigned char>(255 - i);
    palette[4 * i + 3] = 0xA5;  // never in the MAG file
  }
  return palette;
}

// The picture's rows stored top row first in `bits` bits a pixel (each pixel taken in its low
// bits), the leftmost in the highest bits, each row padded with ones to 4 bytes; as a geometry
// of 256 colours reading them from the decoded rows slot.
ImageGeometry storeRows(FileSlots& slots, const Picture& p, int bits) {
  ImageGeometry geometry;
  geometry.width = static_cast<int16_t>(p.width);
  geometry.height = static_cast<int16_t>(p.height);
  geometry.colourCount = 256;
  geometry.palette = distinctPalette();
  geometry.bitsPerPixel = static_cast<int16_t>(bits);
  geometry.topDown = true;
  geometry.dataPosition = 1;
  geometry.rowSlot = kDecodedSlot;
  geometry.unitsPerRow = static_cast<int16_t>(codedRowBytes(geometry) / 2);
  geometry.flagBytesPerRow = static_cast<int16_t>(geometry.unitsPerRow / 2);
  const int perByte = 8 / bits;
  for (int y = 0; y < p.height; ++y) {
    Bytes row(static_cast<size_t>(storedRowBytes(geometry)), '\xFF');
    for (int x = 0; x < p.width; ++x) {
      const int shift = 8 - bits * (x % perByte + 1);
      auto& byte = reinterpret_cast<unsigned char&>(row[x / perByte]);
      byte = static_cast<unsigned char>((byte & ~(((1 << bits) - 1) << shift)) |
                                        (p.at(x, y) & ((1 << bits) - 1)) << shift);
    }
    slots.append(kDecodedSlot, row);
  }
  return geometry;
}

// Runs the passes over the stored rows as the driver does and gives the MAG file.
Bytes encode(const Picture& p, int bits, bool twoHundredLines = false) {
  MemoryHost host;
  FileSlots slots(host);
  createImageFiles(slots, "", "PIC", true);
  const ImageGeometry geometry = storeRows(slots, p, bits);
  EncodeTotals totals;
  totals.pixelSize = matchPositions(slots, geometry, {.flags = kFlagSlot, .pixels = kPixelSlot});
  differenceFlagsInPlace(slots, kFlagSlot, geometry.height, geometry.flagBytesPerRow);
  FlagSizes flags =
      splitFlags(slots, {.flags = kFlagSlot, .flagA = kFlagASlot, .flagB = kFlagBSlot},
                 geometry.height, geometry.flagBytesPerRow);
  totals.flagASize = flags.flagASize;
  totals.flagBSize = flags.flagBSize;
  composeMag(
      slots,
      {.flagA = kFlagASlot, .flagB = kFlagBSlot, .pixels = kPixelSlot, .output = kOutputSlot},
      Bytes(18, ' '), geometry, totals, twoHundredLines);
  slots.closeAll();
  const Bytes mag = host.fileData("C:\\PIC.MAG");
  EXPECT_EQ(static_cast<int32_t>(mag.size()), outputSize(256, totals));
  return mag;
}

// The picture with each pixel taken in its low `bits` bits.
Picture inBits(Picture p, int bits) {
  for (uint8_t& v : p.pixels) v = static_cast<uint8_t>(v & ((1 << bits) - 1));
  return p;
}

TEST(Encode256Colours, BothReadersGiveBackEveryPixelAndTheWholePalette) {
  struct Case {
    int width, height, bits;
  };
  const std::vector<Case> cases = {
      {1, 40, 8},     {3, 40, 8},   {4, 40, 8}, {5, 40, 8},    {127, 60, 8},
      {32760, 40, 8}, {127, 40, 4}, {5, 40, 2}, {32760, 3, 1},
  };
  std::vector<uint8_t> palette;  // as the MAG file holds it: green, red, blue
  const std::array<unsigned char, 4 * 256> bgr = distinctPalette();
  for (int i = 0; i < 256; ++i)
    palette.insert(palette.end(), {bgr[4 * i + 1], bgr[4 * i + 2], bgr[4 * i]});
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) + ", " +
                 std::to_string(c.bits) + " bits");
    const Picture picture = inBits(patternPicture(c.width, c.height, 7u + c.width), c.bits);
    const Bytes mag = encode(picture, c.bits);
    const DecodedMag decoded = decodeMag(mag);
    ASSERT_TRUE(decoded.ok) << decoded.error;
    EXPECT_EQ(decoded.colours, 256);
    EXPECT_FALSE(decoded.twoHundredLines);
    EXPECT_EQ(decoded.width, c.width);
    EXPECT_EQ(decoded.height, c.height);
    EXPECT_TRUE(decoded.pixels == picture.pixels);
    EXPECT_EQ(decoded.fullPalette, palette);
    // Every section as long as the picture needs, made even.
    EXPECT_EQ(decoded.flagBOffset - decoded.flagAOffset, decoded.flagAUsed + decoded.flagAUsed % 2);
    EXPECT_EQ(decoded.flagBSize, decoded.flagBUsed + decoded.flagBUsed % 2);
    EXPECT_EQ(decoded.pixelSize, decoded.pixelUsed);
    const SecondReading again = readMagAgain(mag);
    ASSERT_TRUE(again.ok);
    EXPECT_EQ(again.colours, 256);
    EXPECT_EQ(again.width, c.width);
    EXPECT_TRUE(again.pixels == picture.pixels);
    EXPECT_EQ(again.fullPalette, palette);
  }
}

TEST(Encode256Colours, CopiesAreFoundAtTheFarRightOfTheWidestRow) {
  // Two pixels a unit: at 32760 pixels the row has 16380 units. Each row repeats one pair of
  // pixels but the last unit, and the rows below the first copy the row above, so that all
  // but a few units of the first row and the last unit of each row are copies.
  Picture p{32760, 4, std::vector<uint8_t>(32760 * 4, 0x21)};
  for (int y = 0; y < p.height; ++y) {
    p.pixels[static_cast<size_t>(y) * p.width + p.width - 1] = static_cast<uint8_t>(0x80 + y);
  }
  const Bytes mag = encode(p, 8);
  const DecodedMag decoded = decodeMag(mag);
  ASSERT_TRUE(decoded.ok) << decoded.error;
  EXPECT_TRUE(decoded.pixels == p.pixels);
  // Unit 1 of the first row, and the last unit of every row, are stored: 5 units.
  EXPECT_EQ(decoded.pixelSize, 5 * mag::kUnitBytes);
}

TEST(Encode256Colours, TwoHundredLinesChangeTheScreenModeAlone) {
  const Picture picture = patternPicture(13, 20, 3);
  const Bytes plain = encode(picture, 8);
  Bytes marked = encode(picture, 8, true);
  const size_t mode = plain.find('\x1A') + 1 + mag::kScreenMode;
  EXPECT_EQ(static_cast<unsigned char>(plain[mode]), 0x80);
  ASSERT_EQ(static_cast<unsigned char>(marked[mode]), 0x81);
  EXPECT_TRUE(decodeMag(marked).twoHundredLines);
  marked[mode] = plain[mode];
  EXPECT_EQ(marked, plain);
}

}  // namespace
}  // namespace veldrix
