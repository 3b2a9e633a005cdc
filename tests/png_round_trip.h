// Decoding a MAG file in the tests, with a second trip through a PNG file: the decoded picture is
// written as mag2png writes it and read back with libpng, and must come back with the same
// pixels and colours.
#pragma once

#include <gtest/gtest.h>
#include <png.h>

#include "mag/mag_decoder.h"
#include "mag/mag_format.h"
#include "mag2png/png_encoder.h"
#include "tests/png_reader.h"

namespace veldrix {

inline void expectSamePictureInPng(const DecodedMag& mag, const std::string& png) {
  ReadPng back = readPng(png);
  ASSERT_TRUE(back.ok) << back.error;
  EXPECT_EQ(back.colourType, PNG_COLOR_TYPE_PALETTE);
  EXPECT_EQ(back.bitDepth, mag.colours == 256 ? 8 : 4);
  EXPECT_EQ(back.width, mag.width);
  EXPECT_EQ(back.height, mag.height);
  EXPECT_TRUE(back.pixels == mag.pixels) << "the PNG's pixels differ from the MAG's";
  ASSERT_EQ(back.palette.size(), mag.fullPalette.size());
  for (size_t i = 0; i < back.palette.size() / 3; ++i) {
    // PNG entries are red, green, blue.
    const mag::Rgb colour = mag::paletteColour(mag.fullPalette.data(), static_cast<int>(i));
    EXPECT_EQ(back.palette[3 * i], colour.red) << "entry " << i;
    EXPECT_EQ(back.palette[3 * i + 1], colour.green) << "entry " << i;
    EXPECT_EQ(back.palette[3 * i + 2], colour.blue) << "entry " << i;
  }
}

inline DecodedMag decodeMagThroughPng(const std::string& file) {
  DecodedMag mag = decodeMag(file);
  if (!mag.ok) return mag;
  std::string png, error;
  EXPECT_TRUE(encodePng(mag, png, error)) << error;
  expectSamePictureInPng(mag, png);
  return mag;
}

}  // namespace veldrix
