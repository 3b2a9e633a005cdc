// The PNG writer: 16- and 256-colour pictures of any width come back from libpng with the same
// colour indices and palette; a 200-line picture's pixels are marked as twice as tall.
#include "mag2png/png_encoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "tests/png_round_trip.h"

namespace veldrix {
namespace {

DecodedMag picture(int colours, int width, int height) {
  DecodedMag d;
  d.ok = true;
  d.colours = colours;
  d.width = width;
  d.height = height;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x)
      d.pixels.push_back(static_cast<uint8_t>((x * 7 + y * 3) % colours));
  }
  for (int i = 0; i < colours; ++i) {
    d.fullPalette.push_back(static_cast<uint8_t>(255 - i));   // green
    d.fullPalette.push_back(static_cast<uint8_t>(i));         // red
    d.fullPalette.push_back(static_cast<uint8_t>(i ^ 0x3C));  // blue
  }
  return d;
}

TEST(PngEncoder, PicturesComeBackWithTheirPixelsAndPalette) {
  struct Case {
    int colours, width, height;
  };
  // Odd widths leave part of the last byte of a 4-bit row unused.
  const Case cases[] = {{16, 1, 1},  {16, 3, 2},  {16, 8, 1},    {16, 10, 5},    {16, 641, 3},
                        {256, 1, 1}, {256, 2, 3}, {256, 255, 2}, {256, 640, 200}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.colours) + " colours, " + std::to_string(c.width) + " x " +
                 std::to_string(c.height));
    DecodedMag d = picture(c.colours, c.width, c.height);
    std::string png, error;
    ASSERT_TRUE(encodePng(d, png, error)) << error;
    EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
    expectSamePictureInPng(d, png);
  }
}

TEST(PngEncoder, ColoursAreTheMagValuesInRedGreenBlueOrder) {
  DecodedMag d = picture(16, 8, 1);
  d.fullPalette[0] = 0x11;  // green
  d.fullPalette[1] = 0x22;  // red
  d.fullPalette[2] = 0x33;  // blue
  std::string png, error;
  ASSERT_TRUE(encodePng(d, png, error)) << error;
  ReadPng back = readPng(png);
  ASSERT_TRUE(back.ok) << back.error;
  ASSERT_EQ(back.palette.size(), 48u);
  EXPECT_EQ(back.palette[0], 0x22);
  EXPECT_EQ(back.palette[1], 0x11);
  EXPECT_EQ(back.palette[2], 0x33);
}

// A PNG's chunks in order: the type and the data of each.
std::vector<std::pair<std::string, std::string>> chunksOf(const std::string& png) {
  std::vector<std::pair<std::string, std::string>> chunks;
  for (size_t at = 8; at + 12 <= png.size();) {
    uint32_t length = 0;
    for (int i = 0; i < 4; ++i) length = length << 8 | static_cast<unsigned char>(png[at + i]);
    chunks.emplace_back(png.substr(at + 4, 4), png.substr(at + 8, length));
    at += 12 + length;
  }
  return chunks;
}

TEST(PngEncoder, TwoHundredLinesGiveTallPixelsInAPhysChunkAndNothingElse) {
  for (int colours : {16, 256}) {
    SCOPED_TRACE(std::to_string(colours) + " colours");
    DecodedMag d = picture(colours, 17, 6);
    std::string plain, marked, error;
    ASSERT_TRUE(encodePng(d, plain, error)) << error;
    d.twoHundredLines = true;
    ASSERT_TRUE(encodePng(d, marked, error)) << error;
    expectSamePictureInPng(d, marked);
    // 2 pixels a unit across, 1 down (32 bits each, the first byte highest), unit 0: unknown.
    const std::string phys("\0\0\0\x02\0\0\0\x01\0", 9);
    auto chunks = chunksOf(marked);
    auto found = std::find_if(chunks.begin(), chunks.end(),
                              [](const auto& chunk) { return chunk.first == "pHYs"; });
    ASSERT_NE(found, chunks.end());
    EXPECT_EQ(found->second, phys);
    // Before the pixels, and apart from it the same file as without the mark.
    const size_t at = marked.find("pHYs") - 4;
    EXPECT_LT(at, marked.find("IDAT"));
    EXPECT_EQ(marked.substr(0, at) + marked.substr(at + 12 + phys.size()), plain);
    for (const auto& chunk : chunksOf(plain)) EXPECT_NE(chunk.first, "pHYs");
  }
}

}  // namespace
}  // namespace veldrix
