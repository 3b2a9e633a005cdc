// Pictures of more colours than the MAG file's (16, or 256 with --colours 256) are reduced to
// that many with the dithering of --dither; pictures of at most that many are converted exactly,
// whatever --dither says.
#include <gtest/gtest.h>
#include <png.h>

#include <set>
#include <string>
#include <vector>

#include "driver/conversion_observer.h"
#include "driver/memory_run.h"
#include "mag/mag_decoder.h"
#include "mag/mag_format.h"
#include "tests/fake_run.h"
#include "tests/png_files.h"
#include "tools/bitmap_builder.h"

namespace veldrix {
namespace {

// A picture as RGB, top row first.
struct RgbPicture {
  int width = 0;
  int height = 0;
  std::vector<Rgb> pixels;
};

uint8_t level(int v) {
  return static_cast<uint8_t>(std::clamp(v, 0, 255));
}

RgbPicture gradient() {
  RgbPicture p{40, 24, {}};
  for (int y = 0; y < p.height; ++y) {
    for (int x = 0; x < p.width; ++x) {
      p.pixels.push_back(Rgb{level(x * 255 / 39), level(y * 255 / 23), level(128 + x - y)});
    }
  }
  return p;
}

// Smooth gradients with noise of a seeded stream.
RgbPicture photographLike() {
  RgbPicture p{48, 32, {}};
  uint32_t state = 12345;
  auto noise = [&state] {
    state = state * 1103515245u + 12345u;
    return static_cast<int>(state >> 16 & 31) - 16;
  };
  for (int y = 0; y < p.height; ++y) {
    for (int x = 0; x < p.width; ++x) {
      const int d = (x - 20) * (x - 20) + (y - 12) * (y - 12);
      p.pixels.push_back(Rgb{level(200 - d / 8 + noise()), level(60 + 4 * y + noise()),
                             level(30 + 3 * x + noise())});
    }
  }
  return p;
}

// Blocks of 2 x 2 pixels, block k of colour k % colours, each colour its own.
RgbPicture pixelArt(int colours) {
  RgbPicture p{40, 32, {}};
  for (int y = 0; y < p.height; ++y) {
    for (int x = 0; x < p.width; ++x) {
      const int c = (y / 2 * (p.width / 2) + x / 2) % colours;
      p.pixels.push_back(Rgb{level(c * 37 % 256), level(c * 11 % 256), level(c)});
    }
  }
  return p;
}

int32_t coloursOf(const RgbPicture& p) {
  std::set<uint32_t> seen;
  for (const Rgb& c : p.pixels) seen.insert(uint32_t{c.red} << 16 | c.green << 8 | c.blue);
  return static_cast<int32_t>(seen.size());
}

// A 24-bit bitmap, bottom row first.
Bytes bitmapOf(const RgbPicture& p) {
  std::string rows;
  const int padding = (4 - p.width * 3 % 4) % 4;
  for (int y = p.height - 1; y >= 0; --y) {
    for (int x = 0; x < p.width; ++x) {
      const Rgb& c = p.pixels[static_cast<size_t>(y * p.width + x)];
      rows += static_cast<char>(c.blue);
      rows += static_cast<char>(c.green);
      rows += static_cast<char>(c.red);
    }
    rows.append(static_cast<size_t>(padding), '\0');
  }
  BmpOptions options;
  options.bitsPerPixel = 24;
  options.paletteEntries = 0;
  options.pixelData = rows;
  return bmpBytes(cycleImage(p.width, p.height, 2), options);
}

Bytes pngOf(const RgbPicture& p) {
  PngPicture png;
  png.width = p.width;
  png.height = p.height;
  png.colourType = PNG_COLOR_TYPE_RGB;
  for (const Rgb& c : p.pixels) png.samples.insert(png.samples.end(), {c.red, c.green, c.blue});
  return pngFile(png);
}

std::vector<Bytes> linesOf(const Bytes& output) {
  std::vector<Bytes> lines;
  for (size_t at = 0; at < output.size();) {
    const size_t end = output.find("\r\n", at);
    if (end == Bytes::npos) break;
    lines.push_back(output.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

mag::Rgb colourOf(const DecodedMag& mag, int index) {
  return mag::paletteColour(mag.fullPalette.data(), index);
}

int distance(const mag::Rgb& a, const Rgb& b) {
  const int r = a.red - b.red, g = a.green - b.green, bl = a.blue - b.blue;
  return r * r + g * g + bl * bl;
}

struct Picture {
  const char* label;
  RgbPicture (*make)();
};

RgbPicture pixelArt17() {
  return pixelArt(17);
}
RgbPicture pixelArt300() {
  return pixelArt(300);
}

struct Dither {
  const char* label;
  const char* option;  // nullptr: no --dither
};

using Case = std::tuple<Picture, int, Dither>;

class ReducedPictureTest : public testing::TestWithParam<Case> {};

TEST_P(ReducedPictureTest, ConvertsToTheTargetsColours) {
  const auto& [picture, target, dither] = GetParam();
  const RgbPicture p = picture.make();
  const int32_t colours = coloursOf(p);
  const bool reduced = colours > target;
  std::vector<Bytes> options;
  if (target == 256) options.insert(options.end(), {"--colours", "256"});
  if (dither.option) options.insert(options.end(), {"--dither", dither.option});

  const ObservedConversion run = convertObserved("PIC.BMP", bitmapOf(p), options);
  ASSERT_EQ(run.status, 0) << run.output;
  ASSERT_FALSE(run.mag.empty()) << run.output;

  // The transcript: the reduction's line right before the first pass's, only when reduced.
  const std::vector<Bytes> lines = linesOf(run.output);
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], "bmp-name:PIC");
  const Bytes reductionLine = "  reduce colours ( " + std::to_string(colours) + " \x81\xA8 " +
                              std::to_string(target) + " )";
  if (reduced) {
    EXPECT_EQ(lines[1].substr(8), reductionLine);
    EXPECT_EQ(lines[2].substr(8), "  make flag pic");
    EXPECT_EQ(run.reducedFrom, colours);
    EXPECT_EQ(run.reducedTo, target);
  } else {
    EXPECT_EQ(lines[1].substr(8), "  make flag pic");
    EXPECT_EQ(run.reducedFrom, 0);
  }

  // The picture: at most the target's colours, 16 of them on the PC-98's levels.
  const DecodedMag mag = decodeMag(run.mag);
  ASSERT_TRUE(mag.ok) << mag.error;
  EXPECT_EQ(mag.colours, target);
  ASSERT_EQ(mag.width, p.width);
  ASSERT_EQ(mag.height, p.height);
  const std::set<int> used(mag.pixels.begin(), mag.pixels.end());
  EXPECT_LE(static_cast<int>(used.size()), target);
  if (target == 16) {
    for (int i = 0; i < 16; ++i) {
      const mag::Rgb c = colourOf(mag, i);
      EXPECT_TRUE(c.red % 0x11 == 0 && c.green % 0x11 == 0 && c.blue % 0x11 == 0) << "entry " << i;
    }
  }
  for (size_t i = 0; i < p.pixels.size(); ++i) {
    const int shown = distance(colourOf(mag, mag.pixels[i]), p.pixels[i]);
    if (!reduced) {
      ASSERT_EQ(shown, 0) << "pixel " << i;  // exact
    } else if (dither.option && Bytes(dither.option) == "none") {
      for (int e = 0; e < target; ++e) {
        ASSERT_LE(shown, distance(colourOf(mag, e), p.pixels[i])) << "pixel " << i;
      }
    }
  }

  // The same again on another run, and from the same picture as a PNG image.
  EXPECT_EQ(convertObserved("PIC.BMP", bitmapOf(p), options).mag, run.mag);
  const ObservedConversion png = convertObserved("PIC.PNG", pngOf(p), options);
  const DecodedMag fromPng = decodeMag(png.mag);
  ASSERT_TRUE(fromPng.ok) << png.output;
  EXPECT_EQ(fromPng.pixels, mag.pixels);
  EXPECT_EQ(fromPng.fullPalette, mag.fullPalette);

  // A picture converted exactly is the same whatever --dither says.
  if (!reduced && dither.option) {
    std::vector<Bytes> plain;
    if (target == 256) plain = {"--colours", "256"};
    EXPECT_EQ(convertObserved("PIC.BMP", bitmapOf(p), plain).mag, run.mag);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, ReducedPictureTest,
    testing::Combine(testing::Values(Picture{"gradient", gradient},
                                     Picture{"photographLike", photographLike},
                                     Picture{"pixelArt17", pixelArt17},
                                     Picture{"pixelArt300", pixelArt300}),
                     testing::Values(16, 256),
                     testing::Values(Dither{"default", nullptr}, Dither{"diffusion", "diffusion"},
                                     Dither{"ordered", "ordered"}, Dither{"none", "none"})),
    [](const auto& info) {
      return std::string(std::get<0>(info.param).label) + "To" +
             std::to_string(std::get<1>(info.param)) + std::get<2>(info.param).label;
    });

// A 16-colour bitmap, kept as stored, gives the same bytes with every --dither.
TEST(ExactPicture, SixteenColoursAreTheSameWithEveryDithering) {
  const Bytes bitmap = bmpBytes(pictureImage(37, 21, 9));
  const Bytes plain = convertObserved("PIC.BMP", bitmap, {}).mag;
  ASSERT_FALSE(plain.empty());
  for (const char* kind : {"diffusion", "ordered", "none"}) {
    const ObservedConversion run = convertObserved("PIC.BMP", bitmap, {"--dither", kind});
    EXPECT_EQ(run.mag, plain) << kind;
    EXPECT_EQ(run.output.find("reduce colours"), Bytes::npos) << kind;
  }
}

// An 8-bit bitmap of more than 16 entries in use is reduced from the colours of its entries:
// stored uncompressed either way up, or in RLE8, the same picture gives the same MAG pixels and
// palette, each pixel (without dithering) the nearest entry to its own colour.
TEST(ReducedPaletteBitmap, EveryStorageGivesTheSamePicture) {
  TestImage image = cycleImage(24, 10, 40);
  for (size_t i = 0; i < image.pixels.size(); ++i) image.pixels[i] = (i * 7 / 24) % 40;
  std::vector<BmpOptions> forms(3);
  for (BmpOptions& form : forms) {
    form.bitsPerPixel = 8;
    form.paletteEntries = 256;
  }
  forms[1].topDown = true;
  forms[2].compression = 1;
  std::vector<DecodedMag> mags;
  for (const BmpOptions& form : forms) {
    const ObservedConversion run =
        convertObserved("PIC.BMP", bmpBytes(image, form), {"--dither", "none"});
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(linesOf(run.output)[1].substr(8), "  reduce colours ( 40 \x81\xA8 16 )");
    mags.push_back(decodeMag(run.mag));
    ASSERT_TRUE(mags.back().ok) << run.output;
  }
  for (size_t i = 1; i < mags.size(); ++i) {
    EXPECT_EQ(mags[i].pixels, mags[0].pixels) << "form " << i;
    EXPECT_EQ(mags[i].fullPalette, mags[0].fullPalette) << "form " << i;
  }
  for (size_t i = 0; i < image.pixels.size(); ++i) {
    const std::array<uint8_t, 4> entry = entryColour(image, image.pixels[i]);
    const Rgb own{entry[2], entry[1], entry[0]};
    const int shown = distance(colourOf(mags[0], mags[0].pixels[i]), own);
    for (int e = 0; e < 16; ++e) ASSERT_LE(shown, distance(colourOf(mags[0], e), own)) << i;
  }
}

}  // namespace
}  // namespace veldrix
