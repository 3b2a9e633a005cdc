// A palette picture whose pixels use more entries than the MAG file has colours, but whose
// entries in use repeat colours so that they hold no more distinct colours than that, is
// converted exactly: its colours become the palette (the entries in use in ascending order, an
// entry whose colour came before merged into that one), whatever --dither says, and no reduction
// is made. One more distinct colour, and it is reduced.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <string>
#include <vector>

#include "driver/conversion_observer.h"
#include "driver/memory_run.h"
#include "mag/mag_decoder.h"
#include "mag/mag_format.h"
#include "tests/fake_run.h"
#include "tests/png_files.h"
#include "tests/table_rows.h"
#include "tools/bitmap_builder.h"

namespace veldrix {
namespace {

enum class Form { Bitmap, Rle8Bitmap, PalettePng };

struct Case {
  const char* label;
  Form form;
  int usedEntries;  // the entries the pixels use, spread over the 256 of the palette
  int colours;      // the distinct colours those entries hold
  int target;       // 16, or 256 with --colours 256
  bool reduced;     // what the program must make of it
};

// Colour k of the picture: those below 17 all different, none black but the first.
Rgb colourNumber(int k) {
  return Rgb{static_cast<uint8_t>(k * 15), static_cast<uint8_t>(k * 13 % 256),
             static_cast<uint8_t>(k == 0 ? 0 : 255 - k * 7)};
}

// The picture: 256 palette entries; used entry j (0 to usedEntries - 1) is entry
// j * 256 / usedEntries and holds colour (j * 5) % colours, so that repeated colours lie both
// before and after one another; an entry not in use holds another colour, which must not count.
// Every used entry has pixels.
struct PalettePicture {
  int width = 32;
  int height = 24;
  std::vector<Rgb> palette = std::vector<Rgb>(256);
  std::vector<uint8_t> indices;  // top row first
};

PalettePicture pictureOf(const Case& c) {
  PalettePicture p;
  for (int i = 0; i < 256; ++i) p.palette[static_cast<size_t>(i)] = colourNumber(100 + i);
  std::vector<uint8_t> used;
  for (int j = 0; j < c.usedEntries; ++j) {
    const int entry = j * 256 / c.usedEntries;
    used.push_back(static_cast<uint8_t>(entry));
    p.palette[static_cast<size_t>(entry)] = colourNumber(j * 5 % c.colours);
  }
  for (int i = 0; i < p.width * p.height; ++i) {
    p.indices.push_back(used[static_cast<size_t>((i * 7 + i / 32) % c.usedEntries)]);
  }
  return p;
}

Bytes fileOf(const PalettePicture& p, Form form) {
  if (form == Form::PalettePng) {
    PngPicture png;
    png.width = p.width;
    png.height = p.height;
    png.colourType = PNG_COLOR_TYPE_PALETTE;
    png.palette = p.palette;
    png.samples.assign(p.indices.begin(), p.indices.end());
    return pngFile(png);
  }
  TestImage image;
  image.width = p.width;
  image.height = p.height;
  image.pixels = p.indices;
  BmpOptions options;
  options.bitsPerPixel = 8;
  options.paletteEntries = 256;
  options.compression = form == Form::Rle8Bitmap ? 1 : 0;
  Bytes file = bmpBytes(image, options);
  // The palette follows the 14-byte file header and the 40-byte info header: blue, green, red,
  // reserved an entry.
  for (size_t i = 0; i < 256; ++i) {
    file[54 + 4 * i] = static_cast<char>(p.palette[i].blue);
    file[55 + 4 * i] = static_cast<char>(p.palette[i].green);
    file[56 + 4 * i] = static_cast<char>(p.palette[i].red);
  }
  return file;
}

// The palette the MAG file must have: the picture's own entries when every index is below the
// target, else the colours of the entries in use, in ascending order of the entries, each once.
std::vector<Rgb> expectedPalette(const Case& c, const PalettePicture& p) {
  std::vector<Rgb> palette;
  if (c.target == 256) return p.palette;
  for (int entry = 0; entry < 256; ++entry) {
    if (std::find(p.indices.begin(), p.indices.end(), entry) == p.indices.end()) continue;
    const Rgb colour = p.palette[static_cast<size_t>(entry)];
    if (std::find(palette.begin(), palette.end(), colour) == palette.end()) {
      palette.push_back(colour);
    }
  }
  palette.resize(static_cast<size_t>(c.target));  // black past the colours
  return palette;
}

Rgb shownColour(const DecodedMag& mag, int index) {
  const mag::Rgb colour = mag::paletteColour(mag.fullPalette.data(), index);
  return Rgb{colour.red, colour.green, colour.blue};
}

class RepeatedPaletteColoursTest : public testing::TestWithParam<Case> {};

TEST_P(RepeatedPaletteColoursTest, ConvertExactlyUpToTheTargetsColours) {
  const Case& c = GetParam();
  const PalettePicture p = pictureOf(c);
  const Bytes name = c.form == Form::PalettePng ? "PIC.PNG" : "PIC.BMP";
  std::vector<Bytes> colourOption;
  if (c.target == 256) colourOption = {"--colours", "256"};

  const ObservedConversion plain = convertObserved(name, fileOf(p, c.form), colourOption);
  ASSERT_EQ(plain.status, 0) << plain.output;
  ASSERT_FALSE(plain.mag.empty()) << plain.output;
  if (c.reduced) {
    EXPECT_NE(
        plain.output.find("  reduce colours ( " + std::to_string(c.colours) + " \x81\xA8 16 )\r\n"),
        Bytes::npos)
        << plain.output;
    EXPECT_EQ(plain.reducedFrom, c.colours);
    EXPECT_EQ(plain.reducedTo, 16);
    return;
  }
  EXPECT_EQ(plain.output.find("reduce colours"), Bytes::npos) << plain.output;
  EXPECT_EQ(plain.reducedFrom, 0);

  // The palette and every pixel's colour as the picture's.
  const DecodedMag mag = decodeMag(plain.mag);
  ASSERT_TRUE(mag.ok) << mag.error;
  ASSERT_EQ(mag.colours, c.target);
  ASSERT_EQ(mag.width, p.width);
  ASSERT_EQ(mag.height, p.height);
  const std::vector<Rgb> palette = expectedPalette(c, p);
  for (int i = 0; i < c.target; ++i) {
    EXPECT_EQ(shownColour(mag, i), palette[static_cast<size_t>(i)]) << "entry " << i;
  }
  for (size_t i = 0; i < p.indices.size(); ++i) {
    ASSERT_EQ(shownColour(mag, mag.pixels[i]), p.palette[p.indices[i]]) << "pixel " << i;
  }

  // The same bytes with every dithering.
  for (const char* dither : {"diffusion", "ordered", "none"}) {
    std::vector<Bytes> options = colourOption;
    options.insert(options.end(), {"--dither", dither});
    const ObservedConversion run = convertObserved(name, fileOf(p, c.form), options);
    EXPECT_EQ(run.mag, plain.mag) << dither;
    EXPECT_EQ(run.output.find("reduce colours"), Bytes::npos) << dither;
    EXPECT_EQ(run.reducedFrom, 0) << dither;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, RepeatedPaletteColoursTest,
    testing::Values(Case{"Bitmap17EntriesOf16Colours", Form::Bitmap, 17, 16, 16, false},
                    Case{"Bitmap200EntriesOf2Colours", Form::Bitmap, 200, 2, 16, false},
                    Case{"Bitmap256EntriesOf16Colours", Form::Bitmap, 256, 16, 16, false},
                    Case{"Rle8Bitmap256EntriesOf16Colours", Form::Rle8Bitmap, 256, 16, 16, false},
                    Case{"Rle8Bitmap40EntriesOf1Colour", Form::Rle8Bitmap, 40, 1, 16, false},
                    Case{"Png17EntriesOf16Colours", Form::PalettePng, 17, 16, 16, false},
                    Case{"Png100EntriesOf5Colours", Form::PalettePng, 100, 5, 16, false},
                    Case{"Png256EntriesOf16Colours", Form::PalettePng, 256, 16, 16, false},
                    Case{"Bitmap256EntriesOf16ColoursTo256", Form::Bitmap, 256, 16, 256, false},
                    Case{"Png256EntriesOf16ColoursTo256", Form::PalettePng, 256, 16, 256, false},
                    Case{"Bitmap17EntriesOf17Colours", Form::Bitmap, 17, 17, 16, true},
                    Case{"Bitmap256EntriesOf17Colours", Form::Bitmap, 256, 17, 16, true},
                    Case{"Rle8Bitmap256EntriesOf17Colours", Form::Rle8Bitmap, 256, 17, 16, true},
                    Case{"Png17EntriesOf17Colours", Form::PalettePng, 17, 17, 16, true},
                    Case{"Png256EntriesOf17Colours", Form::PalettePng, 256, 17, 16, true}),
    testNameOfLabel<testing::TestParamInfo<Case>>);

}  // namespace
}  // namespace veldrix
