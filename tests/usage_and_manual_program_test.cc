// The built programs' usage texts and version lines, and the manual pages: each page renders
// without a warning, and a program's usage text and its page name the same environment
// variables.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>
#include <sstream>

#include "tests/child_process.h"
#include "tests/temp_directory.h"
#include "tools/bitmap_builder.h"

namespace veldrix {
namespace {

namespace fs = std::filesystem;

const std::vector<std::string> kEnvironment = {"PATH=/usr/bin:/bin", "LC_ALL=C"};

struct Program {
  std::string name;
  std::string binary;
  fs::path page;
  std::string lineEnd;                // how the program ends its lines on standard output
  std::set<std::string> environment;  // the variables it reads
};

const Program kPrograms[] = {
    {"veldrix",
     VELDRIX_BINARY,
     fs::path(VELDRIX_SOURCE_DIR) / "driver" / "veldrix.1",
     "\r\n",
     {"TMP", "USER", "LC_ALL", "LC_CTYPE", "LANG"}},
    {"mag2png",
     MAG2PNG_BINARY,
     fs::path(VELDRIX_SOURCE_DIR) / "mag2png" / "mag2png.1",
     "\n",
     {"TMPDIR"}},
};

std::vector<std::string> lines(const std::string& text, const std::string& lineEnd) {
  std::vector<std::string> out;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find(lineEnd, at);
    if (end == std::string::npos) end = text.size();
    out.push_back(text.substr(at, end - at));
    at = end + lineEnd.size();
  }
  return out;
}

// The names under "Environment:" in a usage text, one a line, up to the next empty line.
std::set<std::string> usageEnvironment(const std::vector<std::string>& usage) {
  std::set<std::string> names;
  bool inside = false;
  for (const std::string& line : usage) {
    if (line == "Environment:") {
      inside = true;
    } else if (line.empty()) {
      inside = false;
    } else if (inside) {
      std::istringstream words(line);
      std::string name;
      words >> name;
      names.insert(name);
    }
  }
  return names;
}

// The names tagged in the page's ENVIRONMENT section: ".B NAME" right after ".TP".
std::set<std::string> pageEnvironment(const std::string& page) {
  std::set<std::string> names;
  std::vector<std::string> rows = lines(page, "\n");
  bool inside = false;
  for (size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].starts_with(".SH")) inside = rows[i] == ".SH ENVIRONMENT";
    if (inside && rows[i] == ".TP" && i + 1 < rows.size() && rows[i + 1].starts_with(".B ")) {
      names.insert(rows[i + 1].substr(3));
    }
  }
  return names;
}

TEST(UsageAndManual, HelpPrintsTheUsageTextWithStatusZero) {
  for (const Program& p : kPrograms) {
    TempDirectory dir;
    ChildResult r = runChild(dir.path(), {p.binary, "--help"}, "", kEnvironment);
    EXPECT_EQ(r.status, 0) << p.name;
    EXPECT_EQ(r.errors, "") << p.name;
    ASSERT_GE(r.output.size(), p.lineEnd.size()) << p.name;
    EXPECT_EQ(r.output.substr(r.output.size() - p.lineEnd.size()), p.lineEnd) << p.name;
    for (const std::string& line : lines(r.output, p.lineEnd)) {
      EXPECT_LT(line.size(), 80u) << p.name << ": " << line;
      EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << p.name << ": " << line;
      for (unsigned char c : line) EXPECT_TRUE(c >= 0x20 && c < 0x7F) << p.name << ": " << line;
    }
    EXPECT_NE(r.output.find("Usage:"), std::string::npos) << p.name;
    EXPECT_NE(r.output.find("man " + p.name), std::string::npos) << p.name;
    EXPECT_TRUE(dir.entries().empty()) << p.name;
  }
}

TEST(UsageAndManual, VersionIsTheProjectVersion) {
  for (const Program& p : kPrograms) {
    TempDirectory dir;
    ChildResult r = runChild(dir.path(), {p.binary, "--version"}, "", kEnvironment);
    EXPECT_EQ(r.status, 0) << p.name;
    EXPECT_EQ(r.output, p.name + " " + VELDRIX_PROJECT_VERSION + p.lineEnd);
    EXPECT_EQ(r.errors, "") << p.name;
  }
}

// On the real command line too, "-h" is the bitmap "-H".
TEST(UsageAndManual, ShortFormStillNamesABitmap) {
  TempDirectory dir;
  dir.write("-H.BMP", bmpBytes(pictureImage(16, 4, 2)));
  ChildResult r = runChild(dir.path(), {VELDRIX_BINARY, "-h"}, "", kEnvironment);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.output.substr(0, 13), "bmp-name:-H\r\n");
  EXPECT_NE(r.output.find("  make mag\r\n"), std::string::npos);
  EXPECT_EQ(dir.entries(), (std::set<std::string>{"-H.BMP", "-H.MAG"}));
}

