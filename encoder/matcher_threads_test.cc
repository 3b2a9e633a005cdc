// The matcher's threads: how many a setting and a picture get, and that every number of threads,
// at every vector width, gives the work files, the MAG file, the transcript and the file calls of
// one thread, with failures too.
#include "encoder/matcher_threads.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "encoder/vector_width.h"
#include "tests/conversion_checks.h"
#include "tests/matcher_work_files.h"
#include "tests/vector_widths_here.h"
#include "tools/bitmap_builder.h"

namespace veldrix {
namespace {

// Uses a number of threads and a vector width for the life of the object.
class ThreadsInUse {
 public:
  ThreadsInUse(int threads, VectorWidth width)
      : threadsBefore_(useMatcherThreads(threads)), widthBefore_(useVectorWidth(width)) {}
  ~ThreadsInUse() {
    useMatcherThreads(threadsBefore_);
    useVectorWidth(widthBefore_);
  }
  ThreadsInUse(const ThreadsInUse&) = delete;
  ThreadsInUse& operator=(const ThreadsInUse&) = delete;

 private:
  int threadsBefore_;
  VectorWidth widthBefore_;
};

std::string nameOf(int threads, VectorWidth width) {
  return std::to_string(threads) + " threads, " + std::to_string(static_cast<int>(width)) + " bits";
}

TEST(MatcherThreads, SettingAsksForANumberFrom1To16) {
  struct Case {
    const char* setting;
    int threads;
  };
  const Case cases[] = {{nullptr, 0}, {"1", 1},  {"4", 4},  {"16", 16}, {"17", 0},  {"0", 0},
                        {"", 0},      {"2 ", 0}, {"02", 0}, {"-2", 0},  {"many", 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(threadsForSetting(c.setting), c.threads) << (c.setting ? c.setting : "none");
  }
}

TEST(MatcherThreads, ChoiceTakesThreadsForLargePicturesInThePortableLanesOnly) {
  struct Case {
    int setting;
    VectorWidth width;
    int units, height, processorsFree;
    int threads;
    bool asksForProcessors;
  };
  const int kLarge = 2048;  // 2048 x 2048 units: 4 M
  const Case cases[] = {
      {0, VectorWidth::k128, kLarge, kLarge, 8, 2, true},
      {0, VectorWidth::k128, kLarge, kLarge, 3, 2, true},
      {0, VectorWidth::k128, kLarge, kLarge, 2, 1, true},  // one processor kept spare
      {0, VectorWidth::k128, kLarge, kLarge, 1, 1, true},
      {0, VectorWidth::k128, 1024, 1023, 8, 1, false},  // just below 1 M units
      {0, VectorWidth::k128, 1024, 1024, 8, 2, true},
      {0, VectorWidth::k128, 160, 400, 8, 1, false},  // the sample
      {0, VectorWidth::k256, kLarge, kLarge, 8, 1, false},
      {0, VectorWidth::k512, kLarge, kLarge, 8, 1, false},
      {3, VectorWidth::k128, 160, 400, 1, 3, false},  // a setting takes its number
      {1, VectorWidth::k128, kLarge, kLarge, 8, 1, false},
  };
  for (const Case& c : cases) {
    if (c.width > widestVectorWidth()) continue;
    ThreadsInUse use(c.setting, c.width);
    int asked = 0;
    const int threads = matcherThreads(c.units, c.height, [&] {
      ++asked;
      return c.processorsFree;
    });
    const std::string where = std::to_string(c.units) + " x " + std::to_string(c.height) +
                              ", setting " + std::to_string(c.setting) + ", " +
                              std::to_string(static_cast<int>(c.width)) + " bits, " +
                              std::to_string(c.processorsFree) + " processors free";
    EXPECT_EQ(threads, VELDRIX_MATCHER_THREADS ? c.threads : 1) << where;
    if (VELDRIX_MATCHER_THREADS) {
      EXPECT_EQ(asked > 0, c.asksForProcessors) << where;
    }
  }
}

TEST(MatcherThreads, HelpersRunEveryRoundWithTheirNumbers) {
  StripeHelpers helpers(3);
  ASSERT_EQ(helpers.helpers(), VELDRIX_MATCHER_THREADS ? 3 : 0);
  std::vector<int> runs(4, 0);
  for (int round = 0; round < 200; ++round) {
    helpers.start([&runs](int helper) { ++runs[static_cast<size_t>(helper)]; });
    helpers.wait();
  }
  for (int helper = 1; helper <= helpers.helpers(); ++helper) EXPECT_EQ(runs[helper], 200);
}

// The pictures: noise, flat and picture-like rows, odd widths, 256 colours from 1 and 8 bits a
// pixel (coded rows 8 times and as large as the stored ones), the widest rows of both, a
// bitmap stored top-down, and heights of several blocks read and of fewer rows than threads.
struct Picture {
  std::string name;
  TestImage image;
  BmpOptions options;
  int colours = 16;
};

std::vector<Picture> pictures() {
  BmpOptions topDown;
  topDown.topDown = true;
  BmpOptions oneBit;
  oneBit.bitsPerPixel = 1;
  BmpOptions eightBits;
  eightBits.bitsPerPixel = 8;
  TestImage twoColours = randomImage(3001, 70, 4);
  for (uint8_t& pixel : twoColours.pixels) pixel &= 1;
  return {
      {"noise 640x300", randomImage(640, 300, 1), {}},
      {"picture 640x300", pictureImage(640, 300, 2), {}},
      {"flat 1000x90", flatImage(1000, 90, 7), {}},
      {"picture 777x150, top-down", pictureImage(777, 150, 3), topDown},
      {"picture 9x3", pictureImage(9, 3, 5), {}},
      {"picture 1x40", pictureImage(1, 40, 6), {}},
      {"stripes 123x61", stripeImage(123, 61, false), {}},
      {"widest picture 32760x21", pictureImage(32760, 21, 8), {}},
      {"widest noise 32760x9", randomImage(32760, 9, 9), {}},
      {"256 colours, 8 bits, 333x200", pictureImage(333, 200, 10), eightBits, 256},
      {"256 colours, 8 bits, widest 32760x19", randomImage(32760, 19, 11), eightBits, 256},
      {"256 colours, 1 bit, 3001x70", twoColours, oneBit, 256},
  };
}

// The matcher's work files, held as a conversion holds them.
MatchedWorkFiles match(const Picture& picture) {
  return matchWorkFiles(bmpBytes(picture.image, picture.options),
                        {.colours = picture.colours, .holdWrites = true});
}

TEST(MatcherThreads, MatcherGivesTheWorkFilesOfOneThread) {
  for (const Picture& picture : pictures()) {
    MatchedWorkFiles alone;
    {
      ThreadsInUse use(1, VectorWidth::k128);
      alone = match(picture);
    }
    ASSERT_FALSE(alone.flags.empty()) << picture.name;
    for (VectorWidth width : widthsHere()) {
      for (int threads : {1, 2, 3, 4}) {
        ThreadsInUse use(threads, width);
        const MatchedWorkFiles matched = match(picture);
        const std::string where = picture.name + ", " + nameOf(threads, width);
        EXPECT_TRUE(matched.flags == alone.flags) << where;
        EXPECT_TRUE(matched.pixels == alone.pixels) << where;
        EXPECT_EQ(matched.pixelSize, alone.pixelSize) << where;
      }
    }
  }
}

// A whole conversion, with the options for the picture's colours.
FaultyHost conversionOf(const Picture& picture) {
  FaultyHost host = conversionHost(bmpBytes(picture.image, picture.options));
  if (picture.colours == 256) host.tail = " --colours 256" + host.tail;
  return host;
}

TEST(MatcherThreads, ConversionGivesTheMagFileTranscriptAndFileCallsOfOneThread) {
  for (const Picture& picture : pictures()) {
    std::optional<Ran> alone;
    {
      ThreadsInUse use(1, VectorWidth::k128);
      alone = runOn(conversionOf(picture));
    }
    ASSERT_EQ(alone->outcome.status, 0) << picture.name << alone->outcome.output;
    for (VectorWidth width : widthsHere()) {
      for (int threads : {2, 3, 4}) {
        ThreadsInUse use(threads, width);
        const Ran ran = runOn(conversionOf(picture));
        const std::string where = picture.name + ", " + nameOf(threads, width);
        EXPECT_EQ(ran.outcome.status, alone->outcome.status) << where;
        EXPECT_TRUE(ran.outcome.output == alone->outcome.output) << where;
        EXPECT_TRUE(differingFiles(ran.host, alone->host).empty()) << where;
        EXPECT_TRUE(ran.host.fileCalls == alone->host.fileCalls) << where;
        EXPECT_EQ(ran.host.seeks, alone->host.seeks) << where;
        EXPECT_EQ(ran.host.reads, alone->host.reads) << where;
        EXPECT_EQ(ran.host.writes, alone->host.writes) << where;
      }
    }
  }
}

// Every file call of a conversion of several blocks read and several held transfers of both
// work files, failed in every way in turn: each run ends as it ends with one thread, to the last
// byte of every file.
TEST(MatcherThreads, EveryFailingCallEndsAsWithOneThread) {
  const FaultyHost initial = conversionHost(bmpBytes(randomImage(4096, 140, 12)));
  std::vector<FaultyHost::Op> calls;
  {
    ThreadsInUse use(1, widestVectorWidth());
    calls = runOn(initial).host.fileCalls;
  }
  size_t runs = 0;
  for (size_t n = 1; n <= calls.size(); ++n) {
    for (FaultyHost::CallFault fault : failureKinds(calls[n - 1])) {
      fault.call = n;
      FaultyHost host = initial;
      host.callFault = fault;
      std::optional<Ran> alone;
      {
        ThreadsInUse use(1, widestVectorWidth());
        alone = runOn(host);
      }
      ThreadsInUse use(3, widestVectorWidth());
      const Ran ran = runOn(host);
      ++runs;
      const std::string where = describe(calls[n - 1], fault);
      EXPECT_EQ(ran.outcome.status, alone->outcome.status) << where;
      EXPECT_TRUE(ran.outcome.output == alone->outcome.output) << where;
      EXPECT_TRUE(differingFiles(ran.host, alone->host).empty()) << where;
      EXPECT_TRUE(ran.host.fileCalls == alone->host.fileCalls) << where;
    }
  }
  EXPECT_GT(runs, calls.size());
}

}  // namespace
}  // namespace veldrix
