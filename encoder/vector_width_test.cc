// Every vector width this machine runs gives the bytes of the portable 128-bit lanes: the
// position matcher's work files, the flag splitter's, and whole conversions.
#include "encoder/vector_width.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/fake_run.h"
#include "tests/matcher_work_files.h"
#include "tests/splitter_work_files.h"
#include "tests/vector_widths_here.h"
#include "tools/bitmap_builder.h"

namespace veldrix {
namespace {

// Uses a width for the life of the object.
class WidthInUse {
 public:
  // useVectorWidth returns the width it replaces, so nested objects put the widths back in reverse
  // order. A width above the widest is cut down, not refused.
  explicit WidthInUse(VectorWidth width) : before_(useVectorWidth(width)) {}
  ~WidthInUse() { useVectorWidth(before_); }
  // A copy would restore the width a second time, at the end of its own life.
  WidthInUse(const WidthInUse&) = delete;
  WidthInUse& operator=(const WidthInUse&) = delete;

 private:
  VectorWidth before_;
};

// The enumerators' values are the widths in bits, so k256 gives "256 bits".
std::string nameOf(VectorWidth width) {
  return std::to_string(static_cast<int>(width)) + " bits";
}

TEST(VectorWidth, SettingAsksForANarrowerWidthOnly) {
  struct Case {
    const char* setting;
    VectorWidth widest;
    VectorWidth width;
  };
  // The widest width is an argument, so these cases also cover processors other than the one
  // running the test. "512" on k256 is cut to k256, while "128 " with its trailing space matches
  // no name exactly and leaves the widest.
  const Case cases[] = {
      {nullptr, VectorWidth::k512, VectorWidth::k512},
      {"128", VectorWidth::k512, VectorWidth::k128},
      {"256", VectorWidth::k512, VectorWidth::k256},
      {"512", VectorWidth::k512, VectorWidth::k512},
      {"512", VectorWidth::k256, VectorWidth::k256},
      {"256", VectorWidth::k128, VectorWidth::k128},
      {"", VectorWidth::k256, VectorWidth::k256},
      {"1024", VectorWidth::k512, VectorWidth::k512},
      {"128 ", VectorWidth::k512, VectorWidth::k512},
      {"avx2", VectorWidth::k512, VectorWidth::k512},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(widthForSetting(c.setting, c.widest), c.width)
        << (c.setting ? c.setting : "none") << " on " << nameOf(c.widest);
  }
}

TEST(VectorWidth, UsesAtMostTheWidest) {
  // On a machine without AVX-512 this request is cut down, so the next two checks expect the
  // widest width and not k512: the value handed back is the width really in use. The last call
  // restores the first width for the tests that follow in this process.
  const VectorWidth before = useVectorWidth(VectorWidth::k512);
  EXPECT_EQ(vectorWidth(), widestVectorWidth());
  EXPECT_EQ(useVectorWidth(VectorWidth::k128), widestVectorWidth());
  EXPECT_EQ(vectorWidth(), VectorWidth::k128);
  useVectorWidth(before);
}

// The pictures: noise of 16 and of 2 colours, flat areas, dithering, the picture-like mix, at
// widths of 1 to 70 pixels and around the lanes of each width, and tall ones.
TestImage twoColourNoise(int width, int height, uint32_t seed) {
  TestImage image = randomImage(width, height, seed);
  // Leaves colours 0 and 1. A unit of 4 pixels then has 16 possible values instead of 65536, so
  // copy positions match often and several may hold the same unit, which puts the search order to
  // the test.
  for (uint8_t& pixel : image.pixels) pixel &= 1;
  return image;
}
TestImage dithered(int width, int height) {
  // An ordered dither of a gradient between two colours, and a checkerboard band.
  static const int kBayer[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
  TestImage image = flatImage(width, height, 0);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Runs from 0 at the left edge to at most 15. At width 64, pixels 32 to 35 have level 8, and
      // against the row 0, 8, 2, 10 they become 9, 2, 9, 2.
      const int level = width > 1 ? 16 * x / width : 0;
      uint8_t pixel = level > kBayer[y % 4][x % 4] ? 9 : 2;
      // Rows 12 to 15 of every 16 are the checkerboard, so even the pictures 20 rows high contain
      // one whole band.
      if (y % 16 >= 12) pixel = (x + y) % 2 ? 5 : 6;
      image.pixels[static_cast<size_t>(y) * width + x] = pixel;
    }
  }
  return image;
}
TestImage flatAreas(int width, int height) {
  TestImage image = blockImage(width, height);
  // Below the top third, the left half is one colour and the right half keeps its blocks, so a row
  // passes from flat to varied in its middle. At height 40 this starts at row 13; at width 1 the
  // half is empty and nothing changes.
  for (int y = height / 3; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      if (x < width / 2) image.pixels[static_cast<size_t>(y) * width + x] = 3;
    }
  }
  return image;
}

