#include "driver/program_info.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "driver/command_line.h"
#include "tests/fake_run.h"
#include "tools/bitmap_builder.h"

namespace veldrix {
namespace {

Bytes linesWithCrLf(const std::vector<Bytes>& lines) {
  Bytes text;
  for (const Bytes& line : lines) text += line + "\r\n";
  return text;
}

TEST(ProgramInfo, HelpPrintsTheUsageTextAndEndsWithStatusZero) {
  for (bool console : {false, true}) {
    MemoryHost host;
    host.tail = " --help";
    host.stdoutConsole = console;
    host.stdinConsole = console;
    host.addFile("C:\\--HELP.BMP", bmpBytes(pictureImage(16, 2, 1)));
    const size_t filesBefore = host.files.size();
    RunOutcome o = runProgram(host);
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.output, linesWithCrLf(usageLines())) << "console " << console;
    EXPECT_EQ(host.files.size(), filesBefore);  // no bitmap read, no work file made
    EXPECT_FALSE(host.hasFile("C:\\--HELP.MAG"));
    EXPECT_FALSE(host.keyInputActive);
  }
}

TEST(ProgramInfo, VersionPrintsTheBuildsProjectVersion) {
  MemoryHost host;
  host.tail = " --version";
  RunOutcome o = runProgram(host);
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.output, Bytes("veldrix ") + VELDRIX_PROJECT_VERSION + "\r\n");
  EXPECT_TRUE(std::regex_match(o.output, std::regex("veldrix [0-9]+\\.[0-9]+\\.[0-9]+\r\n")));
}

// The usage text is console text: plain printable ASCII in lines that fit the 80-column screen,
// so that the console prints each of them as one row.
TEST(ProgramInfo, UsageTextIsPlainAsciiThatFitsTheScreen) {
  for (const Bytes& line : usageLines()) {
    EXPECT_LT(line.size(), 80u) << line;
    for (unsigned char c : line) EXPECT_TRUE(c >= 0x20 && c < 0x7F) << line;
    EXPECT_EQ(line.find_last_not_of(' ') + 1, line.size()) << "trailing blank: " << line;
  }
}

TEST(ProgramInfo, UsageTextCoversCallsEnvironmentStatusesAndManual) {
  Bytes text = linesWithCrLf(usageLines());
  for (const char* needed : {"  veldrix [OPTION]... NAME",
                             "  veldrix NAME.BMP ",
                             "  veldrix [OPTION]... ",
                             "\"bmp-name:\"",
                             "  TMP ",
                             "  USER ",
                             " 0 ",
                             " 2 ",
                             " 255 ",
                             "man veldrix",
                             "--version",
                             "--help",
                             "--colours N",
                             "--colors N",
                             "--200-line",
                             "\"--\" ends them",
                             "--dither KIND",
                             "diffusion",
                             "ordered",
                             "none",
                             "is reduced"}) {
    EXPECT_NE(text.find(needed), Bytes::npos) << needed;
  }
}

// Every other tail keeps its meaning: "-h" and the other near misses name a bitmap.
TEST(ProgramInfo, OtherTailsStillNameABitmap) {
  struct Case {
    Bytes tail;
    Bytes bitmap;  // the file the tail names
    Bytes echo;
  };
  const Case cases[] = {
      {" -h", "C:\\-H.BMP", "bmp-name:-H\r\n"},
      {" -v", "C:\\-V.BMP", "bmp-name:-V\r\n"},
      // A name that starts with "--" comes after the "--" that ends the options.
      {" -- --HELP", "C:\\--HELP.BMP", "bmp-name:--HELP\r\n"},
      {" -- --help.bmp", "C:\\--HELP.BMP", "bmp-name:--HELP\r\n"},
      {" --colours 16 -- --help", "C:\\--HELP.BMP", "bmp-name:--HELP\r\n"},
  };
  for (const Case& c : cases) {
    MemoryHost host;
    host.tail = c.tail;
    host.addFile(c.bitmap, bmpBytes(pictureImage(16, 2, 1)));
    RunOutcome o = runProgram(host);
    EXPECT_EQ(o.status, 0) << c.tail;
    EXPECT_EQ(o.output.substr(0, c.echo.size()), c.echo) << c.tail;
    EXPECT_NE(o.output.find("  make mag\r\n"), Bytes::npos) << c.tail;
    Bytes mag = c.bitmap.substr(0, c.bitmap.size() - 4) + ".MAG";
    EXPECT_TRUE(host.hasFile(mag)) << c.tail;
  }
}

// A usage error is one line on standard error and status 2, before any file is touched: the
// bitmap is not even probed, no work file or MAG file is made, nothing goes to standard output.
TEST(ProgramInfo, AUsageErrorTouchesNoFile) {
  const Bytes tails[] = {" --bogus PIC", " --colours 12 PIC", " --HELP", " --200-line=1 PIC",
                         " --colours"};
  for (const Bytes& tail : tails) {
    MemoryHost host;
    host.tail = tail;
    host.stdoutConsole = true;
    host.stdinConsole = true;
    host.addFile("C:\\PIC.BMP", bmpBytes(pictureImage(16, 2, 1)));
    const auto filesBefore = host.files;
    RunOutcome o = runProgram(host);
    EXPECT_EQ(o.status, 2) << tail;
    EXPECT_EQ(o.output, "") << tail;  // no closing prompt either
    EXPECT_EQ(host.errorOutput, parseCommandLine(tail).usageError + "\n") << tail;
    EXPECT_EQ(host.errorOutput.compare(0, 9, "veldrix: "), 0) << tail;
    ASSERT_EQ(host.files.size(), filesBefore.size()) << tail;
    for (const auto& [name, file] : filesBefore) {
      EXPECT_EQ(host.files.at(name).data, file.data) << tail;
    }
  }
}

// At the prompt, "--help" is an answer like any other: the name of a bitmap.
TEST(ProgramInfo, HelpAtThePromptIsAnImageName) {
  MemoryHost host;
  host.addFile("C:\\--HELP.BMP", bmpBytes(pictureImage(16, 2, 1)));
  host.type("--help\r\r");
  RunOutcome o = runProgram(host);
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.output.substr(0, 16), "bmp-name:--help\r");
  EXPECT_TRUE(host.hasFile("C:\\--HELP.MAG"));
}

}  // namespace
}  // namespace veldrix
