// The character-set boundary over the C library's code page 932: what a UTF-8 system's names,
// arguments, keys and console text become inside and how they come back out.
#include "host/iconv_code_page.h"

#include <gtest/gtest.h>
#include <locale.h>
#include <stdlib.h>

#include <random>

#include "dos/dos_names.h"
#include "dos/outside_charset.h"
#include "dos/utf8.h"
#include "host/posix_host.h"
#include "tests/carried_codes.h"
#include "tests/hex_text.h"
#include "tests/utf8_locale.h"

namespace veldrix {
namespace {

// Characters as test data, in UTF-8 (outside) and code page 932 (inside).
const Bytes kGazo = "\xE7\x94\xBB\xE5\x83\x8F", kGazoInside = "\x89\xE6\x91\x9C";  // 画像
const Bytes kE = "\xE7\xB5\xB5", kEInside = "\x8A\x47";                            // 絵
const Bytes kHyo = "\xE8\xA1\xA8", kHyoInside = "\x95\x5C";  // 表: second byte 0x5C
const Bytes kSharpS = "\xC3\x9F", kEAcute = "\xC3\xA9", kEmoji = "\xF0\x9F\x98\x80";  // ß é 😀
const Bytes kArrow = "\xE2\x86\x92", kArrowInside = "\x81\xA8";                       // →
const Bytes kLost = "\xF9\xFC";

// The ASCII bytes of a text in order; for inside text only those that are units of their own.
Bytes asciiOfOutside(const Bytes& text) {
  Bytes ascii;
  for (unsigned char c : text) {
    if (c < 0x80) ascii += static_cast<char>(c);
  }
  return ascii;
}
Bytes asciiUnitsOfInside(const Bytes& text) {
  Bytes ascii;
  for (const Bytes& unit : splitUnits(text)) {
    if (unit.size() == 1 && static_cast<unsigned char>(unit[0]) < 0x80) ascii += unit;
  }
  return ascii;
}

// Every way into the program must bring an outside text in whole: the same bytes out again, and
// each ASCII byte (a "/", a ".") a unit of its own, never the second byte of a character.
void expectExactTrip(OutsideCharset& charset, const Bytes& outside) {
  Bytes inside = charset.toInside(outside);
  EXPECT_EQ(charset.nameToOutside(inside), outside) << hex(outside);
  EXPECT_EQ(charset.textToOutside(inside), outside) << hex(outside);
  EXPECT_EQ(asciiUnitsOfInside(inside), asciiOfOutside(outside)) << hex(outside);
}

// --- Learning the character set ---

TEST(OutsideCharsetCodeset, OnlyUtf8InAnySpellingConverts) {
  struct Row {
    const char* label;
    bool converts;
  };
  const Row rows[] = {
      {"UTF-8", true},   {"utf-8", true},           {"UTF8", true},       {"utf8", true},
      {"UTF_8", true},   {"ANSI_X3.4-1968", false}, {"SHIFT_JIS", false}, {"CP932", false},
      {"EUC-JP", false}, {"ISO-8859-1", false},     {"UTF-16", false},    {"UTF-8x", false},
      {"", false},
  };
  for (const Row& row : rows) {
    OutsideCharset charset(codePageForCodeset(row.label));
    EXPECT_EQ(charset.converts(), row.converts) << row.label;
  }
}

// Sets LC_ALL for the life of the object and puts the environment and LC_CTYPE back after.
class LocaleVariable {
 public:
  explicit LocaleVariable(const char* value) {
    const char* old = getenv("LC_ALL");
    if (old) saved_ = old;
    hadValue_ = old != nullptr;
    setenv("LC_ALL", value, 1);
  }
  ~LocaleVariable() {
    if (hadValue_) {
      setenv("LC_ALL", saved_.c_str(), 1);
    } else {
      unsetenv("LC_ALL");
    }
    setlocale(LC_CTYPE, "C");
  }