struct Picture {
  std::string name;
  TestImage image;
};

std::vector<Picture> pictures() {
  std::vector<Picture> list;
  // Widths that are not multiples of 8 are included, so rows end at every possible place within a
  // lane. With the lists below this makes 210 + 44 + 5 = 259 pictures, each of which the tests go
  // through at every width.
  for (int width = 1; width <= 70; ++width) {
    const auto seed = static_cast<uint32_t>(width);
    const std::string size = std::to_string(width) + "x20";
    list.push_back({"noise " + size, randomImage(width, 20, seed)});
    list.push_back({"two-colour noise " + size, twoColourNoise(width, 20, seed)});
    list.push_back({"dithered " + size, dithered(width, 20)});
  }
  // Rows of 16 and 32 units and their neighbours: one whole lane, a lane and a bit, two lanes.
  for (int width : {57, 64, 65, 120, 128, 129, 136, 248, 256, 264, 1000}) {
    const std::string size = std::to_string(width) + "x40";
    list.push_back({"picture " + size, pictureImage(width, 40, 7)});
    list.push_back({"two-colour noise " + size, twoColourNoise(width, 40, 3)});
    list.push_back({"flat areas " + size, flatAreas(width, 40)});
    list.push_back({"dithered " + size, dithered(width, 40)});
  }
  list.push_back({"flat 640x30", flatImage(640, 30, 12)});
  list.push_back({"stripes 200x30", stripeImage(200, 30, true)});
  list.push_back({"tall picture 24x700", pictureImage(24, 700, 9)});
  list.push_back({"tall two-colour noise 8x600", twoColourNoise(8, 600, 5)});
  list.push_back({"tall dithered 136x300", dithered(136, 300)});
  return list;
}

TEST(VectorWidth, MatcherGivesTheSameWorkFilesAtEveryWidth) {
  for (const Picture& picture : pictures()) {
    // Rows of an odd number of units make flag bytes span rows, a case the wider row encoders
    // leave to encodeRow128. They have their own reference, since their work files differ from
    // those of even rows.
    for (bool oddUnits : {false, true}) {
      if (oddUnits && picture.image.width < 9) continue;  // one flag byte: no unit to drop
      MatchedWorkFiles portable;
      {
        // The inner block ends this width's use before the loop below sets the others; the result
        // is declared outside to outlive it.
        WidthInUse width(VectorWidth::k128);
        portable = matchWorkFiles(bmpBytes(picture.image), {.oddUnits = oddUnits});
      }
      for (VectorWidth w : widthsHere()) {
        WidthInUse width(w);
        MatchedWorkFiles matched = matchWorkFiles(bmpBytes(picture.image), {.oddUnits = oddUnits});
        const std::string where = picture.name + (oddUnits ? ", odd units" : "") + ", " + nameOf(w);
        // Comparing inside EXPECT_TRUE keeps the binary contents out of the failure message.
        EXPECT_TRUE(matched.flags == portable.flags) << where;
        EXPECT_TRUE(matched.pixels == portable.pixels) << where;
        EXPECT_EQ(matched.pixelSize, portable.pixelSize) << where;
      }
    }
  }
}

