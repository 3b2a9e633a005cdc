// The carrying policy of the character-set boundary, over a code page of a few characters given
// as a table: which characters pass in their code page 932 form and which are carried in
// user-defined codes is decided here, whatever the system's converter.
#include "dos/outside_charset.h"

#include <gtest/gtest.h>

#include "tests/carried_codes.h"
#include "tests/table_code_page.h"
#include "tests/table_rows.h"

namespace veldrix {
namespace {

TEST(OutsideCharsetPolicy, ACharacterPassesInItsFormOnlyWhenTheFormComesBack) {
  struct Row {
    const char* label;
    Bytes outside;
    Bytes inside;
  };
  const Row rows[] = {
      {"double_byte", kA, kAInside},
      {"second_byte_5c", kHyo, kHyoInside},
      {"single_byte", kHalfA, kHalfAInside},
      {"ascii", "a/.", "a/."},
      {"form_is_ascii", kYen, carriedCode(0)},
      {"form_means_another", kWave, carriedCode(0)},
      {"form_user_defined", kPrivate, carriedCode(0)},
      {"no_form", kEAcute, carriedCode(0)},
      {"invalid_byte", "\xFF", carriedCode(0)},
  };
  for (const Row& row : rows) {
    OutsideCharset charset = tableCharset();
    EXPECT_EQ(charset.toInside(row.outside), row.inside) << row.label;
    EXPECT_EQ(charset.nameToOutside(row.inside), row.outside) << row.label;
    EXPECT_EQ(charset.textToOutside(row.inside), row.outside) << row.label;
  }
}

TEST(OutsideCharsetPolicy, CodesAreHandedOutInTheOrderCharactersFirstAppear) {
  OutsideCharset charset = tableCharset();
  // An unfinished character is each of its bytes on its own; what follows is looked at afresh.
  const Bytes outside = kEAcute + kYen + "\xE3\x81" + "x" + kEAcute + kA;
  const Bytes inside = charset.toInside(outside);
  EXPECT_EQ(inside, carriedCode(0) + carriedCode(1) + carriedCode(2) + carriedCode(3) + "x" +
                        carriedCode(0) + kAInside);
  EXPECT_EQ(charset.codesHandedOut(), 4);
  EXPECT_EQ(charset.nameToOutside(inside), outside);
}

TEST(OutsideCharsetPolicy, EntriesAndTheHeaderHandOutNoCodes) {
  OutsideCharset charset = tableCharset();
  EXPECT_EQ(charset.toInsideIfKnown(kA + kEAcute), std::nullopt);
  EXPECT_EQ(charset.toInsideForHeader(kA + kEAcute + "\xFF" + "z"), kAInside + "??z");
  EXPECT_EQ(charset.codesHandedOut(), 0);
  charset.toInside(kEAcute);
  EXPECT_EQ(charset.toInsideIfKnown(kA + kEAcute), kAInside + carriedCode(0));
  EXPECT_EQ(charset.toInsideForHeader(kEAcute), "?");  // the header never holds a carried code
}

TEST(OutsideCharsetPolicy, OnlyTmpOfTheEnvironmentIsTakenAsAName) {
  OutsideCharset charset = tableCharset();
  EXPECT_EQ(charset.environmentEntryToInside("USER=" + kEAcute + kA), "USER=?" + kAInside);
  EXPECT_EQ(charset.environmentEntryToInside("PATH=" + kYen), "PATH=?");
  EXPECT_EQ(charset.codesHandedOut(), 0);
  EXPECT_EQ(charset.environmentEntryToInside("TMP=" + kEAcute), "TMP=" + carriedCode(0));
  // The name of the variable itself is no "TMP".
  EXPECT_EQ(charset.environmentEntryToInside("TMPDIR=" + kYen), "TMPDIR=?");
}

TEST(OutsideCharsetPolicy, OnceTheCodesRunOutCharactersAreLost) {
  OutsideCharset charset = tableCharset();
  auto hangul = [](int n) {  // U+AC00 and on: characters the table lacks
    const int c = 0xAC00 + n;
    return Bytes{static_cast<char>(0xE0 | c >> 12), static_cast<char>(0x80 | (c >> 6 & 0x3F)),
                 static_cast<char>(0x80 | (c & 0x3F))};
  };
  for (int n = 0; n < OutsideCharset::kCarriedCodes; ++n) charset.toInside(hangul(n));
  const Bytes late = charset.toInside(hangul(OutsideCharset::kCarriedCodes));
  EXPECT_EQ(late, kLost);
  EXPECT_EQ(charset.nameToOutside("A" + late), std::nullopt);  // names no file
  EXPECT_EQ(charset.textToOutside("A" + late), "A\xEF\xBF\xBD");
  EXPECT_EQ(charset.nameToOutside(carriedCode(OutsideCharset::kCarriedCodes - 1)),
            hangul(OutsideCharset::kCarriedCodes - 1));
  // A user-defined code that nothing was given passes as it is.
  OutsideCharset fresh = tableCharset();
  EXPECT_EQ(fresh.textToOutside(carriedCode(5)), carriedCode(5));
}

TEST(OutsideCharsetPolicy, ConsoleStreamsHoldWhatIsUnfinished) {
  OutsideCharset charset = tableCharset();
  ConsoleOutputConverter output(charset);
  EXPECT_EQ(output.convert("a\x82"), "a");
  EXPECT_EQ(output.convert("\xA0"), kA);
  EXPECT_EQ(output.convert("\x82"), "");
  EXPECT_EQ(output.flush(), "\x82");  // no character: the byte as it is
  ConsoleInputConverter input(charset);
  EXPECT_EQ(input.convert(0xE3), "");
  EXPECT_EQ(input.convert(0x81), "");
  EXPECT_TRUE(input.holdsPartialCharacter());
  EXPECT_EQ(input.convert(0x82), kAInside);
  EXPECT_EQ(input.convert(0xE3), "");
  EXPECT_EQ(input.flush(), carriedCode(0));  // the unfinished byte on its own
  EXPECT_FALSE(input.holdsPartialCharacter());
}

TEST(OutsideCharsetPolicy, TerminalColumnsAreNeverMoreThanTheScreensColumns) {
  OutsideCharset charset = tableCharset();
  const Bytes carried = charset.toInside(kEAcute + kAccent);
  struct Row {
    const char* label;
    Bytes character;
    int columns;
  };
  const Row rows[] = {{"ascii", "a", 1},
                      {"control", "\x07", 0},
                      {"wide", kAInside, 2},
                      {"narrow_single_byte", kHalfAInside, 1},
                      {"carried_narrow", carried.substr(0, 2), 1},
                      {"carried_accent", carried.substr(2, 2), 0}};
  for (const Row& row : rows) {
    EXPECT_EQ(charset.terminalColumns(row.character), row.columns) << row.label;
  }
}

TEST(OutsideCharsetPolicy, WithoutACodePageEveryBytePasses) {
  OutsideCharset charset(nullptr);
  EXPECT_FALSE(charset.converts());
  const Bytes bytes = kEAcute + "\xFF\x82";
  EXPECT_EQ(charset.toInside(bytes), bytes);
  EXPECT_EQ(charset.toInsideIfKnown(bytes), bytes);
  EXPECT_EQ(charset.nameToOutside(bytes), bytes);
  EXPECT_EQ(charset.terminalColumns(kAInside), 2);
  EXPECT_EQ(charset.codesHandedOut(), 0);
}

}  // namespace
}  // namespace veldrix
