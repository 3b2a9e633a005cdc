// Every file call of a mag2png run fails in turn, on files in memory: the run ends either with
// status 0 and the new PNG file, or with status 1, one line that gives the call's reason, the
// old PNG file kept and no temporary file left, and no file left open (a scratch file goes with
// its handle). The calls are counted in a run without failures, so the sweep follows the
// conversion whatever calls it makes. A stream kept in blocks of 64 bytes with one held in memory
// puts the rest into a scratch file, whose calls fail in turn too.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "mag2png/mag_to_png.h"
#include "tests/fake_run.h"
#include "tests/mag2png_memory_files.h"
#include "tests/png_reader.h"
#include "tools/bitmap_builder.h"

namespace veldrix {
namespace {

const TestImage& picture() {
  static const TestImage image = pictureImage(48, 20, 7);
  return image;
}

const Bytes& pictureMag() {
  static const Bytes mag = [] {
    MemoryHost host;
    host.tail = " PIC";
    host.addFile("C:\\PIC.BMP", bmpBytes(picture()));
    runProgram(host);
    return host.fileData("C:\\PIC.MAG");
  }();
  return mag;
}

const std::string kOldPng = "an older picture";

struct Scenario {
  const char* label;
  std::string magName;
  bool fifo;  // the MAG file is a FIFO
  StreamKeeping keeping;
};

const StreamKeeping kSpilled = {64, 1};

const Scenario kScenarios[] = {
    {"regular_file", "PIC.MAG", false, {}},
    {"fifo", "PIC.MAG", true, {}},
    {"standard_input", "-", false, {}},
    {"fifo_in_a_scratch_file", "PIC.MAG", true, kSpilled},
    {"standard_input_in_a_scratch_file", "-", false, kSpilled},
};

void PrintTo(const Scenario& scenario, std::ostream* os) {
  *os << scenario.label;
}

struct Mag2pngRun {
  MemoryMag2pngFiles files;
  int status = -1;
  std::string message;
};

void runOn(Mag2pngRun& run, const Scenario& s, size_t failingCall, int failure) {
  if (s.magName == "-") {
    run.files.standardInput = pictureMag();
  } else {
    run.files.add(s.magName, pictureMag(), s.fifo);
  }
  run.files.add("PIC.PNG", kOldPng);
  run.files.failingCall = failingCall;
  run.files.failure = failure;
  run.status = convertMagToPng(run.files, s.magName, "PIC.PNG", run.message, s.keeping);
}

class Mag2pngFaultSweep : public testing::TestWithParam<Scenario> {};

TEST_P(Mag2pngFaultSweep, EveryFailingCallKeepsTheOldPngOrWritesTheNewOne) {
  const Scenario& s = GetParam();
  const std::set<std::string> names = s.magName == "-"
                                          ? std::set<std::string>{"PIC.PNG"}
                                          : std::set<std::string>{"PIC.MAG", "PIC.PNG"};
  Mag2pngRun clean;
  runOn(clean, s, 0, 0);
  ASSERT_EQ(clean.status, 0) << clean.message;
  const std::string png = clean.files.data("PIC.PNG");
  ReadPng back = readPng(png);
  ASSERT_TRUE(back.ok) << back.error;
  EXPECT_TRUE(back.pixels == picture().pixels);
  EXPECT_EQ(clean.files.names(), names);
  const std::set<std::string> made(clean.files.calls.begin(), clean.files.calls.end());
  for (const char* call : {"createTemporary", "write", "sync", "close", "rename"}) {
    EXPECT_TRUE(made.count(call)) << call << " is never made";
  }
  EXPECT_TRUE(made.count(s.fifo || s.magName == "-" ? "read" : "readAt"));
  const bool spilled = s.keeping.memoryBlocks == kSpilled.memoryBlocks;
  for (const char* call : {"createScratch", "writeAt"}) {
    EXPECT_EQ(made.count(call), spilled ? 1u : 0u) << call;
  }
  if (spilled) {
    EXPECT_EQ(clean.files.scratchFilesMade, 1u);
  }
  EXPECT_EQ(clean.files.openHandles(), 0u);

  for (size_t call = 1; call <= clean.files.calls.size(); ++call) {
    const std::string& name = clean.files.calls[call - 1];
    for (int failure : {EIO, ENOSPC}) {
      if (failure == ENOSPC && name != "write" && name != "writeAt") continue;
      Mag2pngRun run;
      runOn(run, s, call, failure);
      const std::string what =
          "call " + std::to_string(call) + " (" + name + ") failing with " + std::strerror(failure);
      ASSERT_GE(run.files.calls.size(), call) << what;
      EXPECT_EQ(run.files.names(), names) << what << ": no temporary file";
      EXPECT_EQ(run.files.openHandles(), 0u) << what << ": every file closed";
      if (run.status == 0) {
        EXPECT_EQ(run.files.data("PIC.PNG"), png) << what;
        continue;
      }
      EXPECT_EQ(run.status, 1) << what;
      EXPECT_EQ(run.files.data("PIC.PNG"), kOldPng) << what;
      const std::string reason = std::string(" (") + std::strerror(failure) + ")\n";
      EXPECT_EQ(run.message.rfind("mag2png: ", 0), 0u) << what << ": " << run.message;
      EXPECT_EQ(run.message.find('\n'), run.message.size() - 1) << what << ": " << run.message;
      EXPECT_TRUE(run.message.ends_with(reason)) << what << ": " << run.message;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Mag2png, Mag2pngFaultSweep, testing::ValuesIn(kScenarios),
                         [](const testing::TestParamInfo<Scenario>& info) {
                           return std::string(info.param.label);
                         });

}  // namespace
}  // namespace veldrix
