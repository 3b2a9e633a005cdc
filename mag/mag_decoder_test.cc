// The MAG reader on hand-built files: 256 colours, edges that are not multiples of 8, the
// 200-line flag, and every kind of file it must refuse. The converter's own 16-colour files are
// covered by the round-trip tests.
#include "mag/mag_decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

#include "tests/fake_run.h"

namespace veldrix {
namespace {

// The parts of a MAG file; `bytes` lays them out with the offsets and sizes they give.
struct MagParts {
  uint8_t mode = 0;
  uint16_t left = 0, top = 0, right = 7, bottom = 0;
  Bytes flagA, flagB, pixels;
  int colours() const { return mode & 0x80 ? 256 : 16; }
};

void put16(Bytes& out, size_t at, uint32_t v) {
  out[at] = static_cast<char>(v & 0xFF);
  out[at + 1] = static_cast<char>(v >> 8 & 0xFF);
}

void put32(Bytes& out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<char>(v >> (8 * i) & 0xFF);
}

// Palette entry i is green 255 - i, red i, blue i ^ 0x5A: distinct in every channel.
Bytes paletteFor(int colours) {
  Bytes p;
  for (int i = 0; i < colours; ++i) {
    p += static_cast<char>(255 - i);
    p += static_cast<char>(i);
    p += static_cast<char>(i ^ 0x5A);
  }
  return p;
}

const Bytes kHeaderText = "MAKI02  TEST user" + Bytes(14, ' ');  // 31 bytes, then 0x1A
constexpr size_t kHeaderAt = 32;  // where the 32-byte header starts in `bytes`

Bytes bytes(const MagParts& m) {
  Bytes file = kHeaderText + "\x1A";
  Bytes header(32, '\0');
  header[3] = static_cast<char>(m.mode);
  put16(header, 4, m.left);
  put16(header, 6, m.top);
  put16(header, 8, m.right);
  put16(header, 10, m.bottom);
  const uint32_t flagAOffset = 32 + 3 * static_cast<uint32_t>(m.colours());
  const uint32_t flagBOffset = flagAOffset + static_cast<uint32_t>(m.flagA.size());
  const uint32_t pixelOffset = flagBOffset + static_cast<uint32_t>(m.flagB.size());
  put32(header, 12, flagAOffset);
  put32(header, 16, flagBOffset);
  put32(header, 20, static_cast<uint32_t>(m.flagB.size()));
  put32(header, 24, pixelOffset);
  put32(header, 28, static_cast<uint32_t>(m.pixels.size()));
  return file + header + paletteFor(m.colours()) + m.flagA + m.flagB + m.pixels;
}

std::vector<uint8_t> indices(std::initializer_list<int> values) {
  return std::vector<uint8_t>(values.begin(), values.end());
}

TEST(MagDecoderLayout, HandBuiltFileHasItsHeaderWhereTheTestExpects) {
  Bytes file = bytes(MagParts{});
  ASSERT_EQ(file[kHeaderAt - 1], '\x1A');
  DecodedMag d = decodeMag(file);
  EXPECT_EQ(d.headerText, kHeaderText);
}

struct PixelCase {
  const char* what;
  MagParts parts;
  int width, height;
  std::vector<uint8_t> pixels;
};

// In 256 colours a pixel byte is one pixel and a unit two; a flag byte covers four pixels, so
// code 1 (one unit to the left) copies the two pixels just left of the unit.
TEST(MagDecoderPixels, KnownPicturesDecodeToTheirPixels) {
  const PixelCase cases[] = {
      {"256 colours, one flag byte, two literal units",
       {0x80, 0, 0, 3, 0, hexBytes("00"), "", hexBytes("10 20 30 40")},
       4,
       1,
       indices({0x10, 0x20, 0x30, 0x40})},
      // Row 1 flags 00 01: three literal units, the fourth a copy of the third (code 1). Row 2
      // flags 44 44 (all from the row above), stored as the XOR with row 1: 44 45.
      {"256 colours, copies to the left and from above",
       {0x80, 0, 0, 7, 1, hexBytes("70"), hexBytes("01 44 45"), hexBytes("01 02 03 04 05 06")},
       8,
       2,
       indices({1, 2, 3, 4, 5, 6, 5, 6, 1, 2, 3, 4, 5, 6, 5, 6})},
      // Code 3 (four units left) in 256 colours is eight pixels: flag bytes 00 00 30.
      {"256 colours, code 3 reaches eight pixels back",
       {0x80, 0, 0, 11, 0, hexBytes("20"), hexBytes("30"),
        hexBytes("0A 0B 0C 0D 0E 0F 1A 1B 1C 1D")},
       12,
       1,
       indices({0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F, 0x1A, 0x1B, 0x0A, 0x0B, 0x1C, 0x1D})},
      // 16 colours: the grid runs from 0 (3 rounded down to 8) to 15 (12 rounded up); the picture
      // shown is columns 3 to 12 of the stored pixels 0 to 15.
      {"16 colours, left 3 and right 12",
       {0x00, 3, 0, 12, 0, hexBytes("00"), "", hexBytes("01 23 45 67 89 AB CD EF")},
       10,
       1,
       indices({3, 4, 5, 6, 7, 8, 9, 10, 11, 12})},
      {"16 colours, one column at 8",
       {0x00, 8, 0, 8, 0, hexBytes("00"), "", hexBytes("A1 23 45 67")},
       1,
       1,
       indices({0xA})},
      {"16 colours, columns 7 and 8 on either side of a flag byte",
       {0x00, 7, 0, 8, 0, hexBytes("00"), "", hexBytes("00 00 00 0B C0 00 00 00")},
       2,
       1,
       indices({0xB, 0xC})},
      // 16 colours with a copy across the odd edge: flag bytes 00 10 (unit 3 copies unit 2,
      // four pixels left).
      {"16 colours, left 2 and right 13, a copy",
       {0x00, 2, 0, 13, 0, hexBytes("40"), hexBytes("01"), hexBytes("01 23 45 67 89 AB")},
       12,
       1,
       indices({2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 8, 9})},
      // 256 colours: the grid runs from 4 (5 rounded down to 4) to 7; shown are stored 1 and 2.
      {"256 colours, left 5 and right 6",
       {0x80, 5, 0, 6, 0, hexBytes("00"), "", hexBytes("10 11 12 13")},
       2,
       1,
       indices({0x11, 0x12})},
      {"256 colours, left 3 and right 4 across two flag bytes",
       {0x80, 3, 0, 4, 0, hexBytes("00"), "", hexBytes("00 01 02 03 04 05 06 07")},
       2,
       1,
       indices({3, 4})},
      // The top edge only places the picture; rows are counted from it.
      {"16 colours, top 100",
       {0x00, 0, 100, 7, 101, hexBytes("40"), hexBytes("44"), hexBytes("12 34 56 78")},
       8,
       2,
       indices({1, 2, 3, 4, 5, 6, 7, 8, 1, 2, 3, 4, 5, 6, 7, 8})},
      // A 200-line picture is decoded at its stored size: two rows stay two rows.
      {"16 colours, 200 lines",
       {0x01, 0, 0, 7, 1, hexBytes("40"), hexBytes("44"), hexBytes("12 34 56 78")},
       8,
       2,
       indices({1, 2, 3, 4, 5, 6, 7, 8, 1, 2, 3, 4, 5, 6, 7, 8})},
      {"256 colours, 200 lines",
       {0x81, 0, 0, 3, 1, hexBytes("40"), hexBytes("44"), hexBytes("FE FD FC FB")},
       4,
       2,
       indices({0xFE, 0xFD, 0xFC, 0xFB, 0xFE, 0xFD, 0xFC, 0xFB})},
  };
  for (const PixelCase& c : cases) {
    DecodedMag d = decodeMag(bytes(c.parts));
    ASSERT_TRUE(d.ok) << c.what << ": " << d.error;
    EXPECT_EQ(d.width, c.width) << c.what;
    EXPECT_EQ(d.height, c.height) << c.what;
    EXPECT_EQ(d.pixels, c.pixels) << c.what;
    EXPECT_EQ(d.colours, c.parts.colours()) << c.what;
    EXPECT_EQ(d.twoHundredLines, (c.parts.mode & 1) != 0) << c.what;
    EXPECT_EQ(d.left, c.parts.left) << c.what;
    EXPECT_EQ(d.top, c.parts.top) << c.what;
    Bytes palette = paletteFor(c.parts.colours());
    EXPECT_EQ(d.fullPalette, std::vector<uint8_t>(palette.begin(), palette.end())) << c.what;
    EXPECT_TRUE(std::equal(d.palette.begin(), d.palette.end(), d.fullPalette.begin())) << c.what;
    EXPECT_EQ(d.flagAUsed, static_cast<int32_t>(c.parts.flagA.size())) << c.what;
    EXPECT_EQ(d.flagBUsed, static_cast<int32_t>(c.parts.flagB.size())) << c.what;
    EXPECT_EQ(d.pixelUsed, static_cast<int32_t>(c.parts.pixels.size())) << c.what;
  }
}

// Fields of the 32-byte header changed after `bytes` laid the file out.
Bytes withField32(Bytes file, size_t headerOffset, uint32_t value) {
  put32(file, kHeaderAt + headerOffset, value);
  return file;
}

Bytes withEdges(Bytes file, uint16_t left, uint16_t top, uint16_t right, uint16_t bottom) {
  put16(file, kHeaderAt + 4, left);
  put16(file, kHeaderAt + 6, top);
  put16(file, kHeaderAt + 8, right);
  put16(file, kHeaderAt + 10, bottom);
  return file;
}

Bytes withByte(Bytes file, size_t at, uint8_t value) {
  file[at] = static_cast<char>(value);
  return file;
}

TEST(MagDecoderRefuses, EveryKindOfBadFileWithItsReason) {
  const MagParts good{
      0x00, 0, 0, 15, 1, hexBytes("30"), hexBytes("44 44"), hexBytes("12 34 56 78 9A BC DE F0")};
  const Bytes file = bytes(good);
  ASSERT_TRUE(decodeMag(file).ok) << decodeMag(file).error;
  struct Case {
    const char* what;
    Bytes file;
    const char* error;  // how the reason begins
  };
  const Case cases[] = {
      {"empty file", "", "not a MAG file"},
      {"a bitmap", "BM" + Bytes(60, '\0'), "not a MAG file"},
      {"another signature", "MAKI01" + file.substr(6), "not a MAG file"},
      {"short signature", "MAKI0", "not a MAG file"},
      {"no end of the header text", file.substr(0, kHeaderAt - 1), "truncated header"},
      {"text only", file.substr(0, kHeaderAt), "truncated header"},
      {"cut inside the header", file.substr(0, kHeaderAt + 31), "truncated header"},
      {"cut inside the palette", file.substr(0, kHeaderAt + 32 + 47), "truncated header"},
      {"256 colours with a 16-colour palette",
       withByte(file, kHeaderAt + 3, 0x80).substr(0, kHeaderAt + 32 + 48 + 10), "truncated header"},
      {"mode bit 1", withByte(file, kHeaderAt + 3, 0x02),
       "unsupported mode (screen mode byte 0x02)"},
      {"mode bit 2", withByte(file, kHeaderAt + 3, 0x04), "unsupported mode"},
      {"mode bit 6", withByte(file, kHeaderAt + 3, 0xC0), "unsupported mode"},
      {"right left of left", withEdges(file, 16, 0, 15, 1), "bad edges"},
      {"bottom above top", withEdges(file, 0, 2, 15, 1), "bad edges"},
      {"flag A offset past the end", withField32(file, 12, 5000), "offsets past the end (flag A"},
      {"flag A offset negative", withField32(file, 12, 0xFFFFFFF0u),
       "offsets past the end (flag A"},
      {"flag A too short at the end", file.substr(0, kHeaderAt + 80),
       "offsets past the end (flag A"},
      {"flag B past the end", withField32(file, 20, 100), "offsets past the end (flag B"},
      {"flag B offset huge", withField32(file, 16, 0x80000000u), "offsets past the end (flag B"},
      {"pixel data past the end", withField32(file, 28, 9), "offsets past the end (the pixel data"},
      {"pixel offset negative", withField32(file, 24, 0xFFFFFFFFu),
       "offsets past the end (the pixel data"},
      {"cut inside the pixel data", file.substr(0, file.size() - 1),
       "offsets past the end (the pixel data"},
      {"more changed flag bytes than flag B holds", withField32(file, 20, 0), "flag B ends"},
      {"fewer pixels than literal units", withField32(file, 28, 6), "the pixel data ends"},
      // Flag byte 0x40 in the first row: code 4 copies from the row above, which does not exist.
      {"copy from above the first row",
       bytes({0, 0, 0, 7, 0, hexBytes("80"), hexBytes("40 00"), hexBytes("12 34")}),
       "bad flags (a copy from outside the picture in row 1)"},
      {"copy from left of the first unit",
       bytes({0, 0, 0, 7, 0, hexBytes("80"), hexBytes("10 00"), hexBytes("12 34")}), "bad flags"},
  };
  for (const Case& c : cases) {
    DecodedMag d = decodeMag(c.file);
    EXPECT_FALSE(d.ok) << c.what;
    EXPECT_EQ(d.error.substr(0, strlen(c.error)), c.error) << c.what << ": " << d.error;
    EXPECT_TRUE(d.pixels.empty()) << c.what;
  }
}

// Every prefix of a good file, and every single-byte change of its header, either decodes or is
// refused with a reason; none may read outside the file (the sanitizer build watches).
TEST(MagDecoderRefuses, CutOrChangedFilesNeverReadOutside) {
  for (const MagParts& parts :
       {MagParts{0x00, 3, 0, 20, 2, hexBytes("1C 00"), hexBytes("44 44 44 00"),
                 hexBytes("12 34 56 78 9A BC DE F0 11 22 33 44")},
        MagParts{0x80, 1, 0, 6, 1, hexBytes("30"), hexBytes("44 44"),
                 hexBytes("01 02 03 04 05 06 07 08")}}) {
    const Bytes file = bytes(parts);
    ASSERT_TRUE(decodeMag(file).ok) << decodeMag(file).error;
    for (size_t length = 0; length < file.size(); ++length) {
      DecodedMag d = decodeMag(file.substr(0, length));
      EXPECT_FALSE(d.ok) << "a file cut to " << length << " bytes";
      EXPECT_FALSE(d.error.empty());
    }
    for (size_t at = kHeaderAt; at < kHeaderAt + 32; ++at) {
      for (int value : {0x00, 0x01, 0x7F, 0x80, 0xFF}) {
        DecodedMag d = decodeMag(withByte(file, at, static_cast<uint8_t>(value)));
        EXPECT_TRUE(d.ok || !d.error.empty());
        if (d.ok) {
          EXPECT_EQ(d.pixels.size(), static_cast<size_t>(d.width) * d.height);
        }
      }
    }
  }
}

// A source that holds what each reader has let go, and checks every read against it: a read
// must lie within what some reader still asks for.
class ReleaseCheckingSource : public MagSource {
 public:
  struct Interest {
    uint64_t from = 0, to = std::numeric_limits<uint64_t>::max();
  };
  explicit ReleaseCheckingSource(const Bytes& file) : file_(file) {}
  bool readAt(uint64_t offset, char* bytes, size_t size, size_t& got) override {
    const bool wanted = std::any_of(interests.begin(), interests.end(), [&](const Interest& i) {
      return i.from <= offset && offset + size <= i.to;
    });
    EXPECT_TRUE(wanted) << "a read of " << size << " bytes at " << offset << " after its release";
    got = offset < file_.size() ? file_.copy(bytes, size, offset) : 0;
    return true;
  }
  std::optional<uint64_t> knownSize() override { return std::nullopt; }
  bool readToEnd(uint64_t& size) override {
    size = file_.size();
    return true;
  }
  void release(int reader, uint64_t from, uint64_t to) override {
    Interest& i = interests[static_cast<size_t>(reader)];
    EXPECT_GE(from, i.from) << "reader " << reader << " went back";
    i = {from, to};
  }
  std::array<Interest, 4> interests{};

