// The UTF-16 of Windows and the UTF-8 of the character-set boundary: every UTF-16 text, lone
// surrogates included, goes there and back unchanged; bytes that stand for no UTF-16 text are
// refused.
#include "platform/wide_text.h"

#include <gtest/gtest.h>

#include <ostream>

#include "tests/table_rows.h"

namespace veldrix {
namespace {

struct WideCase {
  const char* label;
  std::u16string wide;
  std::string utf8;
};

class WideText : public ::testing::TestWithParam<WideCase> {};

// The way back yields an optional, and an empty one equals no string, so refused bytes fail here
// too, even for the empty text.
TEST_P(WideText, GoesBothWays) {
  const WideCase& c = GetParam();
  EXPECT_EQ(utf8FromWide(c.wide), c.utf8);
  EXPECT_EQ(wideFromUtf8(c.utf8), c.wide);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, WideText,
    ::testing::Values(WideCase{"empty", u"", ""}, WideCase{"ascii", u"PIC.BMP", "PIC.BMP"},
                      WideCase{"two_bytes", u"\u00e9", "\xc3\xa9"},
                      WideCase{"three_bytes", u"\u7d75", "\xe7\xb5\xb5"},
                      WideCase{"pair", u"\U0001F600", "\xf0\x9f\x98\x80"},
                      WideCase{"lone_high", u"a\xd800z", "a\xed\xa0\x80z"},
                      WideCase{"lone_low", u"\xdc00", "\xed\xb0\x80"},
                      WideCase{"low_then_high", u"\xdc00\xd800", "\xed\xb0\x80\xed\xa0\x80"},
                      WideCase{"last_of_plane_16", u"\U0010FFFF", "\xf4\x8f\xbf\xbf"}),
    [](const ::testing::TestParamInfo<WideCase>& info) { return info.param.label; });

struct RefusedCase {
  const char* label;
  std::string utf8;
};

class RefusedBytes : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedBytes, StandForNoWideText) {
  EXPECT_FALSE(wideFromUtf8(GetParam().utf8).has_value());
}

// The rows reach different checks: 80 and 8A cannot lead, E7 B5 lacks its third byte, E0 80 AF
// decodes to 0x2F, below the 0x800 that three bytes require, and F4 90 80 80 gives 0x110000. The
// last row spells D83D and DE00 separately.
INSTANTIATE_TEST_SUITE_P(
    Bytes, RefusedBytes,
    ::testing::Values(
        RefusedCase{"continuation_alone", "\x80"}, RefusedCase{"cut_short", "\xe7\xb5"},
        RefusedCase{"overlong_slash", "\xc0\xaf"}, RefusedCase{"overlong_three", "\xe0\x80\xaf"},
        RefusedCase{"beyond_plane_16", "\xf4\x90\x80\x80"}, RefusedCase{"shift_jis", "\x8a\x47"},
        RefusedCase{"pair_as_two_forms", "\xed\xa0\xbd\xed\xb8\x80"}),
    [](const ::testing::TestParamInfo<RefusedCase>& info) { return info.param.label; });

}  // namespace
}  // namespace veldrix