 private:
  std::string saved_;
  bool hadValue_ = false;
};

TEST(OutsideCharsetCodeset, LearnedFromTheLocale) {
  if (!Utf8Locale().ok()) GTEST_SKIP() << "this system has no C.UTF-8 locale";
  struct Row {
    const char* label;  // the value of LC_ALL
    bool converts;
  };
  const Row rows[] = {
      {"C.UTF-8", true}, {"C.utf8", true},      {"C", false},
      {"POSIX", false},  {"xx_XX.SJIS", false},  // not installed: the C library stays with C
  };
  for (const Row& row : rows) {
    LocaleVariable variable(row.label);
    OutsideCharset charset(codePageForCodeset(codesetOfLocale()));
    EXPECT_EQ(charset.converts(), row.converts) << row.label;
  }
}

// --- Outside to inside and back ---

TEST(OutsideCharsetNames, StandardCharactersBecomeTheirCodePage932Bytes) {
  struct Row {
    const char* label;
    Bytes outside;
    Bytes inside;
  };
  const Row rows[] = {
      {"ASCII", "Pic_1.bmp ~\\x", "Pic_1.bmp ~\\x"},
      {"control bytes", Bytes("\0\x01\x1b\x7f", 4), Bytes("\0\x01\x1b\x7f", 4)},
      {"kanji and a separator", kGazo + "/" + kE, kGazoInside + "/" + kEInside},
      {"second byte 0x5C", kHyo + "\\" + kHyo, kHyoInside + "\\" + kHyoInside},
      {"hiragana", "\xE3\x81\x82\xE3\x81\x84", "\x82\xA0\x82\xA2"},
      {"full-width forms", "\xEF\xBC\xA1\xEF\xBC\x91", "\x82\x60\x82\x50"},
      {"half-width katakana", "\xEF\xBD\xB1\xEF\xBE\x9F", "\xB1\xDF"},
      {"arrow", kArrow, kArrowInside},
      {"full-width tilde", "\xEF\xBD\x9E", "\x81\x60"},
  };
  for (const Row& row : rows) {
    OutsideCharset charset(codePageForCodeset("UTF-8"));
    EXPECT_EQ(charset.toInside(row.outside), row.inside) << row.label;
    EXPECT_EQ(charset.nameToOutside(row.inside), row.outside) << row.label;
    EXPECT_EQ(charset.textToOutside(row.inside), row.outside) << row.label;
    EXPECT_EQ(charset.toInsideIfKnown(row.outside), row.inside) << row.label;
    EXPECT_EQ(charset.toInsideForHeader(row.outside), row.inside) << row.label;
  }
}

TEST(OutsideCharsetNames, CharactersCodePage932LacksAreCarriedInUserDefinedCodes) {
  OutsideCharset charset(codePageForCodeset("UTF-8"));
  // Codes in the order of first appearance, the same code whenever the character comes again.
  EXPECT_EQ(charset.toInside("ma" + kSharpS + "/pic"), "ma" + carriedCode(0) + "/pic");
  EXPECT_EQ(charset.toInside("caf" + kEAcute + kSharpS), "caf" + carriedCode(1) + carriedCode(0));
  EXPECT_EQ(charset.toInside(kEmoji + "/" + kEAcute), carriedCode(2) + "/" + carriedCode(1));
  EXPECT_EQ(charset.nameToOutside(carriedCode(0) + carriedCode(1) + carriedCode(2)),
            kSharpS + kEAcute + kEmoji);
  EXPECT_EQ(charset.textToOutside(carriedCode(2) + "x"), kEmoji + "x");
  // Each is one double-byte unit: a name splits where the user meant, and the letter after it
  // is upper-cased.
  Bytes inside = charset.toInside("ma" + kSharpS + "/p" + kSharpS + "c");
  EXPECT_EQ(splitPath(inside),
            (std::vector<Bytes>{"ma" + carriedCode(0), "p" + carriedCode(0) + "c"}));
  EXPECT_EQ(charset.nameToOutside(upperCaseName(inside)), "MA" + kSharpS + "/P" + kSharpS + "C");
}

TEST(OutsideCharsetNames, CharactersWhoseCodePage932FormMeansAnotherAreCarried) {
  // Each has a code page 932 form in the C library, but that form converts back into another
  // character, or (the yen sign) into the directory separator.
  const uint32_t characters[] = {0xA5, 0xA2, 0xA3, 0xAC, 0x2014, 0x2016, 0x203E, 0x2212, 0x301C};
  OutsideCharset charset(codePageForCodeset("UTF-8"));
  int n = 0;
  for (uint32_t c : characters) {
    const Bytes outside = Bytes("a") + utf8Of(c) + "b";
    EXPECT_EQ(charset.toInside(outside), Bytes("a") + carriedCode(n++) + "b") << hex(outside);
    expectExactTrip(charset, outside);
    EXPECT_EQ(splitPath(charset.toInside(outside)).size(), 1u) << hex(outside);
  }
}

TEST(OutsideCharsetNames, PrivateUseCharactersDoNotMeetTheCarriedCodes) {
  // Code page 932 keeps U+E000 to U+E757 at 0xF040 to 0xF9FC, where the carried characters go.
  const Bytes first = utf8Of(0xE000), last = utf8Of(0xE757);
  OutsideCharset charset(codePageForCodeset("UTF-8"));
  EXPECT_EQ(charset.toInside(kSharpS), carriedCode(0));
  EXPECT_EQ(charset.toInside(first), carriedCode(1));
  EXPECT_EQ(charset.toInside(last), carriedCode(2));
  EXPECT_EQ(charset.nameToOutside(carriedCode(0) + carriedCode(1) + carriedCode(2)),
            kSharpS + first + last);
}

TEST(OutsideCharsetNames, CharactersTheCLibraryWouldDropAreCarried) {
  // The C library turns tag characters into nothing at all; here they must survive.
  OutsideCharset charset(codePageForCodeset("UTF-8"));
  const Bytes tag = utf8Of(0xE0041);
  EXPECT_EQ(charset.toInside("a" + tag), "a" + carriedCode(0));
  expectExactTrip(charset, "a" + tag + "/" + tag);
}

TEST(OutsideCharsetNames, MixturesComeBackExactly) {
  const Bytes texts[] = {
      "",
      kGazo + "/" + kE + ".bmp",
      "ma" + kSharpS + "/caf" + kEAcute + "/" + kEmoji + kGazo + "/pic",
      kHyo + "\\" + kSharpS + "\\" + kHyo + "." + kEAcute,
      "\xEF\xBD\xB1" + kEmoji + "\xEF\xBD\xB2" + kArrow + "x",
      utf8Of(0x10FFFF) + utf8Of(0x800) + utf8Of(0x80) + utf8Of(0xFFFF) + utf8Of(0x3000),
  };
  OutsideCharset charset(codePageForCodeset("UTF-8"));
  for (const Bytes& text : texts) expectExactTrip(charset, text);
}

TEST(OutsideCharsetNames, InvalidUtf8BytesAreCarriedOneByOne) {
  struct Row {
    const char* label;
    Bytes outside;
    int carriedBytes;
  };
  const Row rows[] = {
      {"Latin-1 e acute before a separator", "caf\xE9/pic", 1},
      {"lead byte before a separator", "ma\xC3/pic", 1},
      {"three-byte character cut short before a separator", "\xE7\x94/x", 2},
      {"stray second bytes", "\x80\xBF.", 2},
      {"overlong slash",
       "a\xC0\xAF"
       "b",
       2},
      {"surrogate", "\xED\xA0\x80/", 3},
      {"past U+10FFFF", "\xF4\x90\x80\x80/", 4},
      {"lead byte at the end", "pic\xE3", 1},
      {"byte 0xFF", "\xFF\xFE/", 2},
      {"valid after invalid", "\xC3" + kSharpS + "\xC3", 2},
  };
  for (const Row& row : rows) {
    OutsideCharset charset(codePageForCodeset("UTF-8"));
    expectExactTrip(charset, row.outside);
    Bytes inside = charset.toInside(row.outside);
    int userDefined = 0;
    for (const Bytes& unit : splitUnits(inside)) {
      userDefined += unit.size() == 2 && static_cast<unsigned char>(unit[0]) >= 0xF0;
    }
    EXPECT_EQ(userDefined, row.carriedBytes + (row.outside.find(kSharpS) != Bytes::npos))
        << row.label;
  }
}

TEST(OutsideCharsetNames, EverySingleByteValueComesBackAndSwallowsNothing) {
  OutsideCharset charset(codePageForCodeset("UTF-8"));
  for (int b = 0; b < 256; ++b) {
    const Bytes byte(1, static_cast<char>(b));
    Bytes inside = charset.toInside(byte);
    EXPECT_EQ(inside.size(), b < 0x80 ? 1u : 2u) << b;
    EXPECT_EQ(charset.nameToOutside(inside), byte) << b;
    expectExactTrip(charset, byte + "/.");
    EXPECT_EQ(splitPath(charset.toInside(byte + "/x")).size(), b == '/' || b == '\\' ? 3u : 2u);
  }
}

// Outside texts of every kind: random bytes, pieces of valid UTF-8 and separators.
std::vector<Bytes> randomTexts(int count, uint32_t seed) {
  std::mt19937 random(seed);
  const Bytes pieces[] = {"/",
                          "\\",
                          ".",
                          "a",
                          "Z",
                          kGazo,
                          kE,
                          kHyo,
                          kSharpS,
                          kEAcute,
                          kEmoji,
                          kArrow,
                          "\xEF\xBD\xB1",
                          utf8Of(0xA5),
                          utf8Of(0xE000),
                          "\xE3\x81",
                          "\xC3"};
  std::vector<Bytes> texts;
  for (int t = 0; t < count; ++t) {
    Bytes text;
    for (int n = static_cast<int>(random() % 24); n > 0; --n) {
      if (random() % 2) {
        text += static_cast<char>(random() % 256);
      } else {
        text += pieces[random() % std::size(pieces)];
      }
    }
    texts.push_back(text);
  }
  return texts;
}

TEST(OutsideCharsetNames, RandomByteStringsComeBackExactly) {
  OutsideCharset charset(codePageForCodeset("UTF-8"));
  for (const Bytes& text : randomTexts(3000, 7)) expectExactTrip(charset, text);
}

TEST(OutsideCharsetNames, DirectoryEntriesTakeOnlyCodesAlreadyGiven) {
  OutsideCharset charset(codePageForCodeset("UTF-8"));
  Bytes name = charset.toInside("ma" + kSharpS + "\xE9");
  EXPECT_EQ(charset.toInsideIfKnown("MA" + kSharpS + "\xE9"), upperCaseName(name));
  EXPECT_EQ(charset.toInsideIfKnown(kGazo + ".BMP"), kGazoInside + ".BMP");
  // An entry with a character no name has: no name can be it, and no code is used up on it.
  EXPECT_EQ(charset.toInsideIfKnown("caf" + kEAcute), std::nullopt);
  EXPECT_EQ(charset.toInsideIfKnown("x\xFF"), std::nullopt);
  EXPECT_EQ(charset.toInside(kEAcute), carriedCode(2));
}

TEST(OutsideCharsetNames, WhenTheCodesRunOutFurtherCharactersAreLost) {
  OutsideCharset charset(codePageForCodeset("UTF-8"));
  // Hangul syllables: code page 932 has none of them.
  for (int n = 0; n < OutsideCharset::kCarriedCodes; ++n) {
    ASSERT_EQ(charset.toInside(utf8Of(0xAC00 + n)), carriedCode(n)) << n;
  }
  EXPECT_EQ(carriedCode(OutsideCharset::kCarriedCodes - 1), "\xF9\xFB");
  const Bytes late = utf8Of(0xAC00 + OutsideCharset::kCarriedCodes);
  Bytes inside = charset.toInside("dir/" + late + "/pic");
  EXPECT_EQ(inside, "dir/" + kLost + "/pic");
  // A name with a lost character names no file; the console shows U+FFFD.
  EXPECT_EQ(charset.nameToOutside(inside), std::nullopt);
  EXPECT_EQ(charset.textToOutside(inside), "dir/\xEF\xBF\xBD/pic");
  EXPECT_EQ(charset.toInsideIfKnown(late), std::nullopt);
  // What had a code keeps it, and standard characters still convert.
  EXPECT_EQ(charset.toInside(utf8Of(0xAC00) + kGazo), carriedCode(0) + kGazoInside);
  EXPECT_EQ(charset.nameToOutside(carriedCode(0) + carriedCode(1878)),
            utf8Of(0xAC00) + utf8Of(0xAC00 + 1878));
}

TEST(OutsideCharsetNames, InsideBytesThatDoNotConvertPassAsTheyAre) {
  OutsideCharset charset(codePageForCodeset("UTF-8"));
  const Bytes texts[] = {
      "\x85\x40",      // a double-byte code without a character
      "p\x82",         // a lead byte at the end
      "\xF0\x40",      // a user-defined code nothing was given
      "\x80\xA0\xFD",  // single bytes without a character
      "\x81\x0Ax",     // a lead byte before a line feed
  };
  for (const Bytes& text : texts) {
    EXPECT_EQ(charset.textToOutside(text), text) << hex(text);
    EXPECT_EQ(charset.nameToOutside(text), text) << hex(text);
  }
}

// --- The MAG header's user field ---

TEST(OutsideCharsetHeader, WhatCodePage932LacksBecomesAQuestionMark) {
  struct Row {
    const char* label;
    Bytes outside;
    Bytes inside;
  };
  const Row rows[] = {
      {"ASCII", "tester", "tester"},
      {"kanji", "\xE5\xB1\xB1\xE7\x94\xB0", "\x8E\x52\x93\x63"},  // 山田
      {"half-width katakana", "\xEF\xBD\xB1", "\xB1"},
      {"sharp s", "ma" + kSharpS + "x", "ma?x"},
      {"emoji and e acute", kEmoji + kEAcute, "??"},
      {"yen sign", utf8Of(0xA5) + "100", "?100"},
      {"private use", utf8Of(0xE000), "?"},
      {"invalid bytes", "a\xFF\xC3", "a??"},
  };
  for (const Row& row : rows) {
    OutsideCharset charset(codePageForCodeset("UTF-8"));
    EXPECT_EQ(charset.toInsideForHeader(row.outside), row.inside) << row.label;
    // The header uses no code: the next carried character still gets the first one.
    EXPECT_EQ(charset.toInside(utf8Of(0xAC00)), carriedCode(0)) << row.label;
  }
}

// --- Streams ---

TEST(OutsideCharsetStreams, OutputInPiecesIsTheWholeConverted) {
  OutsideCharset charset(codePageForCodeset("UTF-8"));
  Bytes inside = charset.toInside("ma" + kSharpS + kGazo + "/" + kHyo + "\xFF") + "end ( 1 " +
                 kArrowInside + " 2 )\r\n\x82";
  Bytes whole = charset.textToOutside(inside);
  for (size_t cut = 0; cut <= inside.size(); ++cut) {
    for (size_t cut2 = cut; cut2 <= inside.size(); cut2 += 3) {
      ConsoleOutputConverter stream(charset);
      Bytes out = stream.convert(inside.substr(0, cut));
      out += stream.convert(inside.substr(cut, cut2 - cut));
      out += stream.convert(inside.substr(cut2));
      out += stream.flush();
      ASSERT_EQ(out, whole) << cut << " " << cut2;
    }
  }
}

TEST(OutsideCharsetStreams, OutputHoldsALeadByteUntilItsSecondByte) {
  OutsideCharset charset(codePageForCodeset("UTF-8"));
  ConsoleOutputConverter stream(charset);
  EXPECT_EQ(stream.convert("end ( \x81"), "end ( ");
  EXPECT_EQ(stream.convert("\xA8 2"), kArrow + " 2");
  EXPECT_EQ(stream.convert("\x95"), "");
  EXPECT_EQ(stream.convert("\x5C"), kHyo);  // the second byte 0x5C is no backslash
  EXPECT_EQ(stream.convert("\x82"), "");
  EXPECT_EQ(stream.flush(), "\x82");  // a lead byte left at the end: as it is
  EXPECT_EQ(stream.flush(), "");
}

TEST(OutsideCharsetStreams, InputByteByByteIsTheWholeConverted) {
  for (const Bytes& text : randomTexts(500, 11)) {
    OutsideCharset whole(codePageForCodeset("UTF-8"));
    OutsideCharset streamed(codePageForCodeset("UTF-8"));
    ConsoleInputConverter stream(streamed);
    Bytes inside;
    for (unsigned char b : text) inside += stream.convert(b);
    inside += stream.flush();
    ASSERT_EQ(inside, whole.toInside(text)) << hex(text);
    EXPECT_FALSE(stream.holdsPartialCharacter());
  }
}

TEST(OutsideCharsetStreams, InputDeliversACharacterWhenItIsComplete) {
  OutsideCharset charset(codePageForCodeset("UTF-8"));
  ConsoleInputConverter stream(charset);
  EXPECT_EQ(stream.convert('p'), "p");
  // 絵: three bytes in, two out, on the last byte.
  EXPECT_EQ(stream.convert(0xE7), "");
  EXPECT_TRUE(stream.holdsPartialCharacter());
  EXPECT_EQ(stream.convert(0xB5), "");
  EXPECT_EQ(stream.convert(0xB5), kEInside);
  EXPECT_FALSE(stream.holdsPartialCharacter());
  // Half-width katakana: three bytes in, one out.
  EXPECT_EQ(stream.convert(0xEF), "");
  EXPECT_EQ(stream.convert(0xBD), "");
  EXPECT_EQ(stream.convert(0xB1), "\xB1");
  // An emoji: four bytes in, a user-defined code out.
  for (size_t i = 0; i + 1 < kEmoji.size(); ++i) EXPECT_EQ(stream.convert(kEmoji[i]), "");
  EXPECT_EQ(stream.convert(kEmoji.back()), carriedCode(0));
  // A character cut short by a "/": its byte on its own, then the "/".
  EXPECT_EQ(stream.convert(0xE3), "");
  EXPECT_EQ(stream.convert('/'), carriedCode(1) + "/");
  // Cut short by the end of input.
  EXPECT_EQ(stream.convert(0xE3), "");
  EXPECT_EQ(stream.convert(0x81), "");
  EXPECT_EQ(stream.flush(), carriedCode(1) + carriedCode(2));
  EXPECT_FALSE(stream.holdsPartialCharacter());
  // The carried characters come out again as they went in.
  EXPECT_EQ(charset.textToOutside(carriedCode(0) + carriedCode(1) + carriedCode(2)),
            kEmoji + "\xE3\x81");
}

// --- Without UTF-8 outside ---

TEST(OutsideCharsetPassthrough, EveryBytePassesUnchanged) {
  Bytes all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  std::vector<Bytes> texts = randomTexts(200, 3);
  texts.push_back(all);
  texts.push_back(kGazo + "/" + kSharpS + "\xFF" + kGazoInside + carriedCode(0) + kLost);
  for (const char* codeset : {"ANSI_X3.4-1968", "SHIFT_JIS", "ISO-8859-1", ""}) {
    OutsideCharset charset(codePageForCodeset(codeset));
    ASSERT_FALSE(charset.converts());
    ConsoleOutputConverter output(charset);
    for (const Bytes& text : texts) {
      EXPECT_EQ(charset.toInside(text), text) << codeset;
      EXPECT_EQ(charset.toInsideIfKnown(text), text) << codeset;
      EXPECT_EQ(charset.toInsideForHeader(text), text) << codeset;
      EXPECT_EQ(charset.nameToOutside(text), text) << codeset;
      EXPECT_EQ(charset.textToOutside(text), text) << codeset;
      EXPECT_EQ(output.convert(text), text) << codeset;
      ConsoleInputConverter input(charset);
      Bytes typed;
      for (unsigned char b : text) typed += input.convert(b);
      EXPECT_EQ(typed + input.flush(), text) << codeset;
    }
    for (const Bytes& unit :
         {Bytes("a"), Bytes("\x07"), kGazoInside.substr(0, 2), carriedCode(0)}) {
      EXPECT_EQ(charset.terminalColumns(unit), screenColumns(unit)) << codeset;
    }
  }
}

// --- Terminal columns ---

TEST(OutsideCharsetColumns, CarriedCharactersMayBeNarrowerOnATerminal) {
  Utf8Locale locale;
  if (!locale.ok()) GTEST_SKIP() << "this system has no C.UTF-8 locale";
  OutsideCharset charset(codePageForCodeset("UTF-8"));
  Bytes carried = charset.toInside(kSharpS + kEmoji + "\xFF" + utf8Of(0x301));
  struct Row {
    const char* label;
    Bytes character;
    int screen;
    int terminal;
  };
  const Row rows[] = {
      {"ASCII", "a", 1, 1},
      {"bell", "\a", 0, 0},
      {"kanji", kEInside, 2, 2},
      {"hiragana", "\x82\xA0", 2, 2},
      {"half-width katakana", "\xB1", 1, 1},
      {"sharp s", carried.substr(0, 2), 2, 1},
      {"emoji", carried.substr(2, 2), 2, 2},
      {"invalid byte", carried.substr(4, 2), 2, 1},
      {"combining accent", carried.substr(6, 2), 2, 0},
      {"lost character", kLost, 2, 1},
      {"code without a character", "\x85\x40", 2, 2},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(screenColumns(row.character), row.screen) << row.label;
    EXPECT_EQ(charset.terminalColumns(row.character), row.terminal) << row.label;
  }
}

}  // namespace
}  // namespace veldrix
