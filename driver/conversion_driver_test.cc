/*
 * Tests the driver's helpers directly on names and environment values, then whole program runs on
 * an in-memory host. A run test sets up the tail, environment, files and typed keys before
 * runProgram, which uses them, then compares the exit status, the console text and the files left
 * on the host. Each run gets a host of its own, so no file passes from one to the next.
 */
#include "driver/conversion_driver.h"

#include <gtest/gtest.h>

#include <regex>

#include "host/memory_host.h"
#include "tests/fake_run.h"
#include "tests/faulty_host.h"
#include "tools/bitmap_builder.h"

namespace veldrix {
namespace {

// A regular expression, not plain text: the two groups of hexadecimal digits may have any value.
// It goes after the error message in a pattern.
const char kReportLine[] = " in module VELDRIX  at address [0-9A-F]{4}:[0-9A-F]{4}\r\n";
const char kWorkFiles[][16] = {"VELDRIX.FLG", "VELDRIX.PIC", "VELDRIX.FLA", "VELDRIX.FLB"};

// The rule looks at the last byte alone, so 0x5C as the second byte of a double-byte character
// counts as a backslash and gets none added, while a character ending in 0xA0 does get one.
TEST(DriverWorkDirectoryPrefix, BackslashAddedUnlessPresent) {
  struct Case {
    Bytes tmp;
    Bytes prefix;
  };
  const Case cases[] = {
      {"", ""},
      {"C:\\TMP", "C:\\TMP\\"},
      {"C:\\TMP\\", "C:\\TMP\\"},
      {"D:", "D:"},
      {"work", "work\\"},
      {"C:/tmp", "C:/tmp\\"},  // only "\" and ":" count
      {" ", " \\"},
      {"C:\\\x95\x5c", "C:\\\x95\x5c"},  // a double-byte character ending in 0x5C
      {"C:\\\x82\xa0", "C:\\\x82\xa0\\"},
  };
  for (const Case& c : cases) EXPECT_EQ(workDirectoryPrefix(c.tmp), c.prefix) << c.tmp;
}

TEST(DriverUserField, EighteenBytes) {
  struct Case {
    Bytes user;
    Bytes field;
  };
  const Case cases[] = {
      {"", "VELDRIX" + Bytes(11, ' ')},
      {"abc", "abc" + Bytes(15, ' ')},
      {"abcdefghijklmnopqr", "abcdefghijklmnopqr"},
      {"abcdefghijklmnopqrstuvwxy", "abcdefghijklmnopqr"},
      {" ", Bytes(18, ' ')},                                   // a blank is not empty
      {Bytes(17, 'a') + "\x82\xa0", Bytes(17, 'a') + "\x82"},  // cut inside a character
  };
  for (const Case& c : cases) EXPECT_EQ(userFieldFor(c.user), c.field) << c.user;
}

TEST(DriverCutAtFirstDot, KeepsTheBytesBeforeTheFirstDotOfTheLastComponent) {
  struct Case {
    Bytes name;
    Bytes cut;
  };
  // One literal is split after 0x5C because the "b" that follows is a hexadecimal digit and would
  // join the escape. That 0x5C belongs to a character, so the whole name is one component and the
  // cut falls at its first dot, giving "a".
  const Case cases[] = {
      {"PIC", "PIC"},
      {"PIC.BMP", "PIC"},
      {"pic.tar.bmp", "pic"},
      {".", ""},
      {".BMP", ""},
      {"", ""},
      {"A B.", "A B"},
      {"..\\PIC.BMP", "..\\PIC"},
      {"DIR.X\\PIC.BMP", "DIR.X\\PIC"},
      {"sub.d/pic", "sub.d/pic"},
      {"./pic.bmp", "./pic"},
      {"a.b/c.d\\e.f", "a.b/c.d\\e"},
      {"sub.d/.x", "sub.d/"},
      {"sub.d\\", "sub.d\\"},
      {"C:PIC.BMP", "C:PIC"},
      {"C:.BMP", "C:"},
      {"c:\\users\\first.last\\pic.bmp", "c:\\users\\first.last\\pic"},
      {"1:x.y", "1:x"},  // no drive: the ":" is part of the component
      // The second byte 0x5C of a double-byte character separates nothing; a "\" after one does.
      {"\x95\x5c.bmp", "\x95\x5c"},
      {"d.x\\\x95\x5c.bmp", "d.x\\\x95\x5c"},
      {"a.\x95\x5c"
       "b.c",
       "a"},
      {"a.\x95/b.c", "a"},       // a lead byte takes the byte after it, whatever it is
      {"d.x/\x95", "d.x/\x95"},  // a lead byte at the end stands alone
  };
  for (const Case& c : cases) EXPECT_EQ(cutAtFirstDot(c.name), c.cut) << c.name;
}

BmpOptions sizeField(int32_t value) {
  BmpOptions options;
  options.fileSizeField = value;
  return options;
}

// This picture converts without a colour reduction, so its console text has no "reduce colours"
// line; progressLines() fits it for that reason.
Bytes smallBitmap(const BmpOptions& options = {}) {
  return bmpBytes(pictureImage(16, 4, 7), options);
}

Bytes progressLines() {
  // The lines stand in the driver's pass order. None of their characters is special in a regular
  // expression, so the text can also be set into a pattern as it is.
  return "12:34:56  make flag pic\r\n"
         "12:34:56  xor flag\r\n"
         "12:34:56  make flag_a flag_b\r\n"
         "12:34:56  make mag\r\n";
}

// The length of the MAG file the small bitmap converts into.
int32_t magSizeOfSmallBitmap() {
  MemoryHost host;
  host.tail = " PIC";
  host.addFile("C:\\PIC.BMP", smallBitmap());
  RunOutcome o = runProgram(host);
  EXPECT_EQ(o.status, 0) << o.output;
  // A run without a MAG file gives -1, which fails the callers' ASSERT_GT before any size is
  // worked out from it.
  return host.hasFile("C:\\PIC.MAG") ? static_cast<int32_t>(host.fileData("C:\\PIC.MAG").size())
                                     : -1;
}

void expectNoWorkFiles(const MemoryHost& host, const Bytes& directory) {
  for (const char* name : kWorkFiles) EXPECT_FALSE(host.hasFile(directory + name)) << name;
}

TEST(DriverRun, CommandLineConversion) {
  const int32_t magSize = magSizeOfSmallBitmap();
  ASSERT_GT(magSize, 127);
  MemoryHost host;
  host.tail = " pic.bmp";
  // The size field is set apart from the real file length, and the ratio uses the field: four
  // times the MAG size gives 1/4, shown as 25.0%, whatever the MAG size is.
  host.addFile("C:\\PIC.BMP", smallBitmap(sizeField(4 * magSize)));
  RunOutcome o = runProgram(host);
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.output, "bmp-name:PIC\r\n" + progressLines() + "12:34:56  end ( " +
                          std::to_string(4 * magSize) + " \x81\xA8 " + std::to_string(magSize) +
                          " [ 25.0%] )\r\n");
  EXPECT_TRUE(host.hasFile("C:\\PIC.MAG"));
  expectNoWorkFiles(host, "C:\\");
  EXPECT_EQ(host.openHandles(), 0u);
  EXPECT_TRUE(host.keys.empty());
}

TEST(DriverRun, ClosingLineRatioForNegativeAndZeroSizeFields) {
  const int32_t magSize = magSizeOfSmallBitmap();
  ASSERT_GT(magSize, 127);
  const Bytes sizeText = std::to_string(magSize);
  struct Case {
    int32_t fileSizeField;
    // The text from just after "end (", so it starts with the size field itself: a blank or a
    // minus sign, then the digits.
    Bytes afterArrow;
  };
  // The MAG size over -2 times itself is -50.0%, over -8 times itself -12.5%, over itself 100.0%.
  // A field of 0 cannot divide, so dashes take the ratio's place.
  const Case cases[] = {
      {-2 * magSize, "-" + std::to_string(2 * magSize) + " \x81\xA8 " + sizeText + " [-50.0%] )"},
      {-8 * magSize, "-" + std::to_string(8 * magSize) + " \x81\xA8 " + sizeText + " [-12.5%] )"},
      {0, " 0 \x81\xA8 " + sizeText + " [  ---%] )"},
      {magSize, " " + sizeText + " \x81\xA8 " + sizeText + " [100.0%] )"},
  };
  for (const Case& c : cases) {
    MemoryHost host;
    host.tail = " PIC";
    host.addFile("C:\\PIC.BMP", smallBitmap(sizeField(c.fileSizeField)));
    RunOutcome o = runProgram(host);
    EXPECT_EQ(o.status, 0) << c.fileSizeField;
    EXPECT_EQ(o.output,
              "bmp-name:PIC\r\n" + progressLines() + "12:34:56  end (" + c.afterArrow + "\r\n")
        << c.fileSizeField;
    EXPECT_EQ(host.fileData("C:\\PIC.MAG").size(), static_cast<size_t>(magSize));
    expectNoWorkFiles(host, "C:\\");
  }
}

TEST(DriverRun, ZeroSizeFieldInInteractiveModeGoesOnToTheNextPrompt) {
  MemoryHost host;
  host.addFile("C:\\PIC.BMP", smallBitmap(sizeField(0)));
  host.type("pic\r\n\r\n");
  RunOutcome o = runProgram(host);
  EXPECT_EQ(o.status, 0);
  EXPECT_TRUE(
      std::regex_match(o.output, std::regex("bmp-name:pic\r\n(12:34:56  [a-z_ ]+\r\n){4}"
                                            "12:34:56  end \\( 0 \x81\xA8 \\d+ \\[  ---%\\] "
                                            "\\)\r\nbmp-name:\r\n")))
      << o.output;
}

TEST(DriverRun, InteractiveAnswersConvertUntilAnEmptyOne) {
  MemoryHost host;
  host.addFile("C:\\PIC.BMP", smallBitmap());
  host.type("pic.bmp\r\nPic\r\nnone\r\n   \r\n");
  RunOutcome o = runProgram(host);
  EXPECT_EQ(o.status, 0);
  // Nothing is echoed in interactive mode; a missing bitmap is skipped without a word.
  std::regex closing("12:34:56  end \\( \\d+ \x81\xA8 \\d+ \\[[ \\d]{3}\\.\\d%\\] \\)\r\n");
  // In this pattern ".*" cannot cross a line end, so it covers the rest of one closing line; the
  // form of the sizes and the ratio is left to `closing`, whose matches are counted below.
  EXPECT_TRUE(std::regex_match(o.output, std::regex("bmp-name:pic\\.bmp\r\n" + progressLines() +
                                                    "12:34:56  end .*\r\n"
                                                    "bmp-name:Pic\r\n" +
                                                    progressLines() +
                                                    "12:34:56  end .*\r\n"
                                                    "bmp-name:none\r\n"
                                                    "bmp-name:   \r\n")))
      << o.output;
  auto lines = std::sregex_iterator(o.output.begin(), o.output.end(), closing);
  EXPECT_EQ(std::distance(lines, std::sregex_iterator()), 2);
  EXPECT_FALSE(host.hasFile("C:\\NONE.BMP"));
  EXPECT_FALSE(host.hasFile("C:\\NONE.MAG"));
  expectNoWorkFiles(host, "C:\\");
}

TEST(DriverRun, EndsWithoutConversion) {
  struct Case {
    const char* what;
    Bytes tail;
    Bytes input;
    Bytes output;
  };
  // Blanks, a double-byte blank (0x81 0x40) and a pair of quotes all read as an empty answer,
  // though the console shows them as typed.
  const Case cases[] = {
      {"missing bitmap, command line", " pic.bmp", "", "bmp-name:PIC\r\n"},
      {"blanks-only tail prompts", "   ", "\r", "bmp-name:\r\n"},
      {"empty tail prompts", "", "\r", "bmp-name:\r\n"},
      {"blanks-only answer", "", "  \r", "bmp-name:  \r\n"},
      {"double-byte blank answer", "", "\x81\x40\r", "bmp-name:\x81\x40\r\n"},
      {"quoted empty answer", "", "\"\"\r", "bmp-name:\"\"\r\n"},
  };
  for (const Case& c : cases) {
    MemoryHost host;
    host.tail = c.tail;
    host.type(c.input);
    RunOutcome o = runProgram(host);
    EXPECT_EQ(o.status, 0) << c.what;
    EXPECT_EQ(o.output, c.output) << c.what;
    EXPECT_TRUE(host.keys.empty()) << c.what;
    EXPECT_FALSE(host.hasFile("C:\\PIC.BMP")) << c.what;  // the probe leaves nothing behind
    EXPECT_FALSE(host.hasFile("C:\\PIC.MAG")) << c.what;
  }
}

// These names are not empty when read, so they do not end the program, but the cut at the first
// dot leaves nothing. Opening the picture then fails with status 255 instead of a silent skip.
TEST(DriverRun, EmptyImageNameIsABadFileName) {
  struct Case {
    Bytes tail;
    Bytes input;
    Bytes before;
  };
  const Case cases[] = {
      {"", ".\r", "bmp-name:\\.\r\n"},
      {"", ".bmp\r", "bmp-name:\\.bmp\r\n"},
      {" .bmp", "", "bmp-name:\r\n"},  // the echo of the empty name
  };
  for (const Case& c : cases) {
    MemoryHost host;
    host.tail = c.tail;
    host.type(c.input);
    RunOutcome o = runProgram(host);
    EXPECT_EQ(o.status, 255) << c.tail << c.input;
    EXPECT_TRUE(
        std::regex_match(o.output, std::regex(c.before + "\r\nBad file name" + kReportLine)))
        << o.output;
  }
}

// Eight bytes is the limit of a DOS base name. The echo is printed before the file is opened, so
// the name stands ahead of the error.
TEST(DriverRun, NineByteNameIsABadFileName) {
  MemoryHost host;
  host.tail = " abcdefghi";
  RunOutcome o = runProgram(host);
  EXPECT_EQ(o.status, 255);
  EXPECT_TRUE(std::regex_match(
      o.output, std::regex("bmp-name:ABCDEFGHI\r\n\r\nBad file name" + Bytes(kReportLine))))
      << o.output;
}

TEST(DriverRun, WorkFilesGoIntoTmp) {
  FaultyHost host;
  host.tail = " PIC";
  // Variable names are matched with their case: taking "tmp" would lead to a directory that does
  // not exist, and the run would fail before any pass.
  host.env = {"tmp=C:\\NOWHERE", "TMP=C:\\WORK", "USER=alice"};
  host.addDirectory("C:\\WORK");
  host.addFile("C:\\PIC.BMP", smallBitmap());
  // Stop the run when the first work file is removed after the passes (its creation removes it
  // once before), so that it can be seen where they were.
  host.faults.push_back({FaultyHost::Op::Delete, "C:\\WORK\\VELDRIX.FLG",
                         DosStatus::critical(dos::kWriteProtected), 1});
  RunOutcome o = runProgram(host);
  EXPECT_EQ(o.status, 255);
  EXPECT_TRUE(std::regex_search(o.output, std::regex("\r\nPermission denied" + Bytes(kReportLine))))
      << o.output;
  for (const char* name : kWorkFiles) {
    EXPECT_TRUE(host.hasFile(Bytes("C:\\WORK\\") + name)) << name;
    EXPECT_FALSE(host.hasFile(Bytes("C:\\") + name)) << name;
  }
  ASSERT_TRUE(host.hasFile("C:\\PIC.MAG"));
  // "MAKI02  PC98 " takes bytes 0 to 12, so the 18-byte user field starts at 13: five bytes of
  // name, then 13 blanks.
  EXPECT_EQ(host.fileData("C:\\PIC.MAG").substr(13, 18), "alice" + Bytes(13, ' '));
}

// The work files are made after the picture is opened and before the first pass, so the error
// follows the echo with no progress line between.
TEST(DriverRun, WorkDirectoryThatDoesNotExist) {
  MemoryHost host;
  host.tail = " PIC";
  host.env = {"TMP=C:\\NOWHERE"};
  host.addFile("C:\\PIC.BMP", smallBitmap());
  RunOutcome o = runProgram(host);
  EXPECT_EQ(o.status, 255);
  EXPECT_TRUE(std::regex_match(
      o.output, std::regex("bmp-name:PIC\r\n\r\nPath not found" + Bytes(kReportLine))))
      << o.output;
}

TEST(DriverRun, UserFieldInTheHeaderText) {
  struct Case {
    std::vector<Bytes> env;
    Bytes field;
  };
  // An empty USER counts the same as none at all. The 32 bytes compared are 13 of fixed text, the
  // 18 of the field and one blank.
  const Case cases[] = {
      {{}, "VELDRIX" + Bytes(11, ' ')},
      {{"USER="}, "VELDRIX" + Bytes(11, ' ')},
      {{"USER=bob"}, "bob" + Bytes(15, ' ')},
      {{"USER=abcdefghijklmnopqrstuvwxy"}, "abcdefghijklmnopqr"},
  };
  for (const Case& c : cases) {
    MemoryHost host;
    host.tail = " PIC";
    host.env = c.env;
    host.addFile("C:\\PIC.BMP", smallBitmap());
    RunOutcome o = runProgram(host);
    EXPECT_EQ(o.status, 0);
    ASSERT_TRUE(host.hasFile("C:\\PIC.MAG"));
    EXPECT_EQ(host.fileData("C:\\PIC.MAG").substr(0, 32), "MAKI02  PC98 " + c.field + " ");
  }
}

TEST(DriverRun, SkippedBitmapPrintsNothingAndLeavesNoFiles) {
  MemoryHost host;
  host.tail = " PIC";
  BmpOptions twelveBits;
  twelveBits.bitsPerPixel = 12;  // a depth that is not read
  host.addFile("C:\\PIC.BMP", bmpBytes(cycleImage(16, 4, 16), twelveBits));
  RunOutcome o = runProgram(host);
  // A skip is no error, hence status 0. The output and work files are made after a picture has
  // been opened, so a skipped one has none to remove.
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.output, "bmp-name:PIC\r\n");
  EXPECT_FALSE(host.hasFile("C:\\PIC.MAG"));
  expectNoWorkFiles(host, "C:\\");
}

TEST(DriverRun, InputEndingBeforeTheNextAnswer) {
  MemoryHost host;
  host.addFile("C:\\PIC.BMP", smallBitmap());
  // The keys run out at the second prompt, which is an error and not an empty answer. The first
  // picture's files were closed before that prompt, so its MAG file stays.
  host.type("pic\r\n");
  RunOutcome o = runProgram(host);
  EXPECT_EQ(o.status, 255);
  EXPECT_TRUE(std::regex_search(
      o.output, std::regex("\\)\r\nbmp-name:\r\nInput past end of file" + Bytes(kReportLine))))
      << o.output;
  EXPECT_TRUE(host.hasFile("C:\\PIC.MAG"));
}

}  // namespace
}  // namespace veldrix
