// The bitmap reader: which files it skips and what it leaves behind, the geometry it accepts,
// and where it finds the rows.
#include "bmp/bmp_source.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/fake_run.h"
#include "tests/mag_decoder.h"
#include "tools/bitmap_builder.h"

namespace veldrix {
namespace {

constexpr const char* kBitmap = "C:\\PIC.BMP";
constexpr const char* kOutput = "C:\\PIC.MAG";

// Probes and opens C:\PIC.BMP as the driver does for the image name PIC.
struct Probe {
  FakeHost host;
  FileSlots slots{host};
  std::optional<ImageGeometry> geometry;

  explicit Probe(std::optional<Bytes> bitmap, bool readOnly = false) {
    if (bitmap) host.addFile(kBitmap, *bitmap, readOnly);
    geometry = openBitmap(slots, "PIC");
  }
};

// The bitmap bytes with a 16-bit or 32-bit field overwritten.
Bytes withField(Bytes bytes, size_t offset, uint32_t value, int size) {
  for (int i = 0; i < size; ++i) bytes[offset + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
  return bytes;
}

// Converts C:\PIC.BMP in command-line mode and decodes the MAG file it makes.
DecodedMag convertAndDecode(FakeHost& host) {
  host.tail = " PIC";
  RunOutcome outcome = runProgram(host);
  EXPECT_EQ(outcome.status, 0) << outcome.output;
  if (!host.hasFile(kOutput)) return {};
  return decodeMag(host.fileData(kOutput));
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
  FakeHost host;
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

TEST_P(BmpHeaderTest, AcceptsOnlyMultiplesOfEightSixteenColoursAndBM) {
  const HeaderCase& c = GetParam();
  Bytes bitmap = bmpBytes(randomImage(c.width, 2, 7), c.options);
  Probe probe(bitmap);
  EXPECT_EQ(probe.geometry.has_value(), c.accepted);
  // A skipped bitmap is closed again and left as it was; an accepted one stays open for reading.
  EXPECT_EQ(probe.host.openHandles(), c.accepted ? 1u : 0u);
  EXPECT_EQ(probe.slots.isOpen(1), c.accepted);
  ASSERT_TRUE(probe.host.hasFile(kBitmap));
  EXPECT_EQ(probe.host.fileData(kBitmap), bitmap);
}

BmpOptions bits(int16_t bitsPerPixel) {
  BmpOptions o;
  o.bitsPerPixel = bitsPerPixel;
  return o;
}

BmpOptions signature(const char* text) {
  BmpOptions o;
  o.signature = text;
  return o;
}

INSTANTIATE_TEST_SUITE_P(
    BmpHeader, BmpHeaderTest,
    testing::Values(
        HeaderCase{"width8", 8, {}, true}, HeaderCase{"width16", 16, {}, true},
        HeaderCase{"width640", 640, {}, true}, HeaderCase{"width4", 4, {}, false},
        HeaderCase{"width12", 12, {}, false}, HeaderCase{"width642", 642, {}, false},
        HeaderCase{"bits1", 16, bits(1), false}, HeaderCase{"bits8", 16, bits(8), false},
        HeaderCase{"bits16", 16, bits(16), false}, HeaderCase{"bits24", 16, bits(24), false},
        HeaderCase{"bits32", 16, bits(32), false}, HeaderCase{"bitsMinus4", 16, bits(-4), false},
        HeaderCase{"lowerCaseSignature", 16, signature("bm"), false},
        HeaderCase{"swappedSignature", 16, signature("MB"), false}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Geometry that cannot be an image ---

struct GeometryCase {
  const char* name;
  int64_t widthField;
  int64_t heightField;
};

class BmpGeometrySkipTest : public testing::TestWithParam<GeometryCase> {};

// The image is skipped before anything of the conversion is touched: opening a work file or the
// output file would stop this run, and the old PIC.MAG stays as it was.
TEST_P(BmpGeometrySkipTest, SkippedSilentlyBeforeAnyWorkOrOutputFile) {
  const GeometryCase& c = GetParam();
  FakeHost host;
  host.tail = " PIC";
  host.env = {"TMP=C:\\TMP"};
  host.addDirectory("C:\\TMP");
  BmpOptions options;
  options.widthField = static_cast<int32_t>(static_cast<uint32_t>(c.widthField));
  options.heightField = static_cast<int32_t>(static_cast<uint32_t>(c.heightField));
  Bytes bitmap = bmpBytes(randomImage(16, 2, 3), options);
  host.addFile(kBitmap, bitmap);
  host.addFile(kOutput, "an older MAG file");
  for (const char* name : {"C:\\TMP\\VELDRIX.FLG", "C:\\TMP\\VELDRIX.PIC", "C:\\TMP\\VELDRIX.FLA",
                           "C:\\TMP\\VELDRIX.FLB", kOutput}) {
    host.faults.push_back({FakeHost::Op::Open, name, DosStatus::failure(dos::kPathNotFound)});
    host.faults.push_back({FakeHost::Op::Create, name, DosStatus::failure(dos::kPathNotFound)});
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

INSTANTIATE_TEST_SUITE_P(
    BmpGeometry, BmpGeometrySkipTest,
    testing::Values(GeometryCase{"widthZero", 0, 2}, GeometryCase{"widthMinus8", -8, 2},
                    GeometryCase{"widthMinus32768", -32768, 2},
                    GeometryCase{"width32768", 32768, 2},
                    GeometryCase{"width65544", 65544, 2},  // 8 in its low 16 bits
                    GeometryCase{"heightZero", 16, 0}, GeometryCase{"heightMinus32768", 16, -32768},
                    GeometryCase{"height32768", 16, 32768},
                    GeometryCase{"height65538", 16, 65538},        // 2 in its low 16 bits
                    GeometryCase{"heightMinus65534", 16, -65534},  // -(2^16 - 2)
                    GeometryCase{"heightMaxInt", 16, 2147483647}),
    [](const auto& info) { return std::string(info.param.name); });

struct AcceptedGeometryCase {
  const char* name;
  int32_t widthField;
  int32_t heightField;
  int16_t width;
  int16_t height;
  bool topDown;
};

class BmpGeometryAcceptTest : public testing::TestWithParam<AcceptedGeometryCase> {};

TEST_P(BmpGeometryAcceptTest, KeepsTheLimitsOfSixteenBits) {
  const AcceptedGeometryCase& c = GetParam();
  BmpOptions options;
  options.widthField = c.widthField;
  options.heightField = c.heightField;
  Probe probe(bmpBytes(flatImage(8, 1, 0), options));
  ASSERT_TRUE(probe.geometry);
  EXPECT_EQ(probe.geometry->width, c.width);
  EXPECT_EQ(probe.geometry->height, c.height);
  EXPECT_EQ(probe.geometry->topDown, c.topDown);
  EXPECT_EQ(probe.geometry->unitsPerRow, c.width / 4);
  EXPECT_EQ(probe.geometry->flagBytesPerRow, c.width / 8);
  EXPECT_EQ(probe.geometry->colourCount, 16);
  EXPECT_EQ(probe.geometry->dataPosition, 119);
}

INSTANTIATE_TEST_SUITE_P(BmpGeometry, BmpGeometryAcceptTest,
                         testing::Values(AcceptedGeometryCase{"widest", 32760, 1, 32760, 1, false},
                                         AcceptedGeometryCase{"tallest", 8, 32767, 8, 32767, false},
                                         AcceptedGeometryCase{"tallestTopDown", 8, -32767, 8, 32767,
                                                              true},
                                         AcceptedGeometryCase{"oneRowTopDown", 8, -1, 8, 1, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- What an accepted bitmap yields ---

TEST(BmpRows, HeaderOnlyFileHasZeroPaletteAndZeroRows) {
  Bytes header = bmpBytes(randomImage(16, 3, 5)).substr(0, 54);
  Probe probe(header);
  ASSERT_TRUE(probe.geometry);
  EXPECT_EQ(probe.geometry->palette, (std::array<unsigned char, 64>{}));
  for (int16_t y = 1; y <= 3; ++y) {
    char row[8];
    std::fill(std::begin(row), std::end(row), '\x55');
    probe.slots.readAt(1, rowPosition(*probe.geometry, y), row);
    EXPECT_EQ(Bytes(row, 8), Bytes(8, '\0')) << "row " << y;
  }

  FakeHost host;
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

TEST(BmpRows, TopDownRowsAreReadTopRowFirst) {
  TestImage image = randomImage(24, 5, 9);
  BmpOptions options;
  options.topDown = true;
  Probe probe(bmpBytes(image, options));
  ASSERT_TRUE(probe.geometry);
  for (int16_t y = 1; y <= 5; ++y) {
    char row[12];
    probe.slots.readAt(1, rowPosition(*probe.geometry, y), row);
    for (int b = 0; b < 12; ++b) {
      uint8_t expected =
          static_cast<uint8_t>(image.at(2 * b, y - 1) << 4 | image.at(2 * b + 1, y - 1));
      EXPECT_EQ(static_cast<uint8_t>(row[b]), expected) << "row " << y << " byte " << b;
    }
  }
}

// A bitmap cut short: its missing bytes (the top rows, as the rows are stored bottom row first,
// or the end of the palette) read as zero.
TEST(BmpRows, TruncatedBitmapReadsMissingBytesAsZero) {
  const int width = 16, height = 6, rowBytes = width / 2;
  TestImage image = randomImage(width, height, 11);
  Bytes full = bmpBytes(image);
  for (size_t length :
       {size_t{80}, size_t{118}, size_t{118 + 2 * rowBytes}, size_t{118 + 2 * rowBytes + 3}}) {
    TestImage expected = image;
    for (int i = 0; i < 64; ++i) {
      if (54 + static_cast<size_t>(i) >= length) expected.palette[i] = 0;
    }
    for (int stored = 0; stored < height * rowBytes; ++stored) {
      if (118 + static_cast<size_t>(stored) < length) continue;
      int y = height - 1 - stored / rowBytes, x = 2 * (stored % rowBytes);
      expected.pixels[static_cast<size_t>(y) * width + x] = 0;
      expected.pixels[static_cast<size_t>(y) * width + x + 1] = 0;
    }
    FakeHost host;
    host.addFile(kBitmap, full.substr(0, length));
    DecodedMag mag = convertAndDecode(host);
    ASSERT_TRUE(mag.ok) << mag.error << " at length " << length;
    EXPECT_EQ(mag.pixels, expected.pixels) << "at length " << length;
    for (int i = 0; i < 16; ++i) {
      EXPECT_EQ(mag.palette[3 * i], expected.palette[4 * i + 1]) << "at length " << length;
      EXPECT_EQ(mag.palette[3 * i + 2], expected.palette[4 * i]) << "at length " << length;
    }
  }
}

// Only the fixed offsets count: a header claiming another layout is read the same way.
TEST(BmpRows, OtherHeaderFieldsAreNotConsulted) {
  TestImage image = randomImage(16, 4, 13);
  Bytes bitmap = bmpBytes(image);
  bitmap = withField(bitmap, 10, 1024, 4);  // pixel data offset
  bitmap = withField(bitmap, 14, 12, 4);    // info header size
  bitmap = withField(bitmap, 30, 2, 4);     // compression
  bitmap = withField(bitmap, 46, 3, 4);     // palette size
  FakeHost host;
  host.addFile(kBitmap, bitmap);
  DecodedMag mag = convertAndDecode(host);
  ASSERT_TRUE(mag.ok) << mag.error;
  EXPECT_EQ(mag.pixels, image.pixels);
}

TEST(BmpRows, ReadOnlyBitmapConverts) {
  TestImage image = pictureImage(64, 20, 2);
  Bytes bitmap = bmpBytes(image);
  FakeHost host;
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

    FakeHost host;
    host.tail = " PIC";
    host.addFile(kBitmap, bitmap);
    RunOutcome outcome = runProgram(host);
    EXPECT_EQ(outcome.status, 0);
    EXPECT_NE(outcome.output.find(c.closing), Bytes::npos) << outcome.output;
  }
}

}  // namespace
}  // namespace veldrix
