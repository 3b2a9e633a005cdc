// The lead-byte rule and the unit rule that every part of the program walks text by.
#include "dos/shift_jis.h"

#include <gtest/gtest.h>

#include "tests/table_rows.h"

namespace veldrix {
namespace {

// Tries all 256 byte values, so both edges of each range are covered: 0x7F, for one, must be
// neither a lead byte nor a second byte.
TEST(ShiftJis, LeadAndSecondBytesAreTheirRanges) {
  // The counter is an int because an unsigned char would wrap from 255 to 0 and never end the
  // loop.
  for (int b = 0; b < 256; ++b) {
    const bool lead = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
    const bool second = (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC);
    EXPECT_EQ(isLeadByte(static_cast<unsigned char>(b)), lead) << b;
    EXPECT_EQ(isTrailByte(static_cast<unsigned char>(b)), second) << b;
  }
}

// The units joined in order must give back the text, since the test takes its offsets from their
// sizes.
struct UnitCase {
  const char* label;
  Bytes text;
  std::vector<Bytes> units;
};

TEST(ShiftJis, UnitsAreDoubleByteCharactersOrSingleBytes) {
  const UnitCase cases[] = {
      {"empty", "", {}},
      {"ascii", "ab", {"a", "b"}},
      {"double_byte", "\x82\xA0x", {"\x82\xA0", "x"}},
      // The byte after a lead byte belongs to it whatever it is: a "\", a letter, a lead byte.
      {"second_byte_5c", "\x95\x5C\\", {"\x95\x5C", "\\"}},
      {"second_byte_letter", "\x82\x61", {"\x82\x61"}},
      {"second_byte_lead", "\x82\x82\x82", {"\x82\x82", "\x82"}},
      {"second_byte_zero", Bytes("\x81\0", 2), {Bytes("\x81\0", 2)}},
      {"lead_byte_last", "a\xE0", {"a", "\xE0"}},
      {"range_ends", "\x81@\x9F@\xE0@\xFC@", {"\x81@", "\x9F@", "\xE0@", "\xFC@"}},
      {"no_lead_bytes", "\x80\xA0\xDF\xFD\xFF", {"\x80", "\xA0", "\xDF", "\xFD", "\xFF"}},
  };
  for (const UnitCase& c : cases) {
    EXPECT_EQ(splitUnits(c.text), c.units) << c.label;
    // Offset of the expected unit: 0, then 2 in "\x82\xA0x". Both overloads are asked there, so a
    // lead byte with nothing after it, as at offset 1 of "a\xE0", must give 1.
    size_t i = 0;
    for (const Bytes& unit : c.units) {
      EXPECT_EQ(unitLength(c.text, i), unit.size()) << c.label << " at " << i;
      EXPECT_EQ(unitLength(c.text.data(), c.text.size(), i), unit.size()) << c.label;
      i += unit.size();
    }
  }
}

TEST(ShiftJis, ScreenColumnsOfAUnit) {
  struct Row {
    const char* label;
    Bytes character;
    int columns;
  };
  // Two columns come from a size of two bytes, not from the lead byte, so 0x82 alone takes one.
  const Row rows[] = {{"letter", "a", 1},       {"blank", " ", 1},   {"control", "\x07", 0},
                      {"escape", "\x1B", 0},    {"kana", "\xB1", 1}, {"double_byte", "\x82\xA0", 2},
                      {"lone_lead", "\x82", 1}, {"nothing", "", 0}};
  for (const Row& row : rows) EXPECT_EQ(screenColumns(row.character), row.columns) << row.label;
}

}  // namespace
}  // namespace veldrix
