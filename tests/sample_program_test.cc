// The bundled sample is what the generator makes, and the program converts it into a MAG file
// that decodes to the sample's pixels. The README's small picture (doc/) is what the programs
// make of the generator's picture at 160 x 100.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/png_round_trip.h"
#include "tests/temp_directory.h"
#include "tools/bitmap_builder.h"

namespace veldrix {
namespace {

namespace fs = std::filesystem;

class SampleTest : public ::testing::Test {
 protected:
  int shell(const std::string& command) {
    int status = std::system(("cd '" + dir_.string() + "' && " + command).c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  TempDirectory temp_;
  const fs::path& dir_ = temp_.path();
};

TEST_F(SampleTest, BundledBitmapIsTheGeneratorsPicture) {
  ASSERT_EQ(shell(std::string(VELDRIX_MAKE_SAMPLE) + " MADE.BMP"), 0);
  std::string bundled = readFile(fs::path(VELDRIX_SOURCE_DIR) / "sample" / "SAMPLE.BMP");
  EXPECT_EQ(bundled.size(), 118u + 640 * 400 / 2);
  EXPECT_TRUE(bundled == readFile(dir_ / "MADE.BMP"));
  EXPECT_TRUE(bundled == bmpBytes(pictureImage(640, 400, 1)));
}

TEST_F(SampleTest, ConvertsIntoAMagFileOfTheSamePixels) {
  fs::copy_file(fs::path(VELDRIX_SOURCE_DIR) / "sample" / "SAMPLE.BMP", dir_ / "SAMPLE.BMP");
  ASSERT_EQ(shell("env -u TMP LC_ALL=C " + std::string(VELDRIX_BINARY) + " sample.bmp > out.txt"),
            0);
  std::string out = readFile(dir_ / "out.txt");
  EXPECT_EQ(out.substr(0, 17), "bmp-name:SAMPLE\r\n");
  EXPECT_NE(out.find("  make mag\r\n"), std::string::npos);
  DecodedMag mag = decodeMagThroughPng(readFile(dir_ / "SAMPLE.MAG"));
  ASSERT_TRUE(mag.ok) << mag.error;
  EXPECT_EQ(mag.pixels, pictureImage(640, 400, 1).pixels);
  EXPECT_FALSE(fs::exists(dir_ / "VELDRIX.FLG"));
}

// doc/SMALL.BMP, its MAG file and mag2png's PNG of that, as the README shows them.
TEST_F(SampleTest, ReadmePicturesAreWhatTheProgramsMake) {
  fs::path doc = fs::path(VELDRIX_SOURCE_DIR) / "doc";
  ASSERT_EQ(shell(std::string(VELDRIX_MAKE_SAMPLE) + " SMALL.BMP picture 160 100"), 0);
  EXPECT_TRUE(readFile(doc / "SMALL.BMP") == readFile(dir_ / "SMALL.BMP"));
  ASSERT_EQ(shell("env -u TMP -u USER LC_ALL=C " + std::string(VELDRIX_BINARY) +
                  " small > out.txt && " + MAG2PNG_BINARY + " SMALL.MAG"),
            0);
  EXPECT_TRUE(readFile(doc / "SMALL.MAG") == readFile(dir_ / "SMALL.MAG"));
  EXPECT_TRUE(readFile(doc / "SMALL.PNG") == readFile(dir_ / "SMALL.PNG"));
}

}  // namespace
}  // namespace veldrix
