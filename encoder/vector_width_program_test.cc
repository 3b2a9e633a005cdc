// VELDRIX_VECTOR_WIDTH at start-up picks the vectors the program converts with: every setting,
// none and one the program does not know give the MAG file and transcript of the 128-bit lanes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/child_process.h"
#include "tests/temp_directory.h"
#include "tools/bitmap_builder.h"

namespace veldrix {
namespace {

struct Converted {
  ChildResult run;
  std::string mag;
};

// Each call has a directory of its own, so a run cannot pick up the MAG file of an earlier one.
// `setting` is a list so that an empty one can leave the variable out altogether.
Converted convertWith(const TestImage& image, const std::vector<std::string>& setting) {
  TempDirectory dir;
  dir.write("PIC.BMP", bmpBytes(image));
  std::vector<std::string> env = {"PATH=/usr/bin:/bin", "LC_ALL=C", "USER=tester"};
  env.insert(env.end(), setting.begin(), setting.end());
  Converted converted{runProgram(dir.path(), {"pic"}, "", env), ""};
  // The exit status is not looked at here; the caller checks it.
  converted.mag = readFile(dir.path() / "PIC.MAG");
  return converted;
}

TEST(VectorWidthSetting, EverySettingGivesTheSameMagFileAndTranscript) {
  TestImage image = pictureImage(1000, 90, 4);
  // The last 30 rows become stripes 3 pixels wide: row 60 starts 11 11 11 4 4 4 and row 61 the
  // other way round, so each row matches the one two above it, not its neighbour.
  for (int y = 60; y < 90; ++y) {
    for (int x = 0; x < 1000; ++x) image.pixels[y * 1000 + x] = (x / 3 + y) % 2 ? 4 : 11;
  }
  const Converted portable = convertWith(image, {"VELDRIX_VECTOR_WIDTH=128"});
  ASSERT_EQ(portable.run.status, 0) << portable.run.output << portable.run.errors;
  // An empty reference would equal the empty MAG file of a run that wrote nothing.
  ASSERT_FALSE(portable.mag.empty());
  const std::vector<std::vector<std::string>> settings = {{},
                                                          {"VELDRIX_VECTOR_WIDTH=256"},
                                                          {"VELDRIX_VECTOR_WIDTH=512"},
                                                          {"VELDRIX_VECTOR_WIDTH=wide"}};
  for (const auto& setting : settings) {
    const std::string name = setting.empty() ? "no setting" : setting[0];
    const Converted got = convertWith(image, setting);
    EXPECT_EQ(got.run.status, 0) << name;
    EXPECT_EQ(masked(got.run.output), masked(portable.run.output)) << name;
    EXPECT_TRUE(got.mag == portable.mag) << name;
  }
}

}  // namespace
}  // namespace veldrix