// A usage error: one line on standard error that names the fault and points at --help, status 2,
// nothing on standard output, and the directory as it was (the bitmap untouched, no MAG file).
TEST(UsageAndManual, UsageErrorsGoToStandardErrorWithStatusTwo) {
  const std::vector<std::vector<std::string>> cases = {
      {"--bogus", "PIC"},    {"--colours", "12", "PIC"},
      {"--colors=8", "PIC"}, {"--200-line=yes", "PIC"},
      {"--colours"},         {"--HELP"},
  };
  const std::string bitmap = bmpBytes(pictureImage(16, 4, 2));
  for (const std::vector<std::string>& args : cases) {
    TempDirectory dir;
    dir.write("PIC.BMP", bitmap);
    ChildResult r = runProgram(dir.path(), args, "", kEnvironment);
    EXPECT_EQ(r.status, 2) << args[0];
    EXPECT_EQ(r.output, "") << args[0];
    EXPECT_TRUE(r.errors.starts_with("veldrix: ")) << r.errors;
    EXPECT_TRUE(r.errors.ends_with(" (see \"veldrix --help\")\n")) << r.errors;
    EXPECT_EQ(r.errors.find('\n'), r.errors.size() - 1) << r.errors;  // one line
    EXPECT_NE(r.errors.find(args[0].substr(0, args[0].find('='))), std::string::npos) << r.errors;
    EXPECT_EQ(dir.entries(), (std::set<std::string>{"PIC.BMP"})) << args[0];
    EXPECT_EQ(readFile(dir.path() / "PIC.BMP"), bitmap) << args[0];
  }
}

// "--" ends the options, so that a name that starts with "--" can still be given.
TEST(UsageAndManual, ANameAfterTheEndOfTheOptions) {
  TempDirectory dir;
  dir.write("--PIC.BMP", bmpBytes(pictureImage(16, 4, 2)));
  ChildResult r = runProgram(dir.path(), {"--", "--pic.bmp"}, "", kEnvironment);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.errors, "");
  EXPECT_TRUE(r.output.starts_with("bmp-name:--PIC\r\n")) << r.output;
  EXPECT_EQ(dir.entries(), (std::set<std::string>{"--PIC.BMP", "--PIC.MAG"}));
}

TEST(UsageAndManual, PagesRenderWithoutAWarning) {
  for (const Program& p : kPrograms) {
    ASSERT_TRUE(fs::exists(p.page)) << p.page;
    // The default device, and the terminal one that man uses.
    for (std::vector<std::string> device : {std::vector<std::string>{}, {"-Tutf8"}}) {
      std::vector<std::string> argv{"/usr/bin/env", "groff", "-man", "-ww", "-z"};
      argv.insert(argv.end(), device.begin(), device.end());
      argv.push_back(p.page.string());
      TempDirectory dir;
      ChildResult r = runChild(dir.path(), argv, "", kEnvironment);
      EXPECT_EQ(r.status, 0) << p.page << " (is groff installed?) " << r.errors;
      EXPECT_EQ(r.errors, "") << p.page;
      EXPECT_EQ(r.output, "") << p.page;
    }
  }
}

TEST(UsageAndManual, PagesHaveTheirSections) {
  for (const Program& p : kPrograms) {
    std::string page = readFile(p.page);
    std::string upper = p.name;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_TRUE(page.starts_with(".TH " + upper + " 1 ")) << p.page;
    EXPECT_NE(page.find(".SH NAME\n" + p.name + " \\- "), std::string::npos) << p.page;
    for (const char* section : {"SYNOPSIS", "DESCRIPTION", "EXIT STATUS", "EXAMPLES", "SEE ALSO"}) {
      EXPECT_NE(page.find(std::string("\n.SH ") + section + "\n"), std::string::npos)
          << p.page << ": " << section;
    }
  }
}

TEST(UsageAndManual, UsageTextAndPageNameTheSameEnvironmentVariables) {
  for (const Program& p : kPrograms) {
    TempDirectory dir;
    ChildResult r = runChild(dir.path(), {p.binary, "--help"}, "", kEnvironment);
    ASSERT_EQ(r.status, 0) << p.name;
    std::set<std::string> usage = usageEnvironment(lines(r.output, p.lineEnd));
    std::set<std::string> page = pageEnvironment(readFile(p.page));
    EXPECT_EQ(usage, page) << p.name;
    EXPECT_EQ(page, p.environment) << p.name;
  }
}

}  // namespace
}  // namespace veldrix