 private:
  const Bytes& file_;
};

// Header texts that end anywhere around the header reader's blocks of 4096 bytes, with flag A
// where the converter puts it or at the header itself: once the header is read, nothing before
// it is asked for by any reader, and no reader reads what it let go.
TEST(MagDecoderReleases, NothingBeforeTheHeaderIsKeptAndNothingLetGoIsRead) {
  MagParts parts{
      0x80, 0, 0, 7, 1, hexBytes("70"), hexBytes("01 44 45"), hexBytes("01 02 03 04 05 06")};
  const Bytes tail = bytes(parts).substr(kHeaderText.size());  // 0x1A, the header on
  for (size_t textLength : {31u, 4094u, 4095u, 4096u, 4097u, 8191u, 70000u}) {
    for (bool flagAAtHeader : {false, true}) {
      SCOPED_TRACE(std::to_string(textLength) + (flagAAtHeader ? ", flag A at the header" : ""));
      Bytes file = "MAKI02" + Bytes(textLength - 6, ' ') + tail;
      const size_t headerAt = textLength + 1;
      if (flagAAtHeader) put32(file, headerAt + 12, 0);
      ReleaseCheckingSource source(file);
      MagDecoder decoder(source);
      ASSERT_TRUE(decoder.readHeader()) << decoder.error();
      EXPECT_EQ(decoder.header().headerAt, headerAt);
      for (size_t r = 1; r < source.interests.size(); ++r) {
        EXPECT_EQ(source.interests[r].from, headerAt) << "reader " << r;
      }
      EXPECT_EQ(source.interests[0].from, std::numeric_limits<uint64_t>::max());
      const bool decoded = decoder.decodeRows([](const uint8_t*) {});
      if (!flagAAtHeader) {
        EXPECT_TRUE(decoded) << decoder.error();
      }
    }
  }
}

}  // namespace
}  // namespace veldrix
