// The web page's code page, written at build time from iconv, against iconv itself: the same
// answer for every character and every unit, and so the same names and text at the boundary.
#include <gtest/gtest.h>

#include "dos/outside_charset.h"
#include "dos/shift_jis.h"
#include "host/iconv_code_page.h"
#include "tests/hex_text.h"
#include "web/built_in_code_page.h"

namespace veldrix {
namespace {

TEST(BuiltInCodePage, EveryCharacterAsIconvConvertsIt) {
  std::unique_ptr<IconvCodePage> iconv = IconvCodePage::open();
  ASSERT_TRUE(iconv);
  BuiltInCodePage table;
  int differences = 0, converted = 0;
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    // Surrogates are not characters. The table's writer skips the same range, so the count
    // compared at the end covers the same set.
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    const Bytes character = utf8Of(c);
    const Bytes want = iconv->fromUtf8(character);
    if (!want.empty()) ++converted;
    // The right side of && runs only on a mismatch, so every mismatch is counted but only the
    // first ten are printed.
    if (table.fromUtf8(character) != want && ++differences <= 10) {
      ADD_FAILURE() << "U+" << std::hex << static_cast<uint32_t>(c) << ": " << hex(want);
    }
  }
  EXPECT_EQ(differences, 0);
  // Equal answers would not show an entry the loop never asks for, such as a surrogate or a
  // repeated key. The table's size does.
  EXPECT_EQ(static_cast<size_t>(converted), kCodePageFromUtf8Size);
}

TEST(BuiltInCodePage, EveryUnitAsIconvConvertsIt) {
  std::unique_ptr<IconvCodePage> iconv = IconvCodePage::open();
  ASSERT_TRUE(iconv);
  BuiltInCodePage table;
  int differences = 0, converted = 0;
  for (uint32_t length = 1; length <= 2; ++length) {
    for (uint32_t bytes = 0; bytes < (1u << (8 * length)); ++bytes) {
      // The high byte comes first in the unit. A pair whose first byte is no lead byte is not one
      // unit, and the table has no entry for it.
      if (length == 2 && !isLeadByte(static_cast<unsigned char>(bytes >> 8))) continue;
      // For 0x82A0 the shift gives 0x82 and the cast keeps 0xA0. The value 0 with length 1 is a
      // unit of one zero byte, not an empty one.
      const Bytes unit = length == 1
                             ? Bytes(1, static_cast<char>(bytes))
                             : Bytes{static_cast<char>(bytes >> 8), static_cast<char>(bytes)};
      const Bytes want = iconv->toUtf8(unit);
      if (!want.empty()) ++converted;
      if (table.toUtf8(unit) != want && ++differences <= 10) {
        ADD_FAILURE() << hex(unit) << ": " << hex(want);
      }
    }
  }
  EXPECT_EQ(differences, 0);
  EXPECT_EQ(static_cast<size_t>(converted), kCodePageToUtf8Size);
}

TEST(BuiltInCodePage, NoAnswerForTextThatIsNotOneCharacter) {
  BuiltInCodePage table;
  // In order: nothing, a sequence cut short, two characters, an overlong zero, the surrogate
  // U+D800, 0x110000 (one past the last code point), and Shift-JIS bytes that are not UTF-8.
  const Bytes texts[] = {"",
                         "\xC3",
                         "\xC3\xA9\xC3\xA9",
                         "\xC0\x80",
                         "\xED\xA0\x80",
                         "\xF4\x90\x80\x80",
                         "\x82\xA0\x82"};
  for (const Bytes& text : texts) {
    EXPECT_EQ(table.fromUtf8(text), "") << hex(text);
    // Only length rules a unit out here. One or two bytes can be a real unit, as 0xC3 alone is a
    // half-width katakana, so the shorter texts are not asked.
    if (text.size() > 2) {
      EXPECT_EQ(table.toUtf8(text), "") << hex(text);
    }
  }
}

// The boundary over either code page: names, header text and console text alike.
TEST(BuiltInCodePage, TheBoundaryConvertsAsOverIconv) {
  const Bytes texts[] = {
      "SAMPLE.BMP",
      "\xC3\xA9t\xC3\xA9.bmp",                              // été.bmp: carried codes
      "\xE7\x94\xBB\xE5\x83\x8F.bmp",                       // 画像.bmp
      "\xE8\xA1\xA8.bmp",                                   // 表: second byte 0x5C
      "Jos\xC3\xA9",                                        // José
      "\xE5\xB1\xB1\xE7\x94\xB0 \xE5\xA4\xAA\xE9\x83\x8E",  // 山田 太郎
      "\xC2\xA5\xE3\x80\x9C\xEF\xBD\x9E\xEF\xBD\xB1",       // ¥〜～ｱ
      "\xEE\x80\x80\xF0\x9F\x98\x80\xFF",                   // U+E000, an emoji, an invalid byte
  };
  for (const Bytes& text : texts) {
    // Both are made anew for each text, so nothing an object keeps from one text can affect the
    // next.
    OutsideCharset native(IconvCodePage::open());
    OutsideCharset built(std::make_unique<BuiltInCodePage>());
    // The way back starts from these same bytes on both sides, so its checks still compare like
    // with like when the first one fails.
    const Bytes inside = native.toInside(text);
    EXPECT_EQ(built.toInside(text), inside) << text;
    EXPECT_EQ(built.toInsideForHeader(text), native.toInsideForHeader(text)) << text;
    EXPECT_EQ(built.nameToOutside(inside), native.nameToOutside(inside)) << text;
    EXPECT_EQ(built.textToOutside(inside), native.textToOutside(inside)) << text;
  }
}

}  // namespace
}  // namespace veldrix
