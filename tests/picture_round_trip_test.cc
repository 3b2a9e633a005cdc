// Pictures beyond the 16-colour bitmaps: true-colour bitmaps, 8-bit bitmaps of any indices and PNG
// images of every colour type and depth convert into MAG files whose pixels show exactly the
// picture's colours, with the palette of the colours in use; the file a name reads; and the
// pictures of too many colours, which are reduced.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "driver/conversion_observer.h"
#include "driver/memory_run.h"
#include "mag/mag_format.h"
#include "picture/picture_bytes.h"
#include "tests/fake_run.h"
#include "tests/png_files.h"
#include "tests/png_round_trip.h"
#include "tests/second_mag_reader.h"
#include "tools/bitmap_builder.h"

namespace veldrix {
namespace {

// A picture as colours, top row first.
struct Colours {
  int width = 0;
  int height = 0;
  std::vector<Rgb> pixels;
};

Rgb rgbOf(const mag::Rgb& colour) {
  return {colour.red, colour.green, colour.blue};
}

Colours coloursOf(const TestImage& image) {
  Colours c{image.width, image.height, {}};
  for (uint8_t index : image.pixels) {
    const std::array<uint8_t, 4> entry = entryColour(image, index);
    c.pixels.push_back(Rgb{entry[2], entry[1], entry[0]});
  }
  return c;
}

// Converts the file `name` (given as `answer`) with the whole program; "" when no MAG file is made.
Bytes convert(const Bytes& name, const Bytes& file, const Bytes& answer = "PIC",
              const Bytes& options = "") {
  MemoryHost host;
  host.tail = options + " " + answer;
  host.addFile(name, file);
  RunOutcome outcome = runProgram(host);
  EXPECT_EQ(outcome.status, 0) << outcome.output;
  return host.hasFile("C:\\PIC.MAG") ? host.fileData("C:\\PIC.MAG") : "";
}

// The MAG file shows exactly `expected`, both decoders agreeing, with the colours numbered in
// the order they first appear (when `firstAppearance`), the other entries black.
void expectShows(const Bytes& mag, const Colours& expected, int colours = 16,
                 bool firstAppearance = true) {
  ASSERT_FALSE(mag.empty());
  DecodedMag decoded = decodeMagThroughPng(mag);
  ASSERT_TRUE(decoded.ok) << decoded.error;
  ASSERT_EQ(decoded.colours, colours);
  ASSERT_EQ(decoded.width, expected.width);
  ASSERT_EQ(decoded.height, expected.height);
  SecondReading again = readMagAgain(mag);
  ASSERT_TRUE(again.ok);
  EXPECT_TRUE(again.pixels == decoded.pixels);
  std::vector<Rgb> order;  // the colours as they first appear
  for (size_t i = 0; i < expected.pixels.size(); ++i) {
    const mag::Rgb shown = mag::paletteColour(decoded.fullPalette.data(), decoded.pixels[i]);
    ASSERT_EQ(rgbOf(shown), expected.pixels[i]) << "pixel " << i;
    if (std::find(order.begin(), order.end(), expected.pixels[i]) == order.end()) {
      order.push_back(expected.pixels[i]);
    }
  }
  if (!firstAppearance) return;
  for (int i = 0; i < colours; ++i) {
    const mag::Rgb entry = mag::paletteColour(decoded.fullPalette.data(), i);
    const Rgb want = i < static_cast<int>(order.size()) ? order[static_cast<size_t>(i)] : Rgb{};
    EXPECT_EQ(rgbOf(entry), want) << "entry " << i;
  }
}

// --- True-colour bitmaps ---

// A picture of the 8 colours whose channels are 0 or 255, which every mask keeps as they are,
// or of 16 colours of any channels.
TestImage trueColourImage(bool anyChannels) {
  TestImage image = pictureImage(13, 6, 4);
  if (!anyChannels) {
    for (uint8_t& p : image.pixels) p &= 7;
    for (int i = 0; i < 8; ++i) {
      for (int c = 0; c < 3; ++c) image.palette[4 * i + c] = (i >> c & 1) ? 255 : 0;
    }
  }
  return image;
}

struct BitmapForm {
  const char* label;
  int16_t bits;
  uint32_t compression;
  std::optional<std::array<uint32_t, 4>> masks;
  int32_t infoHeaderSize = 40;
  bool topDown = false;
};

void PrintTo(const BitmapForm& form, std::ostream* os) {
  *os << form.label;
}

class TrueColourBitmapTest : public testing::TestWithParam<BitmapForm> {};

TEST_P(TrueColourBitmapTest, ShowsThePicturesColours) {
  const BitmapForm& form = GetParam();
  const bool anyChannels = form.bits != 16;
  TestImage image = trueColourImage(anyChannels);
  BmpOptions options;
  options.bitsPerPixel = form.bits;
  options.compression = form.compression;
  options.masks = form.masks;
  options.infoHeaderSize = form.infoHeaderSize;
  options.topDown = form.topDown;
  options.trueColourRows = true;
  const Colours expected = coloursOf(image);
  std::set<std::array<uint8_t, 3>> distinct;
  for (const Rgb& c : expected.pixels) distinct.insert({c.red, c.green, c.blue});
  ASSERT_LE(distinct.size(), 16u);
  expectShows(convert("C:\\PIC.BMP", bmpBytes(image, options)), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Forms, TrueColourBitmapTest,
    testing::Values(
        BitmapForm{"bits16", 16, 0, {}}, BitmapForm{"bits16TopDown", 16, 0, {}, 40, true},
        BitmapForm{"bits16Fields565", 16, 3, std::array<uint32_t, 4>{0xF800, 0x07E0, 0x001F, 0}},
        BitmapForm{"bits16FieldsV5", 16, 3, std::array<uint32_t, 4>{0x7C00, 0x03E0, 0x001F, 0},
                   124},
        BitmapForm{"bits24", 24, 0, {}}, BitmapForm{"bits24TopDown", 24, 0, {}, 40, true},
        BitmapForm{"bits24Os2", 24, 0, {}, 12}, BitmapForm{"bits32", 32, 0, {}},
        BitmapForm{"bits32TopDown", 32, 0, {}, 40, true},
        BitmapForm{"bits32FieldsBgr", 32, 3, std::array<uint32_t, 4>{0xFF, 0xFF00, 0xFF0000, 0}},
        BitmapForm{"bits32FieldsV4", 32, 3,
                   std::array<uint32_t, 4>{0xFF000000, 0xFF0000, 0xFF00, 0}, 108},
        BitmapForm{"bits32AlphaFieldsOpaque", 32, 6,
                   std::array<uint32_t, 4>{0xFF0000, 0xFF00, 0xFF, 0xFF000000}}),
    [](const auto& info) { return std::string(info.param.label); });

// A pixel with alpha is laid over black: c x a / 255 to the nearest.
TEST(TrueColourBitmap, AlphaIsLaidOverBlack) {
  TestImage image = trueColourImage(true);
  BmpOptions options;
  options.bitsPerPixel = 32;
  options.compression = 6;
  options.masks = std::array<uint32_t, 4>{0xFF0000, 0xFF00, 0xFF, 0xFF000000};
  options.alpha = 128;
  options.trueColourRows = true;
  Colours expected = coloursOf(image);
  for (Rgb& c : expected.pixels) {
    c = Rgb{overBlack(c.red, 128), overBlack(c.green, 128), overBlack(c.blue, 128)};
  }
  expectShows(convert("C:\\PIC.BMP", bmpBytes(image, options)), expected);
}

// --- 8-bit bitmaps of any indices ---

// The indices in use take 0, 1, 2, ... in ascending order, with their entries of the palette.
TEST(EightBitBitmap, HighIndicesTakeTheEntriesInUseInAscendingOrder) {
  TestImage image = cycleImage(9, 4, 3);
  const uint8_t used[] = {200, 3, 100};
  for (uint8_t& p : image.pixels) p = used[p];
  BmpOptions options;
  options.bitsPerPixel = 8;
  options.paletteEntries = 256;
  for (uint32_t compression : {0u, 1u}) {
    options.compression = compression;
    const Bytes mag = convert("C:\\PIC.BMP", bmpBytes(image, options));
    expectShows(mag, coloursOf(image), 16, false);
    DecodedMag decoded = decodeMag(mag);
    const int newIndex[] = {2, 0, 1};  // 200, 3, 100 in ascending order: 3, 100, 200
    for (size_t i = 0; i < image.pixels.size(); ++i) {
      ASSERT_EQ(decoded.pixels[i], newIndex[i % 3]) << "pixel " << i;
    }
    for (int i = 3; i < 16; ++i) {
      const mag::Rgb entry = mag::paletteColour(decoded.fullPalette.data(), i);
      EXPECT_EQ(entry.red | entry.green | entry.blue, 0) << "entry " << i;
    }
  }
}

// --- PNG images ---

struct PngForm {
  const char* label;
  int colourType;
  int bitDepth;
  bool interlaced = false;
};

void PrintTo(const PngForm& form, std::ostream* os) {
  *os << form.label;
}

// A PNG image of width 7 and height 5 whose pixel k has colour k % n of the form's own colours
// (n up to 16), and the colours a reader must see.
std::pair<PngPicture, Colours> pngPicture(const PngForm& form) {
  PngPicture p;
  p.width = 7;
  p.height = 5;
  p.colourType = form.colourType;
  p.bitDepth = form.bitDepth;
  p.interlaced = form.interlaced;
  const bool grey =
      form.colourType == PNG_COLOR_TYPE_GRAY || form.colourType == PNG_COLOR_TYPE_GRAY_ALPHA;
  const int most = (grey || form.colourType == PNG_COLOR_TYPE_PALETTE) && form.bitDepth < 8
                       ? 1 << form.bitDepth
                       : 16;
  Colours shown{p.width, p.height, {}};
  if (form.colourType == PNG_COLOR_TYPE_PALETTE) {
    for (int i = 0; i < most; ++i) {
      p.palette.push_back(Rgb{static_cast<uint8_t>(i * 13 + 2), static_cast<uint8_t>(200 - i),
                              static_cast<uint8_t>(i * 7)});
    }
  }
  for (int k = 0; k < p.width * p.height; ++k) {
    const int i = k % most;
    if (form.colourType == PNG_COLOR_TYPE_PALETTE) {
      p.samples.push_back(static_cast<uint16_t>(i));
      shown.pixels.push_back(p.palette[static_cast<size_t>(i)]);
      continue;
    }
    // Samples of the depth: grey i of `most` levels scaled to the depth, colours as 8 bits
    // (16 bits: v x 257, which reads back as v).
    const int maxSample = (1 << form.bitDepth) - 1;
    const int scale = form.bitDepth == 16 ? 257 : 1;
    if (grey) {
      const int level = form.bitDepth < 8 ? i : i * 17;  // 8 bits and more: 0, 17, ..., 255
      const int sample = form.bitDepth < 8 ? level : level * scale;
      const auto eight = static_cast<uint8_t>(form.bitDepth < 8 ? level * 255 / maxSample : level);
      p.samples.push_back(static_cast<uint16_t>(sample));
      shown.pixels.push_back(Rgb{eight, eight, eight});
    } else {
      const Rgb c{static_cast<uint8_t>(i * 16), static_cast<uint8_t>(255 - i * 3),
                  static_cast<uint8_t>(i * 5 + 1)};
      for (uint8_t v : {c.red, c.green, c.blue})
        p.samples.push_back(static_cast<uint16_t>(v * scale));
      shown.pixels.push_back(c);
    }
    if (form.colourType & PNG_COLOR_MASK_ALPHA)
      p.samples.push_back(static_cast<uint16_t>(255 * scale));
  }
  return {p, shown};
}

class PngImageTest : public testing::TestWithParam<PngForm> {};

TEST_P(PngImageTest, ShowsThePicturesColours) {
  const auto [picture, expected] = pngPicture(GetParam());
  const Bytes png = pngFile(picture);
  const bool palette = GetParam().colourType == PNG_COLOR_TYPE_PALETTE;
  // A palette image keeps its palette (its indices are all below 16), any other gathers.
  expectShows(convert("C:\\PIC.PNG", png, "pic.png"), expected, 16, !palette);
}

INSTANTIATE_TEST_SUITE_P(Forms, PngImageTest,
                         testing::Values(PngForm{"palette1", PNG_COLOR_TYPE_PALETTE, 1},
                                         PngForm{"palette2", PNG_COLOR_TYPE_PALETTE, 2},
                                         PngForm{"palette4", PNG_COLOR_TYPE_PALETTE, 4},
                                         PngForm{"palette8", PNG_COLOR_TYPE_PALETTE, 8},
                                         PngForm{"palette4Interlaced", PNG_COLOR_TYPE_PALETTE, 4,
                                                 true},
                                         PngForm{"grey1", PNG_COLOR_TYPE_GRAY, 1},
                                         PngForm{"grey2", PNG_COLOR_TYPE_GRAY, 2},
                                         PngForm{"grey4", PNG_COLOR_TYPE_GRAY, 4},
                                         PngForm{"grey8", PNG_COLOR_TYPE_GRAY, 8},
                                         PngForm{"grey16", PNG_COLOR_TYPE_GRAY, 16},
                                         PngForm{"greyAlpha8", PNG_COLOR_TYPE_GRAY_ALPHA, 8},
                                         PngForm{"greyAlpha16", PNG_COLOR_TYPE_GRAY_ALPHA, 16},
                                         PngForm{"rgb8", PNG_COLOR_TYPE_RGB, 8},
                                         PngForm{"rgb16", PNG_COLOR_TYPE_RGB, 16},
                                         PngForm{"rgb8Interlaced", PNG_COLOR_TYPE_RGB, 8, true},
                                         PngForm{"rgba8", PNG_COLOR_TYPE_RGB_ALPHA, 8},
                                         PngForm{"rgba16", PNG_COLOR_TYPE_RGB_ALPHA, 16}),
                         [](const auto& info) { return std::string(info.param.label); });

// A palette image that uses entries past the 16th gets the entries in use, in ascending order,
// each laid over black by its tRNS alpha; an RGBA image's pixels are laid over black.
TEST(PngImage, EntriesInUseAndTransparencyOverBlack) {
  PngPicture p;
  p.width = 5;
  p.height = 3;
  p.colourType = PNG_COLOR_TYPE_PALETTE;
  p.bitDepth = 8;
  for (int i = 0; i < 40; ++i) {
    p.palette.push_back(Rgb{static_cast<uint8_t>(i * 6), 250, static_cast<uint8_t>(255 - i)});
  }
  p.paletteAlpha.assign(40, 255);
  p.paletteAlpha[30] = 0;
  p.paletteAlpha[5] = 51;
  const uint16_t used[] = {30, 5, 39, 5, 12};
  Colours expected{p.width, p.height, {}};
  for (int k = 0; k < p.width * p.height; ++k) {
    const uint16_t index = used[k % 5];
    p.samples.push_back(index);
    const Rgb& c = p.palette[index];
    const uint8_t a = p.paletteAlpha[index];
    expected.pixels.push_back(
        Rgb{overBlack(c.red, a), overBlack(c.green, a), overBlack(c.blue, a)});
  }
  const Bytes mag = convert("C:\\PIC.PNG", pngFile(p), "PIC.PNG");
  expectShows(mag, expected, 16, false);
  DecodedMag decoded = decodeMag(mag);
  const std::map<uint16_t, int> ascending = {{5, 0}, {12, 1}, {30, 2}, {39, 3}};
  for (size_t k = 0; k < decoded.pixels.size(); ++k) {
    EXPECT_EQ(decoded.pixels[k], ascending.at(used[k % 5])) << "pixel " << k;
  }

  PngPicture rgba;
  rgba.width = 3;
  rgba.height = 2;
  rgba.colourType = PNG_COLOR_TYPE_RGB_ALPHA;
  rgba.samples = {255, 255, 255, 128, 200, 100, 50, 0, 10,  20, 30, 255,
                  255, 255, 255, 128, 0,   0,   0,  0, 255, 0,  0,  64};
  const Colours over{
      3, 2, {{128, 128, 128}, {0, 0, 0}, {10, 20, 30}, {128, 128, 128}, {0, 0, 0}, {64, 0, 0}}};
  expectShows(convert("C:\\PIC.PNG", pngFile(rgba), "pic.png"), over);
}

// --- Too many colours ---

struct TooMany {
  const char* label;
  Bytes name;
  Bytes file;
  Bytes options = "";
  int32_t colours = 0;  // the picture's own
};

void PrintTo(const TooMany& c, std::ostream* os) {
  *os << c.label;
}

Bytes cycleBitmap(int colours, int16_t bits) {
  BmpOptions options;
  options.bitsPerPixel = bits;
  options.paletteEntries = bits == 8 ? 256 : 0;
  options.trueColourRows = bits != 8;
  return bmpBytes(cycleImage(20, 16, colours), options);
}

// A 24-bit bitmap of 20 x 16 whose pixel k has the colour k % colours (up to 320).
Bytes bmp24Of(int colours) {
  std::string rows;
  for (int k = 0; k < 20 * 16; ++k) {
    const int c = k % colours;
    rows += static_cast<char>(7);
    rows += static_cast<char>(c / 256 * 100 + 1);
    rows += static_cast<char>(c % 256);
  }
  BmpOptions options;
  options.bitsPerPixel = 24;
  options.paletteEntries = 0;
  options.pixelData = rows;
  return bmpBytes(cycleImage(20, 16, 2), options);
}

Bytes cyclePng(int colours, bool palette) {
  PngPicture p;
  p.width = 20;
  p.height = 16;
  p.colourType = palette ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB;
  for (int i = 0; i < 256; ++i) p.palette.push_back(Rgb{static_cast<uint8_t>(i), 1, 2});
  if (!palette) p.palette.clear();
  for (int k = 0; k < p.width * p.height; ++k) {
    const int i = k % colours;
    if (palette) {
      p.samples.push_back(static_cast<uint16_t>(i));
    } else {
      for (int v : {i % 256, i / 256 * 100 + 1, 7}) p.samples.push_back(static_cast<uint16_t>(v));
    }
  }
  return pngFile(p);
}

class TooManyColoursTest : public testing::TestWithParam<TooMany> {};

// A picture of more colours than the target is reduced to that many, with a line that says so.
TEST_P(TooManyColoursTest, IsReducedToTheTargetsColours) {
  const TooMany& c = GetParam();
  MemoryHost host;
  host.tail = c.options + " PIC" + (c.name.ends_with(".PNG") ? ".PNG" : "");
  host.addFile(c.name, c.file);
  struct : ConversionObserver {
    SkipReason reason = SkipReason::None;
    int32_t from = 0;
    int to = 0;
    void imageSkipped(SkipReason r) override { reason = r; }
    void coloursReduced(int32_t f, int t) override {
      from = f;
      to = t;
    }
  } observer;
  EXPECT_EQ(runOnMemoryHost(host, {host.tail.substr(1)}, observer), 0) << host.output;
  EXPECT_EQ(observer.reason, SkipReason::None);
  const int target = c.options.empty() ? 16 : 256;
  EXPECT_EQ(observer.from, c.colours);
  EXPECT_EQ(observer.to, target);
  const Bytes line = "  reduce colours ( " + std::to_string(c.colours) + " \x81\xA8 " +
                     std::to_string(target) + " )\r\n";
  EXPECT_NE(host.output.find(line), Bytes::npos) << host.output;
  ASSERT_TRUE(host.hasFile("C:\\PIC.MAG"));
  DecodedMag decoded = decodeMagThroughPng(host.fileData("C:\\PIC.MAG"));
  ASSERT_TRUE(decoded.ok) << decoded.error;
  EXPECT_EQ(decoded.colours, target);
  EXPECT_EQ(decoded.width, 20);
  EXPECT_EQ(decoded.height, 16);
  std::set<int> used(decoded.pixels.begin(), decoded.pixels.end());
  EXPECT_LE(static_cast<int>(used.size()), target);
}

INSTANTIATE_TEST_SUITE_P(
    Pictures, TooManyColoursTest,
    testing::Values(
        TooMany{"bits8Of17", "C:\\PIC.BMP", cycleBitmap(17, 8), "", 17},
        TooMany{"bits24Of17", "C:\\PIC.BMP", cycleBitmap(17, 24), "", 17},
        TooMany{"bits16Of17", "C:\\PIC.BMP", cycleBitmap(17, 16), "", 17},
        TooMany{"pngPaletteOf17", "C:\\PIC.PNG", cyclePng(17, true), "", 17},
        TooMany{"pngRgbOf17", "C:\\PIC.PNG", cyclePng(17, false), "", 17},
        TooMany{"pngRgbOf257At256", "C:\\PIC.PNG", cyclePng(257, false), " --colours 256", 257},
        TooMany{"bits24Of257At256", "C:\\PIC.BMP", bmp24Of(257), " --colours 256", 257}),
    [](const auto& info) { return std::string(info.param.label); });

// --- PNG images that are skipped ---

struct PngSkip {
  const char* label;
  Bytes file;
  SkipReason reason;
};

void PrintTo(const PngSkip& c, std::ostream* os) {
  *os << c.label;
}

Bytes rgbPng(int width, int height) {
  PngPicture p;
  p.width = width;
  p.height = height;
  p.colourType = PNG_COLOR_TYPE_RGB;
  p.samples.assign(static_cast<size_t>(width) * height * 3, 9);
  return pngFile(p);
}

class PngSkipTest : public testing::TestWithParam<PngSkip> {};

TEST_P(PngSkipTest, NamesWhyAndLeavesTheFile) {
  const PngSkip& c = GetParam();
  MemoryHost host;
  host.addFile("C:\\PIC.PNG", c.file);
  struct : ConversionObserver {
    SkipReason reason = SkipReason::None;
    void imageSkipped(SkipReason r) override { reason = r; }
  } observer;
  EXPECT_EQ(runOnMemoryHost(host, {"pic.png"}, observer), 0) << host.output;
  EXPECT_EQ(observer.reason, c.reason);
  EXPECT_EQ(host.output, "bmp-name:PIC\r\n");
  EXPECT_FALSE(host.hasFile("C:\\PIC.MAG"));
  EXPECT_EQ(host.hasFile("C:\\PIC.PNG"), !c.file.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Files, PngSkipTest,
    testing::Values(PngSkip{"empty", "", SkipReason::Empty},
                    PngSkip{"bitmapBytes", bmpBytes(pictureImage(8, 2, 1)), SkipReason::NotPng},
                    PngSkip{"cutShort", rgbPng(40, 30).substr(0, 60), SkipReason::Damaged},
                    PngSkip{"width32761", rgbPng(32761, 1), SkipReason::Width}),
    [](const auto& info) { return std::string(info.param.label); });

// --- Which file a name reads ---

struct FileChoice {
  const char* label;
  Bytes answer;
  std::vector<Bytes> files;  // of PIC.BMP and PIC.PNG, those that exist
  Bytes read;                // the file converted, or "" when the image is skipped
  std::vector<Bytes> told;   // what the observer is told of the files
};

void PrintTo(const FileChoice& c, std::ostream* os) {
  *os << c.label;
}

class FileChoiceTest : public testing::TestWithParam<FileChoice> {};

TEST_P(FileChoiceTest, ReadsTheFileTheExtensionNames) {
  const FileChoice& c = GetParam();
  // The bitmap and the PNG image show different pictures.
  const TestImage bitmapPicture = pictureImage(12, 5, 1);
  const auto [pngPictureOf, pngColours] = pngPicture({"rgb", PNG_COLOR_TYPE_RGB, 8});
  MemoryHost host;
  for (const Bytes& name : c.files) {
    host.addFile(name, name.ends_with(".BMP") ? bmpBytes(bitmapPicture) : pngFile(pngPictureOf));
  }
  struct Told : ConversionObserver {
    std::vector<Bytes> events;
    void imageStarted(const Bytes&, const Bytes& name) override { events.push_back(name); }
    void bitmapMissing(const Bytes& name) override { events.push_back("missing " + name); }
  } observer;
  EXPECT_EQ(runOnMemoryHost(host, {c.answer}, observer), 0) << host.output;
  EXPECT_EQ(observer.events, c.told);
  EXPECT_TRUE(host.output.starts_with("bmp-name:PIC\r\n")) << host.output;
  // Only the files that were there are there, as they were.
  for (const Bytes& name : {Bytes("C:\\PIC.BMP"), Bytes("C:\\PIC.PNG")}) {
    EXPECT_EQ(host.hasFile(name), std::find(c.files.begin(), c.files.end(), name) != c.files.end())
        << name;
  }
  if (c.read.empty()) {
    EXPECT_FALSE(host.hasFile("C:\\PIC.MAG"));
    return;
  }
  ASSERT_TRUE(host.hasFile("C:\\PIC.MAG")) << host.output;
  expectShows(host.fileData("C:\\PIC.MAG"),
              c.read.ends_with(".PNG") ? pngColours : coloursOf(bitmapPicture), 16,
              c.read.ends_with(".PNG"));
}

const Bytes kBmp = "C:\\PIC.BMP";
const Bytes kPng = "C:\\PIC.PNG";

INSTANTIATE_TEST_SUITE_P(
    Names, FileChoiceTest,
    testing::Values(
        FileChoice{"pngExtension", "pic.png", {kBmp, kPng}, kPng, {"PIC.PNG"}},
        FileChoice{"pngExtensionUpperCase", "PIC.PNG", {kBmp, kPng}, kPng, {"PIC.PNG"}},
        FileChoice{"pngExtensionMixedCase", "Pic.pNg", {kPng}, kPng, {"PIC.PNG"}},
        FileChoice{"pngAfterTheLastDot", "pic.x.png", {kBmp, kPng}, kPng, {"PIC.PNG"}},
        FileChoice{"bmpExtension", "pic.bmp", {kBmp, kPng}, kBmp, {"PIC.BMP"}},
        FileChoice{"bmpExtensionNoFallBack", "pic.bmp", {kPng}, "", {"PIC.BMP"}},
        FileChoice{"otherExtension", "pic.txt", {kBmp, kPng}, kBmp, {"PIC.BMP"}},
        FileChoice{"pngThenOther", "pic.png.txt", {kBmp, kPng}, kBmp, {"PIC.BMP"}},
        FileChoice{"noExtensionBitmapFirst", "pic", {kBmp, kPng}, kBmp, {"PIC.BMP"}},
        FileChoice{
            "noExtensionFallsBackToPng", "pic", {kPng}, kPng, {"PIC.BMP", "missing PIC.PNG"}},
        FileChoice{
            "emptyExtensionFallsBackToPng", "pic.", {kPng}, kPng, {"PIC.BMP", "missing PIC.PNG"}},
        FileChoice{"noExtensionNeither", "pic", {}, "", {"PIC.BMP", "missing PIC.PNG"}},
        FileChoice{"pngExtensionMissing", "pic.png", {kBmp}, "", {"PIC.PNG"}}),
    [](const auto& info) { return std::string(info.param.label); });

// An empty bitmap is removed as ever, and a name without an extension then reads the PNG image.
TEST(FileChoice, AnEmptyBitmapIsRemovedAndThePngRead) {
  MemoryHost host;
  host.tail = " PIC";
  host.addFile("C:\\PIC.BMP", "");
  const auto [picture, colours] = pngPicture({"grey4", PNG_COLOR_TYPE_GRAY, 4});
  host.addFile("C:\\PIC.PNG", pngFile(picture));
  EXPECT_EQ(runProgram(host).status, 0);
  EXPECT_FALSE(host.hasFile("C:\\PIC.BMP"));
  ASSERT_TRUE(host.hasFile("C:\\PIC.MAG"));
  expectShows(host.fileData("C:\\PIC.MAG"), colours);
}

// --- 256 colours ---

class TwoHundredFiftySixTest : public testing::TestWithParam<int> {};

// A bitmap of 256 colours keeps its palette at every width; the same colours in 24 bits and in a
// PNG image gather them in the order they appear.
TEST_P(TwoHundredFiftySixTest, ConvertsEveryColourAtEveryWidth) {
  const int width = GetParam();
  const int height = width > 1000 ? 2 : 5;
  const TestImage image = cycleImage(width, height, 256);
  BmpOptions eight;
  eight.bitsPerPixel = 8;
  eight.paletteEntries = 256;
  const Bytes kept = convert("C:\\PIC.BMP", bmpBytes(image, eight), "PIC", " --colours 256");
  expectShows(kept, coloursOf(image), 256, false);
  DecodedMag decoded = decodeMag(kept);
  EXPECT_TRUE(decoded.pixels == image.pixels);

  BmpOptions trueColour;
  trueColour.bitsPerPixel = 24;
  trueColour.trueColourRows = true;
  expectShows(convert("C:\\PIC.BMP", bmpBytes(image, trueColour), "PIC", " --colours 256"),
              coloursOf(image), 256);
}

INSTANTIATE_TEST_SUITE_P(Widths, TwoHundredFiftySixTest, testing::Values(1, 3, 4, 5, 127, 32760));

// A 16-colour bitmap converted for 256 colours keeps its 16 entries, the others black; the
// same bitmap for 16 colours is as ever.
TEST(TwoHundredFiftySix, SixteenColoursInAMagFileOf256) {
  const TestImage image = pictureImage(30, 7, 2);
  for (int16_t bits : {4, 8}) {
    BmpOptions options;
    options.bitsPerPixel = bits;
    for (uint32_t compression : {0u, bits == 4 ? 2u : 1u}) {
      options.compression = compression;
      const Bytes mag = convert("C:\\PIC.BMP", bmpBytes(image, options), "PIC", " --colours 256");
      expectShows(mag, coloursOf(image), 256, false);
      EXPECT_TRUE(decodeMag(mag).pixels == image.pixels);
    }
  }
}

}  // namespace
}  // namespace veldrix
