// --200-line through the built programs: veldrix marks the MAG file in its screen mode alone,
// and mag2png gives the marked file's PNG a pHYs chunk of pixels twice as tall as wide.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/child_process.h"
#include "tests/png_round_trip.h"
#include "tests/temp_directory.h"
#include "tools/bitmap_builder.h"

namespace veldrix {
namespace {

namespace fs = std::filesystem;

const std::vector<std::string> kEnvironment = {"PATH=/usr/bin:/bin", "LC_ALL=C", "USER=lines"};

struct Made {
  std::string output, mag, png;
};

// Converts PIC.BMP in a directory of its own with these arguments, then the MAG file to a PNG.
Made convert(const std::string& bitmap, const std::vector<std::string>& args) {
  TempDirectory dir;
  dir.write("PIC.BMP", bitmap);
  ChildResult run = runProgram(dir.path(), args, "", kEnvironment);
  EXPECT_EQ(run.status, 0) << run.output << run.errors;
  Made made{masked(run.output), readFile(dir.path() / "PIC.MAG"), ""};
  ChildResult png = runChild(dir.path(), {MAG2PNG_BINARY, "PIC.MAG"}, "", kEnvironment);
  EXPECT_EQ(png.status, 0) << png.errors;
  made.png = readFile(dir.path() / "PIC.PNG");
  return made;
}

TEST(TwoHundredLinesProgram, MarksTheMagFileAndItsPng) {
  const TestImage image = pictureImage(64, 30, 4);
  const std::string bitmap = bmpBytes(image);
  const Made plain = convert(bitmap, {"PIC"});
  const Made marked = convert(bitmap, {"--200-line", "PIC"});
  EXPECT_EQ(marked.output, plain.output);
  ASSERT_EQ(marked.mag.size(), plain.mag.size());
  ASSERT_FALSE(plain.mag.empty());
  const size_t mode = plain.mag.find('\x1A') + 1 + 3;  // the screen mode
  EXPECT_EQ(plain.mag[mode], '\x00');
  EXPECT_EQ(marked.mag[mode], '\x01');
  std::string unmarked = marked.mag;
  unmarked[mode] = '\x00';
  EXPECT_EQ(unmarked, plain.mag);

  // The same pixels; the marked PNG alone has the pHYs chunk, 13 bytes long with its length
  // and type: 2 pixels a unit across, 1 down, the unit unknown.
  for (const std::string* png : {&plain.png, &marked.png}) {
    ReadPng back = readPng(*png);
    ASSERT_TRUE(back.ok) << back.error;
    EXPECT_TRUE(back.pixels == image.pixels);
  }
  EXPECT_EQ(plain.png.find("pHYs"), std::string::npos);
  const std::string phys("\0\0\0\x09pHYs\0\0\0\x02\0\0\0\x01\0", 17);
  const size_t at = marked.png.find(phys);
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(marked.png.substr(0, at) + marked.png.substr(at + phys.size() + 4), plain.png);
}

}  // namespace
}  // namespace veldrix
