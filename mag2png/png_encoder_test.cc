// The PNG writer: 16- and 256-colour pictures of any width come back from libpng with the same
// colour indices and palette.
#include "mag2png/png_encoder.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace veldrix
