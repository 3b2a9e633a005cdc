// The bitmap reader: which files it skips and what it leaves behind, the geometry it accepts,
// and where it finds the rows.
#include "bmp/bmp_source.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

#include "mag/mag_decoder.h"
#include "mag/mag_format.h"
#include "tests/fake_run.h"
#include "tests/faulty_host.h"
#include "tests/png_round_trip.h"
#include "tools/bitmap_builder.h"

namespace veldrix {
namespace {

constexpr const char* kBitmap = "C:\\PIC.BMP";
constexpr const char* kOutput = "C:\\PIC.MAG";

// The reader opens the bitmap in the slot it is given; the tests give it another than the
// driver's.
constexpr int kProbeSlot = 9;

// Probes and opens C:\PIC.BMP as the driver does for the image name PIC.
struct Probe {
  MemoryHost host;
  FileSlots slots{host};
  std::optional<ImageGeometry> geometry;

  explicit Probe(std::optional<Bytes> bitmap, bool readOnly = false) {
    if (bitmap) host.addFile(kBitmap, *bitmap, readOnly);
    geometry = openBitmap(slots, kProbeSlot, "PIC");
  }
};

// The bitmap bytes with a 16-bit or 32-bit field overwritten.
Bytes withField(Bytes bytes, size_t offset, uint32_t value, int size) {
  for (int i = 0; i < size; ++i) bytes[offset + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
  return bytes;
}

// Converts C:\PIC.BMP in command-line mode and decodes the MAG file it makes.
DecodedMag convertAndDecode(MemoryHost& host) {
  host.tail = " PIC";
  RunOutcome outcome = runProgram(host);
  EXPECT_EQ(outcome.status, 0) << outcome.output;
  if (!host.hasFile(kOutput)) return {};
  return decodeMagThroughPng(host.fileData(kOutput));
}

// --- Files that are not bitmaps at all ---

TEST(BmpSkip, MissingBitmapLeavesNoFileBehind) {
  Probe probe(std::nullopt);
  EXPECT_FALSE(probe.geometry);
  EXPECT_FALSE(probe.host.hasFile(kBitmap));
  EXPECT_TRUE(probe.host.files.empty());
  EXPECT_EQ(probe.host.openHandles(), 0u);
}

TEST(BmpSkip, EmptyBitmapIsDeleted) {
  Probe probe{Bytes()};
  EXPECT_FALSE(probe.geometry);
  EXPECT_FALSE(probe.host.hasFile(kBitmap));
  EXPECT_EQ(probe.host.openHandles(), 0u);
}

TEST(BmpSkip, ShortFileIsLeftInPlace) {
  Bytes header = bmpBytes(flatImage(8, 2, 3)).substr(0, 53);
  Probe probe(header);
  EXPECT_FALSE(probe.geometry);
  ASSERT_TRUE(probe.host.hasFile(kBitmap));
  EXPECT_EQ(probe.host.fileData(kBitmap), header);
  EXPECT_EQ(probe.host.openHandles(), 0u);
}

TEST(BmpSkip, EmptyReadOnlyBitmapStopsTheRunWhenItCannotBeDeleted) {
  MemoryHost host;
  host.tail = " PIC";
  host.addFile(kBitmap, "", true);
  RunOutcome outcome = runProgram(host);
  EXPECT_EQ(outcome.status, 255);
  EXPECT_NE(outcome.output.find("Path/File access error"), Bytes::npos) << outcome.output;
  EXPECT_TRUE(host.hasFile(kBitmap));
}

// --- The three header tests ---

struct HeaderCase {
  const char* name;
  int width;
  BmpOptions options;
  bool accepted;
};

class BmpHeaderTest : public testing::TestWithParam<HeaderCase> {};

TEST_P(BmpHeaderTest, AcceptsPaletteDepthsOfAnyWidthAndBM) {
  const HeaderCase& c = GetParam();
  Bytes bitmap = bmpBytes(randomImage(c.width, 2, 7), c.options);
  Probe probe(bitmap);
  EXPECT_EQ(probe.geometry.has_value(), c.accepted);
  // A skipped bitmap is closed again and left as it was; an accepted one stays open for reading.
  EXPECT_EQ(probe.host.openHandles(), c.accepted ? 1u : 0u);
  EXPECT_EQ(probe.slots.isOpen(kProbeSlot), c.accepted);
  ASSERT_TRUE(probe.host.hasFile(kBitmap));
  EXPECT_EQ(probe.host.fileData(kBitmap), bitmap);
}

BmpOptions bits(int16_t bitsPerPixel) {
  BmpOptions o;
  o.bitsPerPixel = bitsPerPixel;
  return o;
}

// True-colour rows of the picture's own 16 colours.
BmpOptions trueColour(int16_t bitsPerPixel) {
  BmpOptions o = bits(bitsPerPixel);
  o.trueColourRows = true;
  return o;
}

BmpOptions signature(const char* text) {
  BmpOptions o;
  o.signature = text;
  return o;
}

INSTANTIATE_TEST_SUITE_P(
    BmpHeader, BmpHeaderTest,
    testing::Values(HeaderCase{"width8", 8, {}, true}, HeaderCase{"width16", 16, {}, true},
                    HeaderCase{"width640", 640, {}, true}, HeaderCase{"width4", 4, {}, true},
                    HeaderCase{"width12", 12, {}, true}, HeaderCase{"width642", 642, {}, true},
                    HeaderCase{"width1", 1, {}, true}, HeaderCase{"width7", 7, {}, true},
                    HeaderCase{"bits1", 16, bits(1), true}, HeaderCase{"bits2", 16, bits(2), true},
                    HeaderCase{"bits8", 16, bits(8), true},
                    HeaderCase{"bits8Width5", 5, bits(8), true},
                    HeaderCase{"bits3", 16, bits(3), false},
                    HeaderCase{"bits0", 16, bits(0), false},
                    HeaderCase{"bits16", 16, trueColour(16), true},
                    HeaderCase{"bits24", 16, trueColour(24), true},
                    HeaderCase{"bits32", 16, trueColour(32), true},
                    HeaderCase{"bitsMinus4", 16, bits(-4), false},
                    HeaderCase{"lowerCaseSignature", 16, signature("bm"), false},
                    HeaderCase{"swappedSignature", 16, signature("MB"), false}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Geometry that cannot be an image ---

// Runs the program on C:\PIC.BMP and checks that the image was skipped before anything of the
// conversion was touched: opening a work file or the output file would stop this run, and the
// old PIC.MAG stays as it was.
void expectSkippedBeforeAnyWorkOrOutputFile(const Bytes& bitmap) {
  FaultyHost host;
  host.tail = " PIC";
  host.env = {"TMP=C:\\TMP"};
  host.addDirectory("C:\\TMP");
  host.addFile(kBitmap, bitmap);
  host.addFile(kOutput, "an older MAG file");
  for (const char* name : {"C:\\TMP\\VELDRIX.FLG", "C:\\TMP\\VELDRIX.PIC", "C:\\TMP\\VELDRIX.FLA",
                           "C:\\TMP\\VELDRIX.FLB", kOutput}) {
    host.faults.push_back({FaultyHost::Op::Open, name, DosStatus::failure(dos::kPathNotFound)});
    host.faults.push_back({FaultyHost::Op::Create, name, DosStatus::failure(dos::kPathNotFound)});
  }

  RunOutcome outcome = runProgram(host);
  EXPECT_EQ(outcome.status, 0);
  EXPECT_EQ(outcome.output, "bmp-name:PIC\r\n");
  EXPECT_EQ(host.fileData(kOutput), "an older MAG file");
  EXPECT_EQ(host.fileData(kBitmap), bitmap);
  EXPECT_TRUE(filesIn(host, "C:\\TMP").empty());
  EXPECT_EQ(host.files.size(), 2u);
  EXPECT_TRUE(host.lockedDirectory.empty());
  EXPECT_EQ(host.openHandles(), 0u);
}

struct GeometryCase {
  const char* name;
  int64_t widthField;
  int64_t heightField;
  int32_t infoHeaderSize = 40;  // 12: the fields are stored in 16 bits, unsigned
};

class BmpGeometrySkipTest : public testing::TestWithParam<GeometryCase> {};

TEST_P(BmpGeometrySkipTest, SkippedSilentlyBeforeAnyWorkOrOutputFile) {
  const GeometryCase& c = GetParam();
  BmpOptions options;
  options.widthField = static_cast<int32_t>(static_cast<uint32_t>(c.widthField));
  options.heightField = static_cast<int32_t>(static_cast<uint32_t>(c.heightField));
  options.infoHeaderSize = c.infoHeaderSize;
  expectSkippedBeforeAnyWorkOrOutputFile(bmpBytes(randomImage(16, 2, 3), options));
}

INSTANTIATE_TEST_SUITE_P(
    BmpGeometry, BmpGeometrySkipTest,
    testing::Values(
        GeometryCase{"widthZero", 0, 2}, GeometryCase{"widthMinus8", -8, 2},
        GeometryCase{"widthMinus32768", -32768, 2}, GeometryCase{"width32768", 32768, 2},
        GeometryCase{"width65544", 65544, 2},  // 8 in its low 16 bits
        GeometryCase{"heightZero", 16, 0}, GeometryCase{"heightMinus32768", 16, -32768},
        GeometryCase{"height32768", 16, 32768},
        GeometryCase{"height65538", 16, 65538},        // 2 in its low 16 bits
        GeometryCase{"heightMinus65534", 16, -65534},  // -(2^16 - 2)
        GeometryCase{"heightMaxInt", 16, 2147483647},
        // The OS/2 1.x header has no negative heights: 65535 is not a top-down 1.
        GeometryCase{"os2Height65535", 16, 65535, 12},
        GeometryCase{"os2Height32768", 16, 32768, 12}, GeometryCase{"os2HeightZero", 16, 0, 12},
        GeometryCase{"os2Width65528", 65528, 2, 12},  // -8 as a signed value
        GeometryCase{"os2Width32768", 32768, 2, 12}, GeometryCase{"os2WidthZero", 0, 2, 12}),
    [](const auto& info) { return std::string(info.param.name); });

struct AcceptedGeometryCase {
  const char* name;
  int32_t widthField;
  int32_t heightField;
  int16_t width;
  int16_t height;
  bool topDown;
  int32_t infoHeaderSize = 40;
};

class BmpGeometryAcceptTest : public testing::TestWithParam<AcceptedGeometryCase> {};

TEST_P(BmpGeometryAcceptTest, KeepsTheLimitsOfSixteenBits) {
  const AcceptedGeometryCase& c = GetParam();
  BmpOptions options;
  options.widthField = c.widthField;
  options.heightField = c.heightField;
  options.infoHeaderSize = c.infoHeaderSize;
  Probe probe(bmpBytes(flatImage(8, 1, 0), options));
  ASSERT_TRUE(probe.geometry);
  EXPECT_EQ(probe.geometry->width, c.width);
  EXPECT_EQ(probe.geometry->height, c.height);
  EXPECT_EQ(probe.geometry->topDown, c.topDown);
  EXPECT_EQ(probe.geometry->unitsPerRow, c.width / 4);
  EXPECT_EQ(probe.geometry->flagBytesPerRow, c.width / 8);
  EXPECT_EQ(probe.geometry->colourCount, 16);
  EXPECT_EQ(probe.geometry->dataPosition, c.infoHeaderSize == 12 ? 75 : 119);
}

INSTANTIATE_TEST_SUITE_P(
    BmpGeometry, BmpGeometryAcceptTest,
    testing::Values(AcceptedGeometryCase{"widest", 32760, 1, 32760, 1, false},
                    AcceptedGeometryCase{"tallest", 8, 32767, 8, 32767, false},
                    AcceptedGeometryCase{"tallestTopDown", 8, -32767, 8, 32767, true},
                    AcceptedGeometryCase{"oneRowTopDown", 8, -1, 8, 1, true},
                    AcceptedGeometryCase{"os2Widest", 32760, 1, 32760, 1, false, 12},
                    AcceptedGeometryCase{"os2Tallest", 8, 32767, 8, 32767, false, 12}),
    [](const auto& info) { return std::string(info.param.name); });

// --- What an accepted bitmap yields ---

TEST(BmpRows, HeaderOnlyFileHasZeroPaletteAndZeroRows) {
  Bytes header = bmpBytes(randomImage(16, 3, 5)).substr(0, 54);
  Probe probe(header);
  ASSERT_TRUE(probe.geometry);
  EXPECT_EQ(probe.geometry->palette, (std::array<unsigned char, 4 * 256>{}));
  for (int16_t y = 1; y <= 3; ++y) {
    char row[8];
    std::fill(std::begin(row), std::end(row), '\x55');
    probe.slots.readAt(kProbeSlot, rowPosition(*probe.geometry, y), row);
    EXPECT_EQ(Bytes(row, 8), Bytes(8, '\0')) << "row " << y;
  }

  MemoryHost host;
  host.addFile(kBitmap, header);
  DecodedMag mag = convertAndDecode(host);
  ASSERT_TRUE(mag.ok) << mag.error;
  EXPECT_EQ(mag.pixels, std::vector<uint8_t>(16 * 3, 0));
  EXPECT_EQ(mag.palette, (std::array<uint8_t, 48>{}));
}

TEST(BmpRows, RowPositionsBottomUpAndTopDown) {
  // 16 pixels a row are 8 bytes; the data starts at position 119.
  struct Case {
    bool topDown;
    int16_t y;
    int32_t position;
  };
  for (Case c : {Case{false, 1, 151}, Case{false, 2, 143}, Case{false, 5, 119}, Case{true, 1, 119},
                 Case{true, 2, 127}, Case{true, 5, 151}}) {
    BmpOptions options;
    options.topDown = c.topDown;
    Probe probe(bmpBytes(randomImage(16, 5, 1), options));
    ASSERT_TRUE(probe.geometry);
    EXPECT_EQ(probe.geometry->height, 5);
    EXPECT_EQ(rowPosition(*probe.geometry, c.y), c.position)
        << (c.topDown ? "top-down" : "bottom-up") << " row " << c.y;
  }
}

// Pixel data near the end of a file of almost 2 GiB: rows that would lie beyond the last 32-bit
// position are read at that position (past the end of the file) instead of at a wrapped one.
TEST(BmpRows, RowPositionsStopAtTheLastPosition) {
  ImageGeometry geometry;
  geometry.width = 32760;
  geometry.height = 32767;
  geometry.dataPosition = 2000000000;
  EXPECT_EQ(rowPosition(geometry, 32767), 2000000000);
  EXPECT_EQ(rowPosition(geometry, 32767 - 9000), 2000000000 + 9000 * 16380);
  EXPECT_EQ(rowPosition(geometry, 1), std::numeric_limits<int32_t>::max());
  geometry.topDown = true;
  EXPECT_EQ(rowPosition(geometry, 32767), std::numeric_limits<int32_t>::max());
}

TEST(BmpRows, TopDownRowsAreReadTopRowFirst) {
  TestImage image = randomImage(24, 5, 9);
  BmpOptions options;
  options.topDown = true;
  Probe probe(bmpBytes(image, options));
  ASSERT_TRUE(probe.geometry);
  for (int16_t y = 1; y <= 5; ++y) {
    char row[12];
    probe.slots.readAt(kProbeSlot, rowPosition(*probe.geometry, y), row);
    for (int b = 0; b < 12; ++b) {
      uint8_t expected =
          static_cast<uint8_t>(image.at(2 * b, y - 1) << 4 | image.at(2 * b + 1, y - 1));
      EXPECT_EQ(static_cast<uint8_t>(row[b]), expected) << "row " << y << " byte " << b;
    }
  }
}

// A bitmap cut short: its missing bytes (the top rows, as the rows are stored bottom row first,
// or the end of the palette) read as zero, in every layout.
TEST(BmpRows, TruncatedBitmapReadsMissingBytesAsZero) {
  const int width = 16, height = 6, rowBytes = width / 2;
  TestImage image = randomImage(width, height, 11);
  struct Layout {
    int32_t infoHeaderSize;
    size_t paletteOffset;
    size_t entryBytes;
  };
  for (Layout l : {Layout{40, 54, 4}, Layout{12, 26, 3}, Layout{124, 138, 4}}) {
    BmpOptions options;
    options.infoHeaderSize = l.infoHeaderSize;
    Bytes full = bmpBytes(image, options);
    const size_t rows = l.paletteOffset + 16 * l.entryBytes;
    // (Files shorter than 54 bytes are skipped, so the shortest cut lies at 54 or beyond.)
    for (size_t length :
         {std::max<size_t>(54, l.paletteOffset + 2 * l.entryBytes + 1), l.paletteOffset + 40, rows,
          rows + 2 * rowBytes, rows + 2 * rowBytes + 3}) {
      SCOPED_TRACE("header " + std::to_string(l.infoHeaderSize) + ", length " +
                   std::to_string(length));
      TestImage expected = image;
      for (size_t i = 0; i < 16; ++i) {
        for (size_t c = 0; c < 3; ++c) {
          if (l.paletteOffset + i * l.entryBytes + c >= length) expected.palette[4 * i + c] = 0;
        }
      }
      for (int stored = 0; stored < height * rowBytes; ++stored) {
        if (rows + static_cast<size_t>(stored) < length) continue;
        int y = height - 1 - stored / rowBytes, x = 2 * (stored % rowBytes);
        expected.pixels[static_cast<size_t>(y) * width + x] = 0;
        expected.pixels[static_cast<size_t>(y) * width + x + 1] = 0;
      }
      MemoryHost host;
      host.addFile(kBitmap, full.substr(0, length));
      DecodedMag mag = convertAndDecode(host);
      ASSERT_TRUE(mag.ok) << mag.error;
      EXPECT_EQ(mag.pixels, expected.pixels);
      for (int i = 0; i < 16; ++i) {
        const mag::Rgb colour = mag::paletteColour(mag.palette.data(), i);
        EXPECT_EQ(colour.blue, expected.palette[4 * i]) << "entry " << i;
        EXPECT_EQ(colour.green, expected.palette[4 * i + 1]) << "entry " << i;
        EXPECT_EQ(colour.red, expected.palette[4 * i + 2]) << "entry " << i;
      }
    }
  }
}

// An info-header size that names no known layout is read at the fixed offsets of the 40-byte
// header (palette at 54, rows at 118), its other fields not consulted.
TEST(BmpRows, UnknownHeaderSizeIsReadAtTheFixedOffsets) {
  TestImage image = randomImage(16, 4, 13);
  for (uint32_t size : {0u, 11u, 13u, 15u, 65u, 107u, 109u, 123u, 125u, 200u, 0xFFFFFFFFu}) {
    SCOPED_TRACE("header size " + std::to_string(size));
    Bytes bitmap = bmpBytes(image);
    bitmap = withField(bitmap, 10, 1024, 4);  // pixel data offset
    bitmap = withField(bitmap, 14, size, 4);  // info header size
    bitmap = withField(bitmap, 30, 2, 4);     // compression
    bitmap = withField(bitmap, 46, 3, 4);     // colours used
    bitmap += Bytes(2000, '\x11');
    Probe probe(bitmap);
    ASSERT_TRUE(probe.geometry);
    EXPECT_EQ(probe.geometry->dataPosition, 119);
    EXPECT_TRUE(
        std::equal(image.palette.begin(), image.palette.end(), probe.geometry->palette.begin()));
    MemoryHost host;
    host.addFile(kBitmap, bitmap);
    DecodedMag mag = convertAndDecode(host);
    ASSERT_TRUE(mag.ok) << mag.error;
    EXPECT_EQ(mag.pixels, image.pixels);
  }
}

TEST(BmpRows, ReadOnlyBitmapConverts) {
  TestImage image = pictureImage(64, 20, 2);
  Bytes bitmap = bmpBytes(image);
  MemoryHost host;
  host.addFile(kBitmap, bitmap, true);
  DecodedMag mag = convertAndDecode(host);
  ASSERT_TRUE(mag.ok) << mag.error;
  EXPECT_EQ(mag.pixels, image.pixels);
  EXPECT_EQ(host.fileData(kBitmap), bitmap);
}

TEST(BmpRows, FileSizeFieldIsReportedUnchanged) {
  struct Case {
    int32_t field;
    const char* closing;  // how the closing line shows it
  };
  for (Case c : {Case{12345, "  end ( 12345 \x81\xA8"}, Case{-5, "  end (-5 \x81\xA8"},
                 Case{2147483647, "  end ( 2147483647 \x81\xA8"}, Case{1, "  end ( 1 \x81\xA8"}}) {
    BmpOptions options;
    options.fileSizeField = c.field;
    Bytes bitmap = bmpBytes(flatImage(16, 2, 4), options);
    Probe probe(bitmap);
    ASSERT_TRUE(probe.geometry);
    EXPECT_EQ(probe.geometry->fileSizeField, c.field);

    MemoryHost host;
    host.tail = " PIC";
    host.addFile(kBitmap, bitmap);
    RunOutcome outcome = runProgram(host);
    EXPECT_EQ(outcome.status, 0);
    EXPECT_NE(outcome.output.find(c.closing), Bytes::npos) << outcome.output;
  }
}

// --- Layouts that the info header describes ---

BmpOptions layout(int32_t infoHeaderSize, int paletteEntries = 16, int gap = 0) {
  BmpOptions o;
  o.infoHeaderSize = infoHeaderSize;
  o.paletteEntries = paletteEntries;
  o.gapBeforePixels = gap;
  return o;
}

BmpOptions topDown(BmpOptions o) {
  o.topDown = true;
  return o;
}

BmpOptions coloursUsed(int32_t field) {
  BmpOptions o;
  o.coloursUsedField = field;
  return o;
}

struct LayoutCase {
  const char* name;
  BmpOptions options;
  int32_t dataPosition;  // 1-based
  int entries;           // palette entries taken from the file
};

class BmpLayoutTest : public testing::TestWithParam<LayoutCase> {};

TEST_P(BmpLayoutTest, FindsThePaletteAndTheRows) {
  const LayoutCase& c = GetParam();
  const int width = 24, height = 5, rowBytes = width / 2;
  TestImage image = randomImage(width, height, 21);
  Probe probe(bmpBytes(image, c.options));
  ASSERT_TRUE(probe.geometry);
  EXPECT_EQ(probe.geometry->dataPosition, c.dataPosition);
  EXPECT_EQ(probe.geometry->topDown, c.options.topDown);
  EXPECT_EQ(probe.geometry->height, height);
  // The entries the file holds, without a reserved byte in 3-byte entries; the others black.
  std::array<unsigned char, 4 * 256> palette{};
  for (int i = 0; i < c.entries * 4; ++i) {
    palette[i] = i % 4 == 3 && c.options.infoHeaderSize == 12 ? 0 : image.palette[i];
  }
  EXPECT_EQ(probe.geometry->palette, palette);
  for (int16_t y = 1; y <= height; ++y) {
    char row[rowBytes];
    probe.slots.readAt(kProbeSlot, rowPosition(*probe.geometry, y), row);
    for (int b = 0; b < rowBytes; ++b) {
      uint8_t expected =
          static_cast<uint8_t>(image.at(2 * b, y - 1) << 4 | image.at(2 * b + 1, y - 1));
      ASSERT_EQ(static_cast<uint8_t>(row[b]), expected) << "row " << y << " byte " << b;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(BmpLayout, BmpLayoutTest,
                         testing::Values(
                             // The palette follows the info header, the rows follow the palette.
                             LayoutCase{"os2Header12", layout(12), 26 + 48 + 1, 16},
                             LayoutCase{"header16", layout(16), 30 + 64 + 1, 16},
                             LayoutCase{"header40", layout(40), 54 + 64 + 1, 16},
                             LayoutCase{"header52", layout(52), 66 + 64 + 1, 16},
                             LayoutCase{"header56", layout(56), 70 + 64 + 1, 16},
                             LayoutCase{"header64", layout(64), 78 + 64 + 1, 16},
                             LayoutCase{"header108", layout(108), 122 + 64 + 1, 16},
                             LayoutCase{"header124", layout(124), 138 + 64 + 1, 16},
                             LayoutCase{"topDownHeader124", topDown(layout(124)), 138 + 64 + 1, 16},
                             // Colours used 1 to 16 entries; any other value 16.
                             LayoutCase{"palette5", layout(40, 5), 54 + 20 + 1, 5},
                             LayoutCase{"palette5Header124", layout(124, 5), 138 + 20 + 1, 5},
                             LayoutCase{"palette1", layout(40, 1), 54 + 4 + 1, 1},
                             LayoutCase{"palette15Header64", layout(64, 15), 78 + 60 + 1, 15},
                             LayoutCase{"coloursUsed16", coloursUsed(16), 119, 16},
                             LayoutCase{"coloursUsed17", coloursUsed(17), 119, 16},
                             LayoutCase{"coloursUsedNegative", coloursUsed(-5), 119, 16},
                             // The rows start where the pixel-data offset says.
                             LayoutCase{"gap", layout(40, 16, 10), 118 + 10 + 1, 16},
                             LayoutCase{"gapHeader12", layout(12, 16, 6), 74 + 6 + 1, 16},
                             LayoutCase{"gapPalette5Header124", topDown(layout(124, 5, 300)),
                                        158 + 300 + 1, 5}),
                         [](const auto& info) { return std::string(info.param.name); });

struct PixelOffsetCase {
  const char* name;
  int64_t field;         // the pixel-data offset field; -1 for the file's length
  int32_t dataPosition;  // 1-based
};

class BmpPixelOffsetTest : public testing::TestWithParam<PixelOffsetCase> {};

// A bitmap with a gap of 12 bytes: the palette ends at 118, the rows start at 130. An offset
// that lies inside the palette or past the end of the file is not taken.
TEST_P(BmpPixelOffsetTest, TakenOnlyFromTheEndOfThePaletteToTheEndOfTheFile) {
  const PixelOffsetCase& c = GetParam();
  Bytes bitmap = bmpBytes(randomImage(16, 3, 4), layout(40, 16, 12));
  ASSERT_EQ(bitmap.size(), 130u + 3 * 8);
  int64_t field = c.field == -1 ? static_cast<int64_t>(bitmap.size()) : c.field;
  Probe probe(withField(bitmap, 10, static_cast<uint32_t>(field), 4));
  ASSERT_TRUE(probe.geometry);
  EXPECT_EQ(probe.geometry->dataPosition, c.dataPosition);
}

INSTANTIATE_TEST_SUITE_P(BmpLayout, BmpPixelOffsetTest,
                         testing::Values(PixelOffsetCase{"atTheRows", 130, 131},
                                         PixelOffsetCase{"atTheEndOfThePalette", 118, 119},
                                         PixelOffsetCase{"atTheLastByte", 153, 154},
                                         PixelOffsetCase{"insideThePalette", 117, 119},
                                         PixelOffsetCase{"insideTheHeader", 14, 119},
                                         PixelOffsetCase{"zero", 0, 119},
                                         PixelOffsetCase{"atTheEndOfTheFile", -1, 119},
                                         PixelOffsetCase{"pastTheEndOfTheFile", 100000, 119},
                                         PixelOffsetCase{"largestSigned", 0x7FFFFFFF, 119},
                                         PixelOffsetCase{"highBitSet", 0x80000000, 119},
                                         PixelOffsetCase{"allBitsSet", 0xFFFFFFFF, 119}),
                         [](const auto& info) { return std::string(info.param.name); });

struct FieldCase {
  const char* name;
  int32_t infoHeaderSize;
  size_t offset;  // where the 32-bit value is written over the built bitmap
  uint32_t value;
  int32_t dataPosition;  // 0: skipped
};

class BmpFieldTest : public testing::TestWithParam<FieldCase> {};

// Compression and colours used count only where the info header holds them wholly; RLE4 in 4
// bits converts (whatever its data), any other compression is skipped, the bitmap closed and
// left as it was. (The pixel-data offset is 0 here, so that the rows follow the palette and show
// its length.)
TEST_P(BmpFieldTest, CompressionAndColoursUsedOnlyWithinTheHeader) {
  const FieldCase& c = GetParam();
  BmpOptions options;
  options.infoHeaderSize = c.infoHeaderSize;
  options.pixelOffsetField = 0;
  Bytes bitmap = withField(bmpBytes(randomImage(16, 2, 8), options), c.offset, c.value, 4);
  Probe probe(bitmap);
  EXPECT_EQ(probe.geometry.has_value(), c.dataPosition != 0);
  if (probe.geometry) {
    EXPECT_EQ(probe.geometry->dataPosition, c.dataPosition);
  }
  EXPECT_EQ(probe.host.openHandles(), c.dataPosition != 0 ? 1u : 0u);
  EXPECT_EQ(probe.host.fileData(kBitmap), bitmap);
}

INSTANTIATE_TEST_SUITE_P(
    BmpLayout, BmpFieldTest,
    testing::Values(
        FieldCase{"rle8", 40, 30, 1, 0}, FieldCase{"rle4", 40, 30, 2, 119},
        FieldCase{"bitfields", 40, 30, 3, 0}, FieldCase{"jpeg", 40, 30, 4, 0},
        FieldCase{"png", 40, 30, 5, 0}, FieldCase{"compressionHighBit", 40, 30, 0x80000000, 0},
        FieldCase{"rle8Header20", 20, 30, 1, 0}, FieldCase{"rle4Header20", 20, 30, 2, 34 + 64 + 1},
        FieldCase{"rle4Header64", 64, 30, 2, 78 + 64 + 1},
        FieldCase{"rle4Header124", 124, 30, 2, 138 + 64 + 1},
        // Bytes at 30 and 46 that belong to the palette, or lie partly past the
        // header, are no field.
        FieldCase{"os2PaletteAt30", 12, 30, 2, 75}, FieldCase{"os2PaletteAt46", 12, 46, 5, 75},
        FieldCase{"header16PaletteAt30", 16, 30, 2, 95},
        FieldCase{"header16PaletteAt46", 16, 46, 5, 95},
        FieldCase{"header19CompressionCut", 19, 30, 2, 33 + 64 + 1},
        FieldCase{"header35ColoursUsedCut", 35, 46, 5, 49 + 64 + 1},
        FieldCase{"header36ColoursUsed", 36, 46, 5, 50 + 20 + 1}),
    [](const auto& info) { return std::string(info.param.name); });

struct SkippedFormCase {
  const char* name;
  BmpOptions options;
  TestImage image = pictureImage(64, 8, 1);
};

class BmpSkippedFormTest : public testing::TestWithParam<SkippedFormCase> {};

// Bitmaps of more than 16 colours, or stored in forms that are not read, are skipped
// before any work file exists, in every header that has a compression field.
TEST_P(BmpSkippedFormTest, SkippedBeforeAnyWorkOrOutputFile) {
  for (int32_t infoHeaderSize : {40, 124}) {
    SCOPED_TRACE("header " + std::to_string(infoHeaderSize));
    BmpOptions options = GetParam().options;
    options.infoHeaderSize = infoHeaderSize;
    expectSkippedBeforeAnyWorkOrOutputFile(bmpBytes(GetParam().image, options));
  }
}

BmpOptions form(int16_t bitsPerPixel, uint32_t compression, bool topDown = false) {
  BmpOptions o;
  o.bitsPerPixel = bitsPerPixel;
  o.compression = compression;
  o.topDown = topDown;
  return o;
}

// Bit fields whose red and green masks share bits.
BmpOptions overlappingMasks() {
  BmpOptions o = form(16, 3);
  o.trueColourRows = true;
  o.masks = std::array<uint32_t, 4>{0x7C00, 0x0FE0, 0x001F, 0};
  return o;
}

// A picture of all 16 colours with one pixel of index 16: 17 colours.
TestImage withIndex16(int x, int y) {
  TestImage image = cycleImage(64, 8, 16);
  image.pixels[static_cast<size_t>(y) * image.width + x] = 16;
  return image;
}

INSTANTIATE_TEST_SUITE_P(
    BmpSkip, BmpSkippedFormTest,
    testing::Values(SkippedFormCase{"rle8In4Bits", form(4, 1)},
                    SkippedFormCase{"rle4In8Bits", form(8, 2)},
                    SkippedFormCase{"rle4In1Bit", form(1, 2)},
                    SkippedFormCase{"rle4TopDown", form(4, 2, true)},
                    SkippedFormCase{"rle8TopDown", form(8, 1, true)},
                    SkippedFormCase{"overlappingBitFields", overlappingMasks()},
                    SkippedFormCase{"jpeg", form(4, 4)}, SkippedFormCase{"png", form(4, 5)}),
    [](const auto& info) { return std::string(info.param.name); });

class BmpReducedFormTest : public testing::TestWithParam<SkippedFormCase> {};

// Bitmaps of more than 16 colours are reduced to 16, in every header that has a compression
// field: the reader marks them, and the MAG file shows at most 16 colours.
TEST_P(BmpReducedFormTest, ReducedToSixteenColours) {
  for (int32_t infoHeaderSize : {40, 124}) {
    SCOPED_TRACE("header " + std::to_string(infoHeaderSize));
    BmpOptions options = GetParam().options;
    options.infoHeaderSize = infoHeaderSize;
    const Bytes bitmap = bmpBytes(GetParam().image, options);
    Probe probe(bitmap);
    ASSERT_TRUE(probe.geometry.has_value());
    EXPECT_TRUE(probe.geometry->reduced);
    EXPECT_GT(probe.geometry->pictureColours, 16);
    MemoryHost host;
    host.tail = " PIC";
    host.addFile(kBitmap, bitmap);
    RunOutcome outcome = runProgram(host);
    EXPECT_EQ(outcome.status, 0);
    EXPECT_NE(outcome.output.find("  reduce colours ("), Bytes::npos) << outcome.output;
    ASSERT_TRUE(host.hasFile(kOutput));
    const DecodedMag mag = decodeMag(host.fileData(kOutput));
    ASSERT_TRUE(mag.ok) << mag.error;
    EXPECT_EQ(mag.width, GetParam().image.width);
    EXPECT_EQ(mag.height, GetParam().image.height);
    EXPECT_EQ(filesIn(host, "C:\\").size(), 2u);  // the bitmap and the MAG file
  }
}

INSTANTIATE_TEST_SUITE_P(
    BmpReduced, BmpReducedFormTest,
    testing::Values(SkippedFormCase{"bits16", form(16, 0)}, SkippedFormCase{"bits24", form(24, 0)},
                    SkippedFormCase{"bits32", form(32, 0)},
                    SkippedFormCase{"index16FirstPixel", form(8, 0), withIndex16(0, 7)},
                    SkippedFormCase{"index16LastPixel", form(8, 0), withIndex16(63, 0)},
                    SkippedFormCase{"index16Rle8", form(8, 1), withIndex16(30, 3)},
                    SkippedFormCase{"index16TopDown", form(8, 0, true), withIndex16(5, 0)}),
    [](const auto& info) { return std::string(info.param.name); });

struct LengthCase {
  const char* name;
  int32_t infoHeaderSize;
  size_t length;
  bool accepted;
};

class BmpLengthTest : public testing::TestWithParam<LengthCase> {};

// Whatever the layout, a file shorter than 54 bytes is skipped and left in place, as a short
// file of the ordinary layout is; from 54 bytes on the palette and the rows may be missing, and
// such a file converts like the 54-byte file of the ordinary layout: a black palette (for the
// layouts whose palette starts at 54 or later) and rows of zero bytes.
TEST_P(BmpLengthTest, FilesShorterThan54BytesAreSkipped) {
  const LengthCase& c = GetParam();
  BmpOptions options;
  options.infoHeaderSize = c.infoHeaderSize;
  TestImage image = randomImage(16, 3, 5);
  Bytes bitmap = bmpBytes(image, options).substr(0, c.length);
  Probe probe(bitmap);
  ASSERT_EQ(probe.geometry.has_value(), c.accepted);
  EXPECT_EQ(probe.host.openHandles(), c.accepted ? 1u : 0u);
  ASSERT_TRUE(probe.host.hasFile(kBitmap));
  EXPECT_EQ(probe.host.fileData(kBitmap), bitmap);
  if (!c.accepted) return;

  MemoryHost host, ordinary;
  host.addFile(kBitmap, bitmap);
  DecodedMag mag = convertAndDecode(host);
  ASSERT_TRUE(mag.ok) << mag.error;
  EXPECT_EQ(mag.pixels, std::vector<uint8_t>(16 * 3, 0));  // every row lies past the end
  if (c.infoHeaderSize < 40) return;  // part of the palette lies within the 54 bytes
  EXPECT_EQ(probe.geometry->palette, (std::array<unsigned char, 4 * 256>{}));
  ordinary.addFile(kBitmap, bmpBytes(image).substr(0, 54));
  convertAndDecode(ordinary);
  ASSERT_TRUE(host.hasFile(kOutput));
  EXPECT_TRUE(host.fileData(kOutput) == ordinary.fileData(kOutput));
}

INSTANTIATE_TEST_SUITE_P(
    BmpLayout, BmpLengthTest,
    testing::Values(
        LengthCase{"headerSizeCut", 40, 17, false}, LengthCase{"os2Length26", 12, 26, false},
        LengthCase{"os2Length53", 12, 53, false}, LengthCase{"os2Length54", 12, 54, true},
        LengthCase{"header16Length30", 16, 30, false},
        LengthCase{"header16Length53", 16, 53, false}, LengthCase{"header16Length54", 16, 54, true},
        LengthCase{"header24Length38", 24, 38, false}, LengthCase{"header24Length54", 24, 54, true},
        LengthCase{"header40Length53", 40, 53, false}, LengthCase{"header40Length54", 40, 54, true},
        LengthCase{"header64Length53", 64, 53, false}, LengthCase{"header64Length54", 64, 54, true},
        LengthCase{"header124Length53", 124, 53, false},
        LengthCase{"header124Length54", 124, 54, true},
        LengthCase{"unknownHeaderLength53", 200, 53, false},
        LengthCase{"unknownHeaderLength54", 200, 54, true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace veldrix
