// The built program on a UTF-8 system (LC_ALL=C.UTF-8) against the C locale, with standard
// input and output on pipes: Japanese names and names with characters that code page 932
// lacks, given on the command line and typed at the prompt; what the console shows; USER in the
// MAG header; TMP. The pseudo-terminal tests of the same are in terminal_program_test.cc.
#include <gtest/gtest.h>
#include <locale.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "tests/child_process.h"
#include "tests/shift_jis.h"
#include "tests/temp_directory.h"
#include "tools/bitmap_builder.h"

namespace veldrix {
namespace {

namespace fs = std::filesystem;

// Text as test data: UTF-8, and the Shift-JIS the program works in.
const std::string kGazo = "\xE7\x94\xBB\xE5\x83\x8F", kGazoSjis = "\x89\xE6\x91\x9C";  // 画像
const std::string kE = "\xE7\xB5\xB5", kESjis = "\x8A\x47";                            // 絵
const std::string kHyo = "\xE8\xA1\xA8", kHyoSjis = "\x95\x5C";  // 表: second byte 0x5C
const std::string kYamada = "\xE5\xB1\xB1\xE7\x94\xB0", kYamadaSjis = "\x8E\x52\x93\x63";  // 山田
const std::string kSagyo = "\xE4\xBD\x9C\xE6\xA5\xAD";                                     // 作業
const std::string kSharpS = "\xC3\x9F", kEAcute = "\xC3\xA9", kEmoji = "\xF0\x9F\x98\x80";
const std::string kArrow = "\xE2\x86\x92", kArrowSjis = "\x81\xA8";  // →

// An environment of PATH, USER=tester and the locale variables given (LC_ALL=C.UTF-8, ...);
// entries in `first` come before them (a USER there is the one the program reads).
std::vector<std::string> environment(const std::vector<std::string>& locale,
                                     const std::vector<std::string>& first = {}) {
  std::vector<std::string> env = first;
  env.push_back("PATH=/usr/bin:/bin");
  env.push_back("USER=tester");
  env.insert(env.end(), locale.begin(), locale.end());
  return env;
}
const std::vector<std::string> kUtf8 = {"LC_ALL=C.UTF-8"};
const std::vector<std::string> kC = {"LC_ALL=C"};

bool hasUtf8Locale() {
  locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
  if (utf8) freelocale(utf8);
  return utf8 != nullptr;
}

const std::string kBitmap = bmpBytes(pictureImage(64, 24, 5));

// What a conversion of kBitmap prints after its echo line, with `arrow` in its closing line:
// what it prints in the C locale, the Shift-JIS arrow there replaced.
std::string conversionLines(const std::string& arrow) {
  static const std::string inTheCLocale = [] {
    TempDirectory dir;
    dir.write("PIC.BMP", kBitmap);
    ChildResult r = runProgram(dir.path(), {"pic"}, "", environment(kC));
    const std::string echo = "bmp-name:PIC\r\n";
    EXPECT_EQ(r.output.substr(0, echo.size()), echo);
    return masked(r.output.substr(echo.size()));
  }();
  std::string lines = inTheCLocale;
  const size_t at = lines.find(" " + kArrowSjis + " ");
  EXPECT_NE(at, std::string::npos) << lines;
  if (at != std::string::npos) lines.replace(at + 1, kArrowSjis.size(), arrow);
  return lines;
}

struct Way {
  const char* label;
  bool commandLine;  // else typed at the prompt, through redirected input
};
const Way kWays[] = {{"command line", true}, {"prompt", false}};

ChildResult convert(const fs::path& directory, const Way& way, const std::string& name,
                    const std::vector<std::string>& env) {
  if (way.commandLine) return runProgram(directory, {name}, "", env);
  return runProgram(directory, {}, name + "\n\n", env);
}

// --- Japanese names ---

TEST(Utf8System, JapaneseNamesConvertAsTheirShiftJisFormsDoInTheCLocale) {
  if (!hasUtf8Locale()) GTEST_SKIP() << "this system has no C.UTF-8 locale";
  struct Case {
    std::string directory, file, magFile;              // UTF-8
    std::string directorySjis, fileSjis, magFileSjis;  // the same in Shift-JIS
  };
  const Case cases[] = {
      {kGazo, kE, kE + ".MAG", kGazoSjis, kESjis, kESjis + ".MAG"},
      // The letter after a double-byte character is upper-cased on the command line.
      {kGazo, kE + "a", kE + "A.MAG", kGazoSjis, kESjis + "a", kESjis + "A.MAG"},
      {kHyo, "pic", "PIC.MAG", kHyoSjis, "pic", "PIC.MAG"},
  };
  for (const Case& c : cases) {
    for (const Way& way : kWays) {
      const std::string label = std::string(way.label) + " " + c.directory + "/" + c.file;
      TempDirectory utf8;
      fs::create_directory(utf8.path() / c.directory);
      writeFile(utf8.path() / c.directory / (c.file + ".bmp"), kBitmap);
      ChildResult r = convert(utf8.path(), way, c.directory + "/" + c.file, environment(kUtf8));
      EXPECT_EQ(r.status, 0) << label << r.output;
      EXPECT_EQ(utf8.entries(c.directory), (std::set<std::string>{c.file + ".bmp", c.magFile}))
          << label;
      EXPECT_EQ(utf8.entries(), std::set<std::string>{c.directory}) << label;
      const std::string echoed =
          way.commandLine ? c.magFile.substr(0, c.magFile.size() - 4) : c.file;
      std::string expected =
          "bmp-name:" + c.directory + "/" + echoed + "\r\n" + conversionLines(kArrow);
      if (!way.commandLine) expected += "bmp-name:\r\n";
      EXPECT_EQ(masked(r.output), expected) << label;

      // In the C locale, with the names in Shift-JIS on disk and given in Shift-JIS: the same
      // conversion, every byte the Shift-JIS form of the UTF-8 run's.
      TempDirectory sjis;
      fs::create_directory(sjis.path() / c.directorySjis);
      writeFile(sjis.path() / c.directorySjis / (c.fileSjis + ".bmp"), kBitmap);
      ChildResult asToday =
          convert(sjis.path(), way, c.directorySjis + "/" + c.fileSjis, environment(kC));
      EXPECT_EQ(asToday.status, 0) << label << asToday.output;
      EXPECT_NE(asToday.output.find(" " + kArrowSjis + " "), std::string::npos) << label;
      EXPECT_EQ(masked(r.output), shiftJisToUtf8(masked(asToday.output))) << label;
      EXPECT_EQ(sjis.entries(c.directorySjis),
                (std::set<std::string>{c.fileSjis + ".bmp", c.magFileSjis}))
          << label;
      EXPECT_EQ(readFile(utf8.path() / c.directory / c.magFile),
                readFile(sjis.path() / c.directorySjis / c.magFileSjis))
          << label;
    }
  }
}

// --- Characters code page 932 lacks, and bytes that are not UTF-8 ---

TEST(Utf8System, NamesWithCharactersCodePage932LacksReachTheDirectoryMeant) {
  if (!hasUtf8Locale()) GTEST_SKIP() << "this system has no C.UTF-8 locale";
  struct Case {
    const char* label;
    std::string directory;
    std::string upperCase;  // as the command line gives it
  };
  const Case cases[] = {
      {"sharp s", "ma" + kSharpS, "MA" + kSharpS},
      {"e acute", "caf" + kEAcute, "CAF" + kEAcute},
      {"emoji", kEmoji, kEmoji},
      {"emoji among kanji", kGazo + kEmoji + "x", kGazo + kEmoji + "X"},
      {"Latin-1 e acute", "caf\xE9", "CAF\xE9"},
      {"a character cut short", "x\xE7\x94", "X\xE7\x94"},
      {"lead byte of a two-byte character", "ma\xC3", "MA\xC3"},
  };
  for (const Case& c : cases) {
    for (const Way& way : kWays) {
      const std::string label = std::string(c.label) + ", " + way.label;
      TempDirectory dir;
      fs::create_directory(dir.path() / c.directory);
      writeFile(dir.path() / c.directory / "pic.bmp", kBitmap);
      ChildResult r = convert(dir.path(), way, c.directory + "/pic", environment(kUtf8));
      EXPECT_EQ(r.status, 0) << label << r.output;
      EXPECT_EQ(dir.entries(), std::set<std::string>{c.directory}) << label;
      EXPECT_EQ(dir.entries(c.directory), (std::set<std::string>{"pic.bmp", "PIC.MAG"})) << label;
      // The echo shows the name with its bytes as they were given.
      std::string expected = way.commandLine ? "bmp-name:" + c.upperCase + "/PIC\r\n"
                                             : "bmp-name:" + c.directory + "/pic\r\n";
      expected += conversionLines(kArrow);
      if (!way.commandLine) expected += "bmp-name:\r\n";
      EXPECT_EQ(masked(r.output), expected) << label;
    }
  }
}

// Typed bytes are echoed as they came, whatever they are; a name is looked for and skipped.
TEST(Utf8System, TypedBytesAreEchoedAsTheyCame) {
  if (!hasUtf8Locale()) GTEST_SKIP() << "this system has no C.UTF-8 locale";
  struct Case {
    const char* label;
    std::string typed;
  };
  const Case cases[] = {
      {"kanji", kGazo},
      {"half-width katakana", "\xEF\xBD\xB1\xEF\xBE\x9F"},
      {"sharp s", "ma" + kSharpS},
      {"a character cut short", "\xE7\x94"},
      {"bytes that begin nothing", "\xFF\xFE"},
      {"a lead byte before a dot", "a\xC3.x"},
      {"a tab after a kanji", kE + "\t"},
  };
  for (const Case& c : cases) {
    TempDirectory dir;
    ChildResult r = runProgram(dir.path(), {}, c.typed + "\n\n", environment(kUtf8));
    EXPECT_EQ(r.status, 0) << c.label << r.output;
    std::string shown = c.typed;
    if (size_t tab = shown.find('\t'); tab != std::string::npos) {
      shown.replace(tab, 1, "      ");  // up to 8 bytes: the kanji has two
    }
    EXPECT_EQ(r.output, "bmp-name:" + shown + "\r\nbmp-name:\r\n") << c.label;
    EXPECT_TRUE(dir.entries().empty()) << c.label;
  }
  // Input that ends in the middle of a character: its bytes are keys of their own, then the
  // end of the input is reported.
  TempDirectory dir;
  ChildResult r = runProgram(dir.path(), {}, "a\xE7\x94", environment(kUtf8));
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(masked(r.output),
            "bmp-name:a\xE7\x94\r\nInput past end of file in module VELDRIX  at address ADDR\r\n");
}

// The rules of names count the bytes of the Shift-JIS form, as on the PC-98.
TEST(Utf8System, NamesAreCountedInShiftJisBytes) {
  if (!hasUtf8Locale()) GTEST_SKIP() << "this system has no C.UTF-8 locale";
  const std::string aiue = "\xE3\x81\x82\xE3\x81\x84\xE3\x81\x86\xE3\x81\x88";  // あいうえ
  const std::string o = "\xE3\x81\x8A";                                         // お
  std::string katakana;  // ｱｲｳｴｵｶｷｸ: eight single bytes in Shift-JIS, 24 in UTF-8
  for (int c = 0xB1; c <= 0xB8; ++c) katakana += "\xEF\xBD" + std::string(1, static_cast<char>(c));
  struct Case {
    std::string name;
    bool badName;
  };
  const Case cases[] = {{aiue, false}, {katakana, false}, {aiue + o, true}, {katakana + "9", true}};
  for (const Case& c : cases) {
    TempDirectory dir;
    dir.write(c.name + ".bmp", kBitmap);
    ChildResult r = runProgram(dir.path(), {c.name}, "", environment(kUtf8));
    if (c.badName) {
      EXPECT_EQ(r.status, 255) << c.name;
      EXPECT_EQ(
          masked(r.output),
          "bmp-name:" + c.name + "\r\n\r\nBad file name in module VELDRIX  at address ADDR\r\n");
      EXPECT_EQ(dir.entries(), std::set<std::string>{c.name + ".bmp"});
    } else {
      EXPECT_EQ(r.status, 0) << c.name << r.output;
      EXPECT_EQ(dir.entries(), (std::set<std::string>{c.name + ".bmp", c.name + ".MAG"}));
    }
  }
}

// --- The environment ---

TEST(Utf8System, UserGoesIntoTheHeaderInShiftJis) {
  if (!hasUtf8Locale()) GTEST_SKIP() << "this system has no C.UTF-8 locale";
  const std::string taro = "\xE5\xA4\xAA\xE9\x83\x8E", taroSjis = "\x91\xBE\x98\x59";  // 太郎
  struct Case {
    const char* label;
    std::vector<std::string> locale;
    std::string user;
    std::string field;  // the 18 bytes of the header's user field
  };
  const Case cases[] = {
      {"kanji", kUtf8, kYamada, kYamadaSjis + std::string(14, ' ')},
      {"a character code page 932 lacks", kUtf8, kYamada + kSharpS + "x",
       kYamadaSjis + "?x" + std::string(12, ' ')},
      {"an emoji and an invalid byte", kUtf8, kEmoji + "\xFF" + "a", "??a" + std::string(15, ' ')},
      // Cut after 18 bytes of Shift-JIS: nine kanji.
      {"ten kanji", kUtf8, kYamada + taro + kYamada + taro + kYamada,
       kYamadaSjis + taroSjis + kYamadaSjis + taroSjis + kYamadaSjis.substr(0, 2)},
      {"C locale: bytes as they are", kC, kYamada + kSharpS,
       kYamada + kSharpS + std::string(10, ' ')},
      {"C locale: cut in a character", kC, kYamada + taro + kYamada + taro,
       (kYamada + taro + kYamada).substr(0, 18)},
  };
  for (const Case& c : cases) {
    TempDirectory dir;
    dir.write("PIC.BMP", kBitmap);
    ChildResult r = runProgram(dir.path(), {"pic"}, "", environment(c.locale, {"USER=" + c.user}));
    EXPECT_EQ(r.status, 0) << c.label << r.output;
    std::string mag = readFile(dir.path() / "PIC.MAG");
    ASSERT_GE(mag.size(), 47u) << c.label;
    EXPECT_EQ(mag.substr(0, 13), "MAKI02  PC98 ") << c.label;
    EXPECT_EQ(mag.substr(13, 18), c.field) << c.label;
    EXPECT_EQ(mag.substr(31, 16), " VELDRIX Ver1.0\x1A") << c.label;
  }
}

TEST(Utf8System, TmpNamingAJapaneseDirectory) {
  if (!hasUtf8Locale()) GTEST_SKIP() << "this system has no C.UTF-8 locale";
  TempDirectory dir;
  fs::create_directory(dir.path() / kSagyo);
  std::string full = "C:" + (dir.path() / kSagyo).string();
  std::replace(full.begin(), full.end(), '/', '\\');
  for (const std::string& tmp : {kSagyo, full}) {
    dir.write("PIC.BMP", kBitmap);
    // A work file left over in lower case: the run takes it for its own and removes it.
    dir.write(kSagyo + "/veldrix.flg", "left over");
    ChildResult r = runProgram(dir.path(), {"pic"}, "", environment(kUtf8, {"TMP=" + tmp}));
    EXPECT_EQ(r.status, 0) << tmp << r.output;
    EXPECT_EQ(masked(r.output), "bmp-name:PIC\r\n" + conversionLines(kArrow)) << tmp;
    EXPECT_EQ(dir.entries(), (std::set<std::string>{"PIC.BMP", "PIC.MAG", kSagyo})) << tmp;
    EXPECT_TRUE(dir.entries(kSagyo).empty()) << tmp;
    fs::remove(dir.path() / "PIC.MAG");
  }
  // A Japanese directory that does not exist.
  ChildResult r = runProgram(dir.path(), {"pic"}, "", environment(kUtf8, {"TMP=" + kGazo}));
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(masked(r.output),
            "bmp-name:PIC\r\n\r\nPath not found in module VELDRIX  at address ADDR\r\n");
}

// LC_ALL, else LC_CTYPE, else LANG names the locale, as for every program on the system.
TEST(Utf8System, TheLocaleVariablesDecideTheCharacterSetOutside) {
  if (!hasUtf8Locale()) GTEST_SKIP() << "this system has no C.UTF-8 locale";
  struct Case {
    std::vector<std::string> locale;
    bool utf8;
  };
  const Case cases[] = {
      {{}, false},
      {{"LANG=C.UTF-8"}, true},
      {{"LC_CTYPE=C.UTF-8"}, true},
      {{"LC_ALL=C.utf8"}, true},
      {{"LANG=C.UTF-8", "LC_CTYPE=C"}, false},
      {{"LC_ALL=C", "LC_CTYPE=C.UTF-8"}, false},
      {{"LC_ALL=C.UTF-8", "LC_CTYPE=POSIX"}, true},
      {{"LANG=C.UTF-8", "LC_MESSAGES=C"}, true},
      {{"LANG=xx_XX.SJIS"}, false},  // not installed: the C locale
  };
  for (const Case& c : cases) {
    std::string label;
    for (const std::string& v : c.locale) label += v + " ";
    TempDirectory dir;
    dir.write("PIC.BMP", kBitmap);
    ChildResult r = runProgram(dir.path(), {"pic"}, "", environment(c.locale));
    EXPECT_EQ(r.status, 0) << label << r.output;
    EXPECT_EQ(masked(r.output), "bmp-name:PIC\r\n" + conversionLines(c.utf8 ? kArrow : kArrowSjis))
        << label;
  }
}

}  // namespace
}  // namespace veldrix
