// How mag2png keeps a stream (StreamKeeping in mag2png/mag_to_png.h), on files in memory: what
// does not fit in the blocks held in memory goes to one scratch file, which gives the same PNG
// as the file read by its sections, holds no more than the stream, and is closed at the end; a
// scratch file that cannot be made or written is one line naming its directory, status 1, the
// old PNG file kept.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "mag2png/mag_to_png.h"
#include "tests/fake_run.h"
#include "tests/mag2png_memory_files.h"
#include "tools/bitmap_builder.h"

namespace veldrix {
namespace {

const Bytes& pictureMag() {
  static const Bytes mag = [] {
    MemoryHost host;
    host.tail = " PIC";
    host.addFile("C:\\PIC.BMP", bmpBytes(pictureImage(64, 40, 9)));
    runProgram(host);
    return host.fileData("C:\\PIC.MAG");
  }();
  return mag;
}

std::string reason(int error) {
  return std::strerror(error);
}

const std::string kOldPng = "an older picture";

struct StreamRun {
  MemoryMag2pngFiles files;
  int status = -1;
  std::string message;
};

// The picture converted from `magName`: "-" (standard input), a FIFO, or a regular file.
void convert(StreamRun& run, const std::string& magName, bool fifo, const StreamKeeping& keeping) {
  if (magName == "-") {
    run.files.standardInput = pictureMag();
  } else {
    run.files.add(magName, pictureMag(), fifo);
  }
  run.files.add("PIC.PNG", kOldPng);
  run.status = convertMagToPng(run.files, magName, "PIC.PNG", run.message, keeping);
}

std::string pngByName() {
  StreamRun run;
  convert(run, "PIC.MAG", false, {});
  EXPECT_EQ(run.status, 0) << run.message;
  EXPECT_EQ(run.files.scratchFilesMade, 0u);
  return run.files.data("PIC.PNG");
}

struct Keeping {
  const char* label;
  StreamKeeping keeping;
  bool scratch;  // the stream does not fit in the blocks held in memory
};

const Keeping kKeepings[] = {
    {"the default: all in memory", {}, false},
    {"blocks of 64 bytes, 1 in memory", {64, 1}, true},
    {"blocks of 100 bytes, 3 in memory", {100, 3}, true},
    {"blocks of 7 bytes, none in memory", {7, 0}, true},
    {"one block in memory that holds it all", {size_t{1} << 20, 1}, false},
};

TEST(Mag2pngStreams, AScratchFileGivesTheSamePng) {
  const std::string png = pngByName();
  for (const Keeping& k : kKeepings) {
    for (const std::string magName : {"-", "PIC.MAG"}) {
      SCOPED_TRACE(std::string(k.label) + ", from " + magName);
      StreamRun run;
      convert(run, magName, true, k.keeping);
      ASSERT_EQ(run.status, 0) << run.message;
      EXPECT_EQ(run.files.data("PIC.PNG"), png);
      EXPECT_EQ(run.files.scratchFilesMade, k.scratch ? 1u : 0u);
      EXPECT_EQ(run.files.largestScratch > 0, k.scratch);
      EXPECT_LE(run.files.largestScratch, pictureMag().size());
      EXPECT_EQ(run.files.openHandles(), 0u) << "the scratch file is closed";
      std::set<std::string> names = {"PIC.PNG"};
      if (magName != "-") names.insert(magName);
      EXPECT_EQ(run.files.names(), names) << "the scratch file has no name";
    }
  }
}

TEST(Mag2pngStreams, AScratchFileThatCannotBeKeptIsOneLine) {
  struct Case {
    const char* label;
    std::string directory;  // where the scratch file would lie
    uint64_t room;          // the bytes its disk takes
    std::string message;
  };
  const Case cases[] = {
      {"no such directory", "scratch", UINT64_MAX,
       "mag2png: scratch: cannot make a scratch file (" + reason(ENOENT) + ")\n"},
      {"a full disk", ".", 100,
       "mag2png: .: cannot write the scratch file (" + reason(ENOSPC) + ")\n"},
  };
  for (const Case& c : cases) {
    for (const std::string magName : {"-", "PIC.MAG"}) {
      SCOPED_TRACE(std::string(c.label) + ", from " + magName);
      StreamRun run;
      run.files.scratchDirectory = c.directory;
      run.files.scratchRoom = c.room;
      convert(run, magName, true, {64, 1});
      EXPECT_EQ(run.status, 1);
      EXPECT_EQ(run.message, c.message);
      EXPECT_EQ(run.files.data("PIC.PNG"), kOldPng);
      EXPECT_EQ(run.files.openHandles(), 0u);
      std::set<std::string> names = {"PIC.PNG"};
      if (magName != "-") names.insert(magName);
      EXPECT_EQ(run.files.names(), names);
    }
  }
}

}  // namespace
}  // namespace veldrix
