// VELDRIX_THREADS at start-up sets the matcher's threads: every number, none and one the program
// does not know, at each vector width, give the MAG file and transcript of one thread.
#include <gtest/gtest.h>

#include <algorithm>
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

Converted convertWith(const std::string& bitmap, const std::vector<std::string>& setting) {
  TempDirectory dir;
  dir.write("PIC.BMP", bitmap);
  std::vector<std::string> env = {"PATH=/usr/bin:/bin", "LC_ALL=C", "USER=tester"};
  env.insert(env.end(), setting.begin(), setting.end());
  Converted converted{runProgram(dir.path(), {"pic"}, "", env), ""};
  converted.mag = readFile(dir.path() / "PIC.MAG");
  return converted;
}

// Large enough (2^20 units) for the program's own choice to take threads where processors are
// free; noise at the top, a picture below.
TEST(MatcherThreadsSetting, EverySettingGivesTheMagFileAndTranscriptOfOneThread) {
  TestImage image = pictureImage(4096, 1024, 6);
  const TestImage noise = randomImage(4096, 200, 7);
  std::copy(noise.pixels.begin(), noise.pixels.end(), image.pixels.begin());
  const std::string bitmap = bmpBytes(image);
  const Converted alone = convertWith(bitmap, {"VELDRIX_THREADS=1"});
  ASSERT_EQ(alone.run.status, 0) << alone.run.output << alone.run.errors;
  ASSERT_FALSE(alone.mag.empty());
  for (const char* width : {"128", "256", "512"}) {
    for (const char* threads : {"", "1", "2", "3", "4", "16", "many"}) {
      std::vector<std::string> setting = {std::string("VELDRIX_VECTOR_WIDTH=") + width};
      if (*threads != '\0') setting.push_back(std::string("VELDRIX_THREADS=") + threads);
      const std::string name = setting.size() == 1 ? setting[0] : setting[0] + " " + setting[1];
      const Converted got = convertWith(bitmap, setting);
      EXPECT_EQ(got.run.status, 0) << name;
      EXPECT_EQ(masked(got.run.output), masked(alone.run.output)) << name;
      EXPECT_TRUE(got.mag == alone.mag) << name;
    }
  }
}

}  // namespace
}  // namespace veldrix
