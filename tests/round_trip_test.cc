// Every bitmap converts into a MAG file that a MAG reader turns back into the bitmap's pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "mag/mag_format.h"
#include "tests/fake_run.h"
#include "tests/png_round_trip.h"
#include "tests/round_trip_pictures.h"
#include "tests/second_mag_reader.h"
#include "tools/bitmap_builder.h"

namespace veldrix {
namespace {

struct Converted {
  Bytes mag;
  Bytes output;  // the console lines
};

// Converts the image with the whole program (command-line mode) and returns the MAG file.
Converted convert(const TestImage& image, const BmpOptions& options = {}) {
  MemoryHost host;
  host.tail = " PIC";
  host.addFile("C:\\PIC.BMP", bmpBytes(image, options));
  RunOutcome outcome = runProgram(host);
  EXPECT_EQ(outcome.status, 0) << outcome.output;
  EXPECT_TRUE(host.hasFile("C:\\PIC.MAG")) << outcome.output;
  return {host.hasFile("C:\\PIC.MAG") ? host.fileData("C:\\PIC.MAG") : "", outcome.output};
}

int32_t even(int32_t n) {
  return n + n % 2;
}

// The first 16 entries of a MAG palette are the bitmap's (blue, green, red, reserved).
void expectBitmapPalette(const uint8_t* magPalette, const TestImage& image) {
  for (int i = 0; i < 16; ++i) {
    const mag::Rgb colour = mag::paletteColour(magPalette, i);
    EXPECT_EQ(colour.blue, image.palette[4 * i]) << "entry " << i;
    EXPECT_EQ(colour.green, image.palette[4 * i + 1]) << "entry " << i;
    EXPECT_EQ(colour.red, image.palette[4 * i + 2]) << "entry " << i;
  }
}

void expectRoundTrip(const TestImage& image, const BmpOptions& options = {}) {
  Converted converted = convert(image, options);
  const Bytes& mag = converted.mag;
  DecodedMag decoded = decodeMagThroughPng(mag);
  ASSERT_TRUE(decoded.ok) << decoded.error;
  EXPECT_EQ(decoded.width, image.width);
  EXPECT_EQ(decoded.height, image.height);
  EXPECT_TRUE(decoded.pixels == image.pixels);
  expectBitmapPalette(decoded.palette.data(), image);
  // Each section is as long as the image needs, made even.
  const int32_t flagA = decoded.flagBOffset - decoded.flagAOffset;
  EXPECT_EQ(flagA, even(decoded.flagAUsed));
  EXPECT_EQ(decoded.flagBSize, even(decoded.flagBUsed));
  EXPECT_EQ(decoded.pixelSize, decoded.pixelUsed);
  EXPECT_EQ(decoded.flagAOffset, 80);
  EXPECT_EQ(decoded.pixelOffset, decoded.flagBOffset + decoded.flagBSize);
  // The file is exactly as long as the closing line says: 127 + A + B + P.
  const int64_t size = int64_t{127} + flagA + decoded.flagBSize + decoded.pixelSize;
  EXPECT_EQ(static_cast<int64_t>(mag.size()), size);
  EXPECT_NE(converted.output.find("\x81\xA8 " + std::to_string(size) + " ["), Bytes::npos)
      << converted.output;
}

class RoundTripTest : public testing::TestWithParam<RoundTripPicture> {};

TEST_P(RoundTripTest, DecodesToTheBitmapsPixelsAndPalette) {
  BmpOptions options;
  options.topDown = GetParam().topDown;
  expectRoundTrip(GetParam().image(), options);
}

INSTANTIATE_TEST_SUITE_P(RoundTrip, RoundTripTest, testing::ValuesIn(roundTripPictures()),
                         [](const auto& info) { return std::string(info.param.name); });

// In interactive mode several images go through one run; each MAG file is the one that image
// gives alone, whatever was converted before it.
TEST(RoundTripRun, ImagesOfOneRunDoNotInfluenceEachOther) {
  const TestImage small = pictureImage(64, 20, 3);
  const Bytes alone = convert(small).mag;
  MemoryHost host;
  host.addFile("C:\\BIG.BMP", bmpBytes(randomImage(640, 200, 4)));
  host.addFile("C:\\WIDE.BMP", bmpBytes(flatImage(1280, 3, 2)));
  host.addFile("C:\\PIC.BMP", bmpBytes(small));
  host.type("big\rwide\rpic\rbig\r\r");
  RunOutcome outcome = runProgram(host);
  ASSERT_EQ(outcome.status, 0) << outcome.output;
  EXPECT_EQ(host.fileData("C:\\PIC.MAG"), alone);
  DecodedMag big = decodeMagThroughPng(host.fileData("C:\\BIG.MAG"));
  ASSERT_TRUE(big.ok) << big.error;
  EXPECT_TRUE(big.pixels == randomImage(640, 200, 4).pixels);
}

// --- Bitmap forms: bits per pixel, compression and width ---

struct Form {
  const char* name;
  int16_t bitsPerPixel;
  uint32_t compression;
};

class FormRoundTripTest : public testing::TestWithParam<std::tuple<Form, int>> {};

// The picture in every form and width converts into the MAG file of exactly its pixels and
// palette, as both MAG readers (and a PNG file) show it: the width the bitmap's own, the columns
// past it never shown. It is the very MAG file of the same picture stored in 4 bits uncompressed
// with as many palette entries.
TEST_P(FormRoundTripTest, GivesThePicturesPixelsAndPalette) {
  const auto& [form, width] = GetParam();
  const int height = width > 1000 ? 3 : 21;
  const int entries = std::min(16, 1 << form.bitsPerPixel);
  TestImage image = pictureImage(width, height, static_cast<uint32_t>(width));
  for (uint8_t& p : image.pixels) p = static_cast<uint8_t>(p % entries);
  std::fill(image.palette.begin() + 4 * entries, image.palette.end(), 0);
  BmpOptions options;
  options.bitsPerPixel = form.bitsPerPixel;
  options.compression = form.compression;
  expectRoundTrip(image, options);

  const Bytes mag = convert(image, options).mag;
  SecondReading again = readMagAgain(mag);
  ASSERT_TRUE(again.ok);
  EXPECT_EQ(again.right, width - 1);
  EXPECT_EQ(again.width, width);
  EXPECT_EQ(again.height, height);
  EXPECT_TRUE(again.pixels == image.pixels);
  expectBitmapPalette(again.palette.data(), image);
  BmpOptions fourBits;
  fourBits.paletteEntries = entries;
  EXPECT_TRUE(mag == convert(image, fourBits).mag);
}

INSTANTIATE_TEST_SUITE_P(RoundTrip, FormRoundTripTest,
                         testing::Combine(testing::Values(Form{"bits1", 1, 0}, Form{"bits2", 2, 0},
                                                          Form{"bits4", 4, 0}, Form{"bits8", 8, 0},
                                                          Form{"rle4", 4, 2}, Form{"rle8", 8, 1}),
                                          testing::Values(1, 7, 8, 9, 127, 641, 32760)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) + "_width" +
                                  std::to_string(std::get<1>(info.param));
                         });

// RLE data longer than the reader's blocks of 64 KiB: runs of every kind and their pairs lie
// across the ends of blocks.
TEST(FormRoundTrip, RleDataAcrossReadBlocks) {
  for (const TestImage& image : {randomImage(640, 400, 9), pictureImage(4000, 200, 2)}) {
    for (uint32_t compression : {1u, 2u}) {
      SCOPED_TRACE(std::to_string(image.width) + " wide, compression " +
                   std::to_string(compression));
      BmpOptions options;
      options.bitsPerPixel = compression == 1 ? 8 : 4;
      options.compression = compression;
      ASSERT_GT(bmpBytes(image, options).size(), 2u * 65536);
      EXPECT_TRUE(convert(image, options).mag == convert(image).mag);
    }
  }
}

// An 8-bit bitmap with a palette of 256 entries: the MAG palette is its first 16; bytes of 16
// and more in the padding of its rows are no pixels.
TEST(FormRoundTrip, EightBitsWithAFullPaletteAndPaddingAbove15) {
  TestImage image = pictureImage(13, 20, 4);
  for (uint32_t compression : {0u, 1u}) {
    SCOPED_TRACE("compression " + std::to_string(compression));
    BmpOptions options;
    options.bitsPerPixel = 8;
    options.compression = compression;
    options.paletteEntries = 256;
    Bytes bitmap = bmpBytes(image, options);
    if (compression == 0) {
      // Rows of 13 bytes padded to 16: the padding bytes of every row set to 0xFF.
      const size_t rows = 54 + 256 * 4;
      for (int r = 0; r < 20; ++r) bitmap.replace(rows + 16 * r + 13, 3, "\xFF\xFF\xFF");
    }
    MemoryHost host;
    host.tail = " PIC";
    host.addFile("C:\\PIC.BMP", bitmap);
    RunOutcome outcome = runProgram(host);
    ASSERT_EQ(outcome.status, 0) << outcome.output;
    ASSERT_TRUE(host.hasFile("C:\\PIC.MAG"));
    EXPECT_TRUE(host.fileData("C:\\PIC.MAG") == convert(image).mag);
  }
}

// --- Bitmap layouts ---

struct LayoutCase {
  const char* name;
  int32_t infoHeaderSize;
  int paletteEntries = 16;
  int gapBeforePixels = 0;
  bool topDown = false;
};

class LayoutRoundTripTest : public testing::TestWithParam<LayoutCase> {};

// The picture stored in any layout converts into a MAG file of its pixels and palette: the very
// MAG file that the ordinary layout (40-byte header, 16 entries, rows at 118) of the same
// picture and palette gives. Palette entries a bitmap does not hold are black.
TEST_P(LayoutRoundTripTest, GivesTheMagFileOfTheOrdinaryLayout) {
  const LayoutCase& c = GetParam();
  TestImage image = pictureImage(640, 400, 5);
  for (uint8_t& p : image.pixels) p = static_cast<uint8_t>(p % c.paletteEntries);
  std::fill(image.palette.begin() + 4 * c.paletteEntries, image.palette.end(), 0);
  BmpOptions options;
  options.infoHeaderSize = c.infoHeaderSize;
  options.paletteEntries = c.paletteEntries;
  options.gapBeforePixels = c.gapBeforePixels;
  options.topDown = c.topDown;
  expectRoundTrip(image, options);
  EXPECT_TRUE(convert(image, options).mag == convert(image).mag);
}

INSTANTIATE_TEST_SUITE_P(
    RoundTrip, LayoutRoundTripTest,
    testing::Values(LayoutCase{"os2Header12", 12}, LayoutCase{"header16", 16},
                    LayoutCase{"header40", 40}, LayoutCase{"header64", 64},
                    LayoutCase{"header108", 108}, LayoutCase{"header124", 124},
                    LayoutCase{"palette5", 40, 5}, LayoutCase{"palette5Header124", 124, 5},
                    LayoutCase{"gap", 40, 16, 100}, LayoutCase{"gapHeader12", 12, 16, 3},
                    LayoutCase{"topDownHeader124", 124, 16, 0, true},
                    LayoutCase{"topDownPalette5GapHeader124", 124, 5, 36, true}),
    [](const auto& info) { return std::string(info.param.name); });

// An RLE4 bitmap in the headers that have a compression field gives the MAG file of the
// uncompressed picture, and leaves no work file.
TEST(LayoutRoundTrip, Rle4BitmapGivesTheMagFileOfTheOrdinaryLayout) {
  const TestImage image = pictureImage(64, 16, 1);
  for (int32_t infoHeaderSize : {40, 64, 124}) {
    SCOPED_TRACE("header " + std::to_string(infoHeaderSize));
    BmpOptions options;
    options.infoHeaderSize = infoHeaderSize;
    options.compression = 2;
    MemoryHost host;
    host.tail = " PIC";
    host.env = {"TMP=C:\\TMP"};
    host.addDirectory("C:\\TMP");
    host.addFile("C:\\PIC.BMP", bmpBytes(image, options));
    RunOutcome outcome = runProgram(host);
    EXPECT_EQ(outcome.status, 0);
    EXPECT_TRUE(filesIn(host, "C:\\TMP").empty());
    ASSERT_TRUE(host.hasFile("C:\\PIC.MAG"));
    EXPECT_TRUE(host.fileData("C:\\PIC.MAG") == convert(image).mag);
  }
}

}  // namespace
}  // namespace veldrix
