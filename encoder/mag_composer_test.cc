// The MAG file as MagComposer writes it: header text, MAG header, palette and the three sections.
#include "encoder/mag_composer.h"

#include <gtest/gtest.h>

#include <string>

#include "encoder/work_files.h"
#include "encoder/work_slots.h"
#include "mag/mag_format.h"
#include "tests/fake_run.h"
#include "tools/bitmap_builder.h"

namespace veldrix {
namespace {

// The composer's files in the slots the driver gives it.
constexpr ComposerSlots kComposerSlots{
    .flagA = kFlagASlot, .flagB = kFlagBSlot, .pixels = kPixelSlot, .output = kOutputSlot};

// A section's bytes: distinct from the other sections' and never zero.
Bytes sectionBytes(int32_t size, int salt) {
  Bytes bytes(static_cast<size_t>(size), '\0');
  for (int32_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(1 + (i * 7 + salt) % 251);
  return bytes;
}

struct Composed {
  Bytes file;
  Bytes flagA, flagB, pixels;
};

// The picture's colours and whether it is marked as one of 200 lines.
struct Mode {
  int16_t colours = 16;
  bool twoHundredLines = false;
};

// A 256-entry palette (blue, green, red, reserved): entry i is i, 255 - i, i ^ 0x5A, 0xEE.
std::array<uint8_t, 4 * 256> fullPalette() {
  std::array<uint8_t, 4 * 256> palette{};
  for (int i = 0; i < 256; ++i) {
    palette[4 * i] = static_cast<uint8_t>(i);
    palette[4 * i + 1] = static_cast<uint8_t>(255 - i);
    palette[4 * i + 2] = static_cast<uint8_t>(i ^ 0x5A);
    palette[4 * i + 3] = 0xEE;
  }
  return palette;
}

// Fills the three work files with A, B and P bytes and composes the MAG file from them.
template <size_t N = 64>
Composed compose(int16_t width, int16_t height, const EncodeTotals& totals,
                 const Bytes& userField = Bytes(18, 'u'),
                 const std::array<uint8_t, N>& palette = testPalette(), Mode mode = {}) {
  MemoryHost host;
  Composed c{"", sectionBytes(totals.flagASize, 1), sectionBytes(totals.flagBSize, 2),
             sectionBytes(totals.pixelSize, 3)};
  FileSlots slots(host);
  createImageFiles(slots, "", "PIC", false);
  slots.writeAt(kFlagASlot, 1, c.flagA);
  slots.writeAt(kFlagBSlot, 1, c.flagB);
  slots.append(kPixelSlot, c.pixels);
  ImageGeometry geometry;
  geometry.width = width;
  geometry.height = height;
  geometry.colourCount = mode.colours;
  geometry.unitsPerRow = static_cast<int16_t>(width / mag::pixelsPerUnit(mode.colours));
  geometry.flagBytesPerRow = static_cast<int16_t>(width / mag::pixelsPerFlagByte(mode.colours));
  std::copy(palette.begin(), palette.end(), geometry.palette.begin());
  composeMag(slots, kComposerSlots, userField, geometry, totals, mode.twoHundredLines);
  slots.flushAll();  // the output slot holds its writes until the console prints or it closes
  c.file = host.fileData("C:\\PIC.MAG");
  return c;
}

TEST(MagComposerLayout, HeaderOf640By400WithGivenSections) {
  EncodeTotals totals{4000, 1234, 5678};
  Composed c = compose(640, 400, totals);
  EXPECT_EQ(toHex(c.file.substr(47, 32)),
            "00 00 00 00 00 00 00 00 7F 02 8F 01 50 00 00 00 F0 0F 00 00 D2 04 00 00 C2 14 00 00 "
            "2E 16 00 00");
  EXPECT_EQ(outputSize(16, totals), 11039);
  ASSERT_EQ(c.file.size(), 11039u);
  EXPECT_EQ(c.file.substr(127, 4000), c.flagA);
  EXPECT_EQ(c.file.substr(127 + 4000, 1234), c.flagB);
  EXPECT_EQ(c.file.substr(127 + 4000 + 1234), c.pixels);
}

TEST(MagComposerLayout, EmptyFlagBSectionLeavesNoGap) {
  EncodeTotals totals{2, 0, 6};
  Composed c = compose(16, 1, totals);
  // Flag B offset and pixel offset are both 80 + 2.
  EXPECT_EQ(toHex(c.file.substr(47 + 12, 20)),
            "50 00 00 00 52 00 00 00 00 00 00 00 52 00 00 00 06 00 00 00");
  ASSERT_EQ(c.file.size(), 127u + 2 + 6);
  EXPECT_EQ(c.file.substr(127, 2), c.flagA);
  EXPECT_EQ(c.file.substr(129), c.pixels);
}

TEST(MagComposerLayout, EdgesOfTheSmallestImages) {
  struct Case {
    int16_t width, height;
    const char* edges;  // left, top, right, bottom
  };
  for (Case c : {Case{8, 1, "00 00 00 00 07 00 00 00"}, Case{16, 17, "00 00 00 00 0F 00 10 00"},
                 Case{32760, 32767, "00 00 00 00 F7 7F FE 7F"}}) {
    Composed composed = compose(c.width, c.height, EncodeTotals{2, 2, 2});
    EXPECT_EQ(toHex(composed.file.substr(47 + 4, 8)), c.edges) << c.width << " x " << c.height;
  }
}

TEST(MagComposerLayout, PaletteIsGreenRedBlueWithoutTheReservedByte) {
  std::array<uint8_t, 64> palette = testPalette();
  palette[0] = 0x11, palette[1] = 0x22, palette[2] = 0x33, palette[3] = 0x44;
  palette[60] = 0xFF, palette[61] = 0x80, palette[62] = 0x00, palette[63] = 0x7F;
  Composed c = compose(8, 1, EncodeTotals{2, 0, 2}, Bytes(18, ' '), palette);
  EXPECT_EQ(toHex(c.file.substr(79, 3)), "22 33 11");
  EXPECT_EQ(toHex(c.file.substr(79 + 45, 3)), "80 00 FF");
  const auto* magPalette = reinterpret_cast<const uint8_t*>(c.file.data() + 79);
  for (int i = 0; i < 16; ++i) {
    const mag::Rgb colour = mag::paletteColour(magPalette, i);
    EXPECT_EQ(colour.blue, palette[4 * i]) << "entry " << i;
    EXPECT_EQ(colour.green, palette[4 * i + 1]) << "entry " << i;
    EXPECT_EQ(colour.red, palette[4 * i + 2]) << "entry " << i;
  }
}

TEST(MagComposerLayout, ScreenModeOfEachColourCountAndLineMark) {
  struct Case {
    int16_t colours;
    bool twoHundredLines;
    int screenMode;
  };
  for (Case c : {Case{16, false, 0x00}, Case{16, true, 0x01}, Case{256, false, 0x80},
                 Case{256, true, 0x81}}) {
    Composed composed = compose(8, 1, EncodeTotals{2, 0, 2}, Bytes(18, ' '), fullPalette(),
                                {c.colours, c.twoHundredLines});
    const int paletteBytes = 3 * c.colours;
    SCOPED_TRACE(std::to_string(c.colours) + (c.twoHundredLines ? " colours, 200 lines" : ""));
    EXPECT_EQ(static_cast<unsigned char>(composed.file[47 + mag::kScreenMode]), c.screenMode);
    // Every other header byte is as the line mark leaves it: the machine bytes and the edges 0.
    EXPECT_EQ(toHex(composed.file.substr(47, 3)), "00 00 00");
    EXPECT_EQ(toHex(composed.file.substr(47 + 4, 8)), "00 00 00 00 07 00 00 00");
    ASSERT_EQ(composed.file.size(), static_cast<size_t>(79 + paletteBytes + 4));
    EXPECT_EQ(outputSize(c.colours, EncodeTotals{2, 0, 2}), 79 + paletteBytes + 4);
  }
}

TEST(MagComposerLayout, TwoHundredFiftySixColoursGiveTheWholePaletteAndLaterSections) {
  EncodeTotals totals{4, 2, 6};
  Composed c = compose(5, 3, totals, Bytes(18, ' '), fullPalette(), {256, false});
  // Flag A right after the 768 palette bytes: 800 = 0x320 from the MAG header's start; flag B
  // 4 bytes on (0x324) of 2 bytes, the pixel data at 0x326 of 6 bytes; right edge 4, bottom 2.
  EXPECT_EQ(toHex(c.file.substr(47, 32)),
            "00 00 00 80 00 00 00 00 04 00 02 00 20 03 00 00 24 03 00 00 02 00 00 00 26 03 00 00 "
            "06 00 00 00");
  const auto* magPalette = reinterpret_cast<const uint8_t*>(c.file.data() + 79);
  const std::array<uint8_t, 4 * 256> palette = fullPalette();
  for (int i = 0; i < 256; ++i) {
    const mag::Rgb colour = mag::paletteColour(magPalette, i);
    EXPECT_EQ(colour.blue, palette[4 * i]) << "entry " << i;
    EXPECT_EQ(colour.green, palette[4 * i + 1]) << "entry " << i;
    EXPECT_EQ(colour.red, palette[4 * i + 2]) << "entry " << i;
  }
  const size_t sections = 79 + 768;
  ASSERT_EQ(c.file.size(), sections + 12);
  EXPECT_EQ(outputSize(256, totals), static_cast<int32_t>(sections + 12));
  EXPECT_EQ(c.file.substr(sections, 4), c.flagA);
  EXPECT_EQ(c.file.substr(sections + 4, 2), c.flagB);
  EXPECT_EQ(c.file.substr(sections + 6), c.pixels);
}

// The header text of a whole run, for the USER values a run may have.
TEST(MagComposerHeaderText, FortySevenBytesForEveryUser) {
  struct Case {
    std::vector<Bytes> env;
    Bytes field;
  };
  const Bytes blanks(18, ' ');
  for (const Case& c : {Case{{}, "VELDRIX" + blanks.substr(0, 11)},
                        Case{{"USER="}, "VELDRIX" + blanks.substr(0, 11)},
                        Case{{"USER=abc"}, "abc" + blanks.substr(0, 15)},
                        Case{{"USER=exactly-eighteen-b"}, "exactly-eighteen-b"},
                        Case{{"USER=twenty-five-bytes-of-name"}, "twenty-five-bytes-"},
                        // Cut after the 18th byte, even inside a double-byte character.
                        Case{{"USER=seventeen-bytes-x\x82\xA0"}, "seventeen-bytes-x\x82"}}) {
    MemoryHost host;
    host.tail = " PIC";
    host.env = c.env;
    host.addFile("C:\\PIC.BMP", bmpBytes(flatImage(8, 1, 1)));
    RunOutcome outcome = runProgram(host);
    ASSERT_EQ(outcome.status, 0) << outcome.output;
    const Bytes& file = host.fileData("C:\\PIC.MAG");
    EXPECT_EQ(file.substr(0, 47), "MAKI02  PC98 " + c.field + " VELDRIX Ver1.0\x1A")
        << (c.env.empty() ? "no USER" : c.env[0]);
  }
}

}  // namespace
}  // namespace veldrix
