// Known answers for the MAG format: tiny pictures whose MAG bytes were worked out by hand from
// the format (mag/mag_format.h) and the converter's search order, so that the converter and the
// reader, which share the table of copy positions, are each checked against the format itself
// and not only against each other. Between them the pictures use every copy position.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mag/mag_decoder.h"
#include "tests/fake_run.h"
#include "tools/bitmap_builder.h"

namespace veldrix {
namespace {

struct KnownAnswer {
  const char* what;
  std::vector<std::string> rows;  // one hex digit a pixel, top row first; blanks ignored
  // The bytes by hand, in hex: the MAG header, flag A, flag B and the pixel data.
  std::string header, flagA, flagB, pixels;
};

// Every unit of 4 pixels below is written as a group; the comments give each row's codes
// (two a flag byte), then its flag bytes after the exclusive or with the row above.
const KnownAnswer kCases[] = {
    // Units A B A C C B (A = 0123, B = 4567, C = 89AB): codes 0 0 2 0 1 3; flag bytes 00 20 13.
    {"one row: the copies to the left",
     {"0123 4567 0123 89AB 89AB 4567"},
     "00 00 00 00 / 00 00 00 00 17 00 00 00 / 50 00 00 00 52 00 00 00 02 00 00 00 "
     "54 00 00 00 06 00 00 00",
     "60 00",
     "20 13",
     "01 23 45 67 89 AB"},
    // Codes, then the stored flag byte: 00 00, 01 01, 40 41, 05 45, 94 91, 64 F0, 07 63, 44 43,
    // 04 40, CA CE, 44 8E, 44 00, 44 00, 44 00, 4D 09, 44 09, F4 B0.
    {"two units across 17 rows: the copies from above and from above to the left",
     {"1111 7777", "2222 2222", "2222 8888", "4444 2222", "1111 2222", "4444 2222", "5555 1111",
      "5555 1111", "6666 1111", "2222 4444", "2222 4444", "2222 4444", "2222 4444", "2222 4444",
      "2222 5555", "2222 5555", "1111 5555"},
     "00 00 00 00 / 00 00 00 00 07 00 10 00 / 50 00 00 00 54 00 00 00 0E 00 00 00 "
     "62 00 00 00 0E 00 00 00",
     "7F E3 80 00",
     "01 41 45 91 F0 63 43 40 CE 8E 09 09 B0 00",
     "11 11 77 77 22 22 88 88 44 44 55 55 66 66"},
    // Codes, then the stored flag bytes: 0000 0000, 4444 4444, 4048 040C, 4444 040C, 4049 040D,
    // 4444 040D, 444B 000F, 4444 000F, 444E 000A.
    {"four units across 9 rows: the copies two units to the left and up",
     {"1111 2222 3333 4444", "1111 2222 3333 4444", "1111 5555 3333 2222", "1111 5555 3333 2222",
      "1111 6666 3333 4444", "1111 6666 3333 4444", "1111 6666 3333 5555", "1111 6666 3333 5555",
      "1111 6666 3333 2222"},
     "00 00 00 00 / 00 00 00 00 0F 00 08 00 / 50 00 00 00 54 00 00 00 0E 00 00 00 "
     "62 00 00 00 0C 00 00 00",
     "3F F5 40 00",
     "44 44 04 0C 04 0C 04 0D 04 0D 0F 0F 0A 00",
     "11 11 22 22 33 33 44 44 55 55 66 66"},
};

// The bitmap's palette entry i is blue B0 + i, green 60 + i, red 70 + i; the MAG file holds
// green, red, blue.
const char kMagPalette[] =
    "60 70 B0 61 71 B1 62 72 B2 63 73 B3 64 74 B4 65 75 B5 66 76 B6 67 77 B7 "
    "68 78 B8 69 79 B9 6A 7A BA 6B 7B BB 6C 7C BC 6D 7D BD 6E 7E BE 6F 7F BF";

// The user field is "KNOWN" and 13 blanks.
const Bytes kHeaderText = "MAKI02  PC98 KNOWN" + Bytes(13, ' ') + " VELDRIX Ver1.0\x1A";

TestImage imageOf(const KnownAnswer& c) {
  TestImage image;
  for (const std::string& row : c.rows) {
    for (char digit : row) {
      if (digit == ' ') continue;
      image.pixels.push_back(static_cast<uint8_t>(digit <= '9' ? digit - '0' : digit - 'A' + 10));
    }
  }
  image.height = static_cast<int>(c.rows.size());
  image.width = static_cast<int>(image.pixels.size()) / image.height;
  for (int i = 0; i < 16; ++i) {
    image.palette[4 * i] = static_cast<uint8_t>(0xB0 + i);
    image.palette[4 * i + 1] = static_cast<uint8_t>(0x60 + i);
    image.palette[4 * i + 2] = static_cast<uint8_t>(0x70 + i);
    image.palette[4 * i + 3] = 0;
  }
  return image;
}

Bytes magOf(const KnownAnswer& c) {
  return kHeaderText + hexBytes(c.header) + hexBytes(kMagPalette) + hexBytes(c.flagA) +
         hexBytes(c.flagB) + hexBytes(c.pixels);
}

TEST(MagKnownAnswers, HandBuiltFilesAreAsLongAsTheirHeadersSay) {
  for (const KnownAnswer& c : kCases) {
    const Bytes mag = magOf(c);
    EXPECT_EQ(kHeaderText.size(), 47u);
    EXPECT_EQ(mag.size(),
              127 + hexBytes(c.flagA).size() + hexBytes(c.flagB).size() + hexBytes(c.pixels).size())
        << c.what;
  }
}

TEST(MagKnownAnswers, TheConverterWritesTheseBytes) {
  for (const KnownAnswer& c : kCases) {
    MemoryHost host;
    host.tail = " PIC";
    host.env = {"USER=KNOWN"};
    host.addFile("C:\\PIC.BMP", bmpBytes(imageOf(c)));
    RunOutcome outcome = runProgram(host);
    ASSERT_EQ(outcome.status, 0) << c.what << "\n" << outcome.output;
    EXPECT_EQ(toHex(host.fileData("C:\\PIC.MAG")), toHex(magOf(c))) << c.what;
  }
}

TEST(MagKnownAnswers, TheReaderShowsThesePixels) {
  for (const KnownAnswer& c : kCases) {
    const TestImage image = imageOf(c);
    const DecodedMag d = decodeMag(magOf(c));
    ASSERT_TRUE(d.ok) << c.what << ": " << d.error;
    EXPECT_EQ(d.width, image.width) << c.what;
    EXPECT_EQ(d.height, image.height) << c.what;
    EXPECT_TRUE(d.pixels == image.pixels) << c.what;
    EXPECT_EQ(toHex(Bytes(d.fullPalette.begin(), d.fullPalette.end())),
              toHex(hexBytes(kMagPalette)))
        << c.what;
  }
}

}  // namespace
}  // namespace veldrix
