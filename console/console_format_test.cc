#include "console/console_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace veldrix {
namespace {

TEST(PrintNumber, SignDigitsAndOneBlank) {
  struct Case {
    int32_t n;
    Bytes printed;
  };
  const Case cases[] = {
      {0, " 0 "},
      {7, " 7 "},
      {32886, " 32886 "},
      {-5, "-5 "},
      {std::numeric_limits<int32_t>::min(), "-2147483648 "},
      {std::numeric_limits<int32_t>::max(), " 2147483647 "},
  };
  for (const Case& c : cases) EXPECT_EQ(formatNumber(c.n), c.printed) << c.n;
}

struct RatioCase {
  double value;
  Bytes field;
};

void expectFields(const std::vector<RatioCase>& cases) {
  for (const RatioCase& c : cases) {
    EXPECT_EQ(formatRatioField(c.value), c.field) << std::hexfloat << c.value;
  }
}

TEST(RatioField, ExamplesOfTheThreeWidths) {
  expectFields({
      {12345.0 / 32886.0 * 100.0, " 37.5"},  // 37.538...
      {37.55, " 37.6"},  // the double is just below 37.55; 16 digits reach the half
      {40000.0 / 32886.0 * 100.0, "121.6"},  // 121.63...
      {999.94, "999.9"},
      {999.95, "%1000.0"},
      {1234.5, "%1234.5"},
      {9999999.9, "%9999999.9"},
      {12345678.9, "% 12.3D+06"},
      {0.5, "  0.5"},
      {0.04, "  0.0"},
      {-5.25, " -5.3"},
      {-0.04, " -0.0"},
      {-37.5, "-37.5"},
      {-123.4, "%-123.4"},
  });
}

TEST(RatioField, SmallValuesAndZero) {
  expectFields({
      {0.0, "  0.0"},
      {0.05, "  0.1"},
      {0.96, "  1.0"},
      {0.004, "  0.0"},
      {1e-300, "  0.0"},
      {-0.96, " -1.0"},
  });
}

TEST(RatioField, CarriesThroughNines) {
  expectFields({
      {9.96, " 10.0"},
      {9.95, "  9.9"},  // stored below 9.95, and 16 digits do not reach the half
      {9.94, "  9.9"},
      {99.95, "100.0"},
      {99.94, " 99.9"},
      {-9.96, "-10.0"},
      {-99.95, "%-100.0"},  // the carry makes four positions
      {999.96, "%1000.0"},
      {9999999.94, "%9999999.9"},
  });
}

TEST(RatioField, ExponentialForm) {
  expectFields({
      {12345678.9, "% 12.3D+06"},
      {-12345678.9, "%-12.3D+06"},
      {-9999999.9, "%-10.0D+06"},  // eight positions with the sign
      {12349999.0, "% 12.3D+06"},  // only the fourth digit decides
      {12350000.0, "% 12.4D+06"},
      {99950000.0, "% 10.0D+07"},  // the carry adds a digit to the exponent
      {99949999.0, "% 99.9D+06"},
      {9999999.96, "% 10.0D+06"},  // rounding to one decimal reaches eight digits
      {1e20, "% 10.0D+19"},
      {1.5e100, "% 15.0D+99"},
  });
}

TEST(RatioPercent, ClosingLineExamples) {
  EXPECT_EQ(formatRatioField(ratioPercent(12345, 32886)), " 37.5");
  EXPECT_EQ(formatRatioField(ratioPercent(40000, 32886)), "121.6");
  EXPECT_NEAR(ratioPercent(40000, 32886), 121.63230554035152, 1e-12);
  EXPECT_EQ(ratioPercent(32886, 32886), 100.0);
  EXPECT_EQ(ratioPercent(-1, 4), -25.0);
  EXPECT_EQ(ratioPercent(1, -4), -25.0);
}

// Sizes for which plain double arithmetic, out / fs * 100.0, lands on another double than the
// extended-precision quotient and product rounded once.
TEST(RatioPercent, ExtendedPrecisionDiffersFromPlainDoubles) {
  struct Case {
    int32_t out;
    int32_t fileSize;
    double ratio;
    Bytes field;
  };
  const Case cases[] = {
      {29, 100, 29.0, " 29.0"},    // plain doubles give 28.999999999999996
      {7, 100, 7.0, "  7.0"},      // plain doubles give 7.000000000000001
      {41, 80, 51.25, " 51.3"},    // plain doubles give 51.249999999999993 and " 51.2"
      {51, 80, 63.75, " 63.8"},    // plain doubles give 63.749999999999993 and " 63.7"
      {323, 80, 403.75, "403.8"},  // plain doubles give 403.74999999999994
  };
  for (const Case& c : cases) {
    volatile double out = c.out, fileSize = c.fileSize;  // keep the plain route in doubles
    double plain = out / fileSize * 100.0;
    ASSERT_NE(plain, c.ratio) << c.out << "/" << c.fileSize;
    EXPECT_EQ(ratioPercent(c.out, c.fileSize), c.ratio) << c.out << "/" << c.fileSize;
    EXPECT_EQ(formatRatioField(ratioPercent(c.out, c.fileSize)), c.field);
  }
}

TEST(RatioPercent, ExtremeSizes) {
  const int32_t max = std::numeric_limits<int32_t>::max();
  const int32_t min = std::numeric_limits<int32_t>::min();
  EXPECT_EQ(ratioPercent(max, max), 100.0);
  EXPECT_EQ(ratioPercent(min, min), 100.0);
  EXPECT_EQ(ratioPercent(min, 1), -214748364800.0);
  EXPECT_EQ(formatRatioField(ratioPercent(min, 1)), "%-21.5D+10");
  EXPECT_EQ(formatRatioField(ratioPercent(1, max)), "  0.0");
}

TEST(TimeStamp, HundredthsRoundTheSeconds) {
  struct Case {
    TimeOfDay time;
    Bytes stamp;
  };
  const Case cases[] = {
      {{0, 0, 0, 0}, "00:00:00"},     {{12, 0, 0, 49}, "12:00:00"},
      {{12, 0, 0, 50}, "12:00:01"},   {{12, 0, 59, 50}, "12:01:00"},
      {{12, 59, 59, 50}, "13:00:00"}, {{9, 5, 7, 99}, "09:05:08"},
      {{23, 59, 59, 49}, "23:59:59"}, {{23, 59, 59, 50}, "24:00:00"},
      {{23, 59, 59, 99}, "24:00:00"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(formatTimeStamp(c.time), c.stamp) << c.stamp;
  }
}

TEST(CommandTail, Normalised) {
  struct Case {
    Bytes tail;
    Bytes name;
  };
  const Case cases[] = {
      {"", ""},
      {" foo.bmp", "FOO.BMP"},
      {" foo.bmp\r", "FOO.BMP"},
      {"  Foo Bar  ", "FOO BAR  "},
      {"   ", ""},
      {" ", ""},
      {"\tpic", "\tPIC"},  // only blanks are dropped
      {" \tpic", "\tPIC"},
      {" pic\rmore", "PIC"},  // the carriage return ends the tail
      {Bytes(" pic\0more", 9), "PIC"},
      {" \r pic", ""},
      {" a-z_{}@0", "A-Z_{}@0"},    // only a to z change
      {" \x82\x61x", "\x82\x61X"},  // the second byte of a double-byte character stays
      {" \xe0\x7a\x81\x40z", "\xe0\x7a\x81\x40Z"},
      {" x\x81", "X\x81"},  // a lead byte at the very end is a byte of its own
  };
  for (const Case& c : cases) EXPECT_EQ(normaliseCommandTail(c.tail), c.name) << c.tail;
}

TEST(EnvironmentValue, FirstExactMatch) {
  struct Case {
    std::vector<Bytes> environment;
    Bytes name;
    Bytes value;
  };
  const Case cases[] = {
      {{}, "TMP", ""},
      {{"TMP=C:\\TMP"}, "TMP", "C:\\TMP"},
      {{"tmp=C:\\LOWER"}, "TMP", ""},
      {{"TMPDIR=/tmp"}, "TMP", ""},
      {{"TMPDIR=/tmp", "TMP=D:"}, "TMP", "D:"},
      {{"XTMP=a", "TMP=b"}, "TMP", "b"},
      {{"TMP="}, "TMP", ""},
      {{"TMP=", "TMP=later"}, "TMP", ""},
      {{"TMP=first", "TMP=second"}, "TMP", "first"},
      {{"USER= a b "}, "USER", " a b "},
      {{"TMP=a=b"}, "TMP", "a=b"},
      {{"TMP"}, "TMP", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(findEnvironmentValue(c.environment, c.name), c.value)
        << (c.environment.empty() ? "" : c.environment[0]);
  }
}

TEST(AnswerParsing, AcceptedAnswers) {
  struct Case {
    Bytes line;
    Bytes answer;
  };
  const Case cases[] = {
      {"", ""},
      {"pic", "pic"},
      {"  pic.bmp  ", "pic.bmp"},
      {"   ", ""},
      {"\t \t", ""},
      {"\x81\x40", ""},                 // one double-byte blank
      {"pic\x81\x40 \x81\x40", "pic"},  // trailing double-byte blanks go too
      {"\x81\x40pic", "\x81\x40pic"},   // a leading double-byte blank is not skipped
      {"pic\t", "pic\t"},               // a trailing tab stays
      {"pic\t ", "pic\t"},
      {"\n\tpic", "pic"},  // leading line feeds and tabs are skipped
      {"\n \n pic", "pic"},
      {"my pic", "my pic"},
      {"\"my pic\"", "my pic"},
      {"  \"my pic\"  \t", "my pic"},
      {"\"abc", "abc"},  // no closing double quote: up to the end of the line
      {"\" abc ", " abc "},
      {"\"\"", ""},
      {"\"a,b\"", "a,b"},      // a comma inside double quotes is part of the answer
      {"pi\"c\"", "pi\"c\""},  // a double quote not first is an ordinary character
      {"\x83\x40pic", "\x83\x40pic"},
      {"pic\x81", "pic\x81"},  // a lone lead byte at the end is kept
  };
  for (const Case& c : cases) {
    std::optional<Bytes> answer = parseAnswer(c.line);
    ASSERT_TRUE(answer.has_value()) << c.line;
    EXPECT_EQ(*answer, c.answer) << c.line;
  }
}

TEST(AnswerParsing, RejectedAnswers) {
  const Bytes lines[] = {
      "pic,x",       "pic ,",        ",",       "  ,pic",     "pic,",
      "\"my pic\"x", "\"my pic\" x", "\"a\",b", "\"a\"\"b\"",
  };
  for (const Bytes& line : lines) EXPECT_FALSE(parseAnswer(line).has_value()) << line;
}

}  // namespace
}  // namespace veldrix
