// "cmake --install" into a prefix of its own: it holds the two programs, their manual pages and the
// copyright file and nothing else, and the installed programs convert the sample and turn its MAG
// file into a PNG.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <set>

#include "tests/child_process.h"
#include "tests/png_round_trip.h"
#include "tests/temp_directory.h"
#include "tools/bitmap_builder.h"

namespace veldrix {
namespace {

namespace fs = std::filesystem;

const std::vector<std::string> kEnvironment = {"PATH=/usr/bin:/bin", "LC_ALL=C", "USER=tester"};

// Paths are relative to the root, such as "bin/veldrix", and the set makes the order of the
// directory walk irrelevant. Directories are left out, so an empty one would go unnoticed.
std::set<std::string> filesBelow(const fs::path& root) {
  std::set<std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (!e.is_directory()) files.insert(fs::relative(e.path(), root).string());
  }
  return files;
}

TEST(Install, PrefixHoldsTheProgramsAndPagesThatConvertTheSample) {
  TempDirectory temp;
  const fs::path prefix = temp.path() / "prefix";
  // The install takes what the build folder already holds; the prefix option overrides the
  // configured one, which keeps the files inside the temporary directory.
  ChildResult install = runChild(
      temp.path(), {VELDRIX_CMAKE, "--install", VELDRIX_BUILD_DIR, "--prefix", prefix.string()}, "",
      kEnvironment);
  ASSERT_EQ(install.status, 0) << install.output << install.errors;
  EXPECT_EQ(filesBelow(prefix),
            (std::set<std::string>{"bin/veldrix", "bin/mag2png", "share/man/man1/veldrix.1",
                                   "share/man/man1/mag2png.1", "share/doc/veldrix/copyright"}));
  for (const char* program : {"bin/veldrix", "bin/mag2png"}) {
    struct stat st;
    ASSERT_EQ(stat((prefix / program).c_str(), &st), 0) << program;
    // All three execute bits must be set: mode 0755 gives 0111, while 0744 gives 0100 and fails.
    EXPECT_EQ(st.st_mode & 0111, 0111u) << program << " is executable";
  }
  const fs::path source(VELDRIX_SOURCE_DIR);
  EXPECT_EQ(readFile(prefix / "share/man/man1/veldrix.1"), readFile(source / "driver/veldrix.1"));
  EXPECT_EQ(readFile(prefix / "share/man/man1/mag2png.1"), readFile(source / "mag2png/mag2png.1"));
  EXPECT_EQ(readFile(prefix / "share/doc/veldrix/copyright"),
            readFile(source / "cmake/debian_copyright"));

  const fs::path work = temp.path() / "work";
  fs::create_directory(work);
  // The file is stored in upper case but named in lower case on the command line, so the run also
  // depends on the program matching names regardless of case.
  fs::copy_file(source / "sample" / "SAMPLE.BMP", work / "SAMPLE.BMP");
  ChildResult convert =
      runChild(work, {(prefix / "bin/veldrix").string(), "sample.bmp"}, "", kEnvironment);
  EXPECT_EQ(convert.status, 0) << convert.output;
  // The 17 characters are 9 for "bmp-name:", 6 for the name and 2 for the line end; what follows
  // is not compared.
  EXPECT_EQ(convert.output.substr(0, 17), "bmp-name:SAMPLE\r\n");
  // The expected pixels are drawn anew instead of being read from the bitmap, so the stored sample
  // and pictureImage must change together.
  const TestImage sample = pictureImage(640, 400, 1);
  DecodedMag mag = decodeMagThroughPng(readFile(work / "SAMPLE.MAG"));
  ASSERT_TRUE(mag.ok) << mag.error;
  EXPECT_TRUE(mag.pixels == sample.pixels);

  // Only the MAG file is named; the PNG is expected beside it under the same base name.
  ChildResult view =
      runChild(work, {(prefix / "bin/mag2png").string(), "SAMPLE.MAG"}, "", kEnvironment);
  EXPECT_EQ(view.status, 0) << view.errors;
  EXPECT_EQ(view.errors, "");
  ReadPng png = readPng(readFile(work / "SAMPLE.PNG"));
  ASSERT_TRUE(png.ok) << png.error;
  EXPECT_TRUE(png.pixels == sample.pixels);
  // The exact listing also fails if either program leaves an extra file in its current directory.
  EXPECT_EQ(temp.entries("work"),
            (std::set<std::string>{"SAMPLE.BMP", "SAMPLE.MAG", "SAMPLE.PNG"}));
}

}  // namespace
}  // namespace veldrix