// Flag files of 1 to 200 bytes and of several 64 KiB reads, non-zero bytes from none to all,
// alone and in runs.
TEST(VectorWidth, SplitterGivesTheSameFilesAtEveryWidth) {
  struct Shape {
    int16_t height, flagBytesPerRow;
  };
  std::vector<Shape> shapes;
  for (int16_t n = 1; n <= 200; ++n) shapes.push_back({1, n});
  // These hold 69615, 300000 and 65538 bytes: all pass 65536, the last by only 2, which leaves a
  // very short final read.
  for (Shape big : {Shape{17, 4095}, Shape{300, 1000}, Shape{3, 21846}}) shapes.push_back(big);
  for (Shape shape : shapes) {
    for (int density : {0, 1, 8, 50, 100}) {  // the percentage of non-zero bytes
      Bytes flags(static_cast<size_t>(shape.height) * shape.flagBytesPerRow, '\0');
      // Seeded from size and density, so a failing case comes out the same on every run.
      uint32_t state = 99u + static_cast<uint32_t>(flags.size() + density);
      for (size_t i = 0; i < flags.size(); ++i) {
        // Unsigned arithmetic wraps modulo 2^32, which this generator relies on. Its high bits are
        // used below because the low bits of such a generator repeat after short periods.
        state = state * 1103515245u + 12345u;
        // Bytes 0 to 69, 210 to 279 and so on are set whenever the density is above 0; the 140
        // bytes between follow the density.
        const bool inRun = (i / 70) % 3 == 0;  // stretches where every byte may be set
        if (static_cast<int>((state >> 16) % 100) < density || (density > 0 && inRun)) {
          // The shift binds before the OR, so this is the top byte with its lowest bit set: never
          // zero, even when the top byte is.
          flags[i] = static_cast<char>(state >> 24 | 1);
        }
      }
      SplitWorkFiles portable;
      {
        WidthInUse width(VectorWidth::k128);
        portable = splitWorkFiles(flags, shape.height, shape.flagBytesPerRow);
      }
      for (VectorWidth w : widthsHere()) {
        WidthInUse width(w);
        SplitWorkFiles got = splitWorkFiles(flags, shape.height, shape.flagBytesPerRow);
        const std::string where = std::to_string(shape.height) + " x " +
                                  std::to_string(shape.flagBytesPerRow) + ", " +
                                  std::to_string(density) + "%, " + nameOf(w);
        EXPECT_TRUE(got.flagA == portable.flagA) << where;
        EXPECT_TRUE(got.flagB == portable.flagB) << where;
        EXPECT_EQ(got.sizes.flagASize, portable.sizes.flagASize) << where;
        EXPECT_EQ(got.sizes.flagBSize, portable.sizes.flagBSize) << where;
      }
    }
  }
}

struct Converted {
  // Stays -1 until a conversion fills it in, so an unassigned result cannot pass for success.
  int status = -1;
  Bytes output, mag;
};

// Runs the whole program inside this process, on files in memory, so the width set by WidthInUse
// applies to it. Each call has a new host and finds no earlier output.
Converted convert(const TestImage& image) {
  MemoryHost host;
  host.tail = " PIC";
  host.addFile("C:\\PIC.BMP", bmpBytes(image));
  RunOutcome outcome = runProgram(host);
  // A run that made no MAG file gives empty bytes here, and its status and output can still be
  // compared.
  return {outcome.status, outcome.output,
          host.hasFile("C:\\PIC.MAG") ? host.fileData("C:\\PIC.MAG") : ""};
}

TEST(VectorWidth, ConversionGivesTheSameMagFileAndTranscriptAtEveryWidth) {
  for (const Picture& picture : pictures()) {
    Converted portable;
    {
      WidthInUse width(VectorWidth::k128);
      portable = convert(picture.image);
    }
    // Stops the test at the first picture whose reference fails, since equal failures at two
    // widths would otherwise look like agreement.
    ASSERT_EQ(portable.status, 0) << picture.name << portable.output;
    for (VectorWidth w : widthsHere()) {
      WidthInUse width(w);
      Converted got = convert(picture.image);
      EXPECT_EQ(got.status, portable.status) << picture.name << ", " << nameOf(w);
      EXPECT_TRUE(got.output == portable.output) << picture.name << ", " << nameOf(w);
      EXPECT_TRUE(got.mag == portable.mag) << picture.name << ", " << nameOf(w);
    }
  }
}

}  // namespace
}  // namespace veldrix
