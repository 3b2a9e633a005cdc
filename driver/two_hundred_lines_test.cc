// --200-line on the whole program: the MAG file's screen mode gets bit 0, and nothing else of
// the run changes, for every kind of bitmap and at the prompt as on the command line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mag/mag_decoder.h"
#include "mag/mag_format.h"
#include "tests/fake_run.h"
#include "tools/bitmap_builder.h"

namespace veldrix {
namespace {

struct Outcome {
  RunOutcome run;
  Bytes mag;
  size_t files = 0;  // on the memory drive when the run ended
};

// Runs the program with this command tail and these keys on a drive holding PIC.BMP.
Outcome runWith(const Bytes& bitmap, const Bytes& tail, const Bytes& keys) {
  MemoryHost host;
  host.tail = tail;
  host.env = {"USER=lines"};
  host.addFile("C:\\PIC.BMP", bitmap);
  host.type(keys);
  Outcome o{runProgram(host), "", host.files.size()};
  if (host.hasFile("C:\\PIC.MAG")) o.mag = host.fileData("C:\\PIC.MAG");
  return o;
}

BmpOptions stored(int16_t bits, uint32_t compression = 0) {
  BmpOptions options;
  options.bitsPerPixel = bits;
  options.compression = compression;
  return options;
}

TEST(TwoHundredLines, SetsBitZeroOfTheScreenModeAndChangesNothingElse) {
  struct Case {
    const char* label;
    Bytes bitmap;
    Bytes plainTail, markedTail, keys;
  };
  const TestImage picture = pictureImage(40, 21, 5);
  const std::vector<Case> cases = {
      {"4 bits", bmpBytes(picture), " PIC", " --200-line PIC", ""},
      {"RLE4", bmpBytes(picture, stored(4, 2)), " PIC", " --200-line PIC", ""},
      {"RLE8", bmpBytes(picture, stored(8, 1)), " PIC", " --200-line PIC", ""},
      {"1 bit, odd width", bmpBytes(randomImage(13, 3, 9), stored(1)), " PIC", " --200-line PIC",
       ""},
      {"after the other options", bmpBytes(picture), " --colours 16 PIC",
       " --colours 16 --200-line -- PIC", ""},
      {"at the prompt", bmpBytes(picture), "", " --200-line", "pic\r\n\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const Outcome plain = runWith(c.bitmap, c.plainTail, c.keys);
    const Outcome marked = runWith(c.bitmap, c.markedTail, c.keys);
    ASSERT_EQ(plain.run.status, 0) << plain.run.output;
    ASSERT_EQ(marked.run.status, 0) << marked.run.output;
    EXPECT_EQ(marked.run.output, plain.run.output);
    EXPECT_EQ(marked.files, plain.files);
    ASSERT_FALSE(plain.mag.empty());
    ASSERT_EQ(marked.mag.size(), plain.mag.size());
    const size_t mode = plain.mag.find('\x1A') + 1 + mag::kScreenMode;
    EXPECT_EQ(static_cast<unsigned char>(plain.mag[mode]), 0x00);
    EXPECT_EQ(static_cast<unsigned char>(marked.mag[mode]), mag::kTwoHundredLines);
    Bytes unmarked = marked.mag;
    unmarked[mode] = plain.mag[mode];
    EXPECT_EQ(unmarked, plain.mag);
    const DecodedMag decoded = decodeMag(marked.mag);
    ASSERT_TRUE(decoded.ok) << decoded.error;
    EXPECT_TRUE(decoded.twoHundredLines);
    EXPECT_EQ(decoded.colours, 16);
  }
}

}  // namespace
}  // namespace veldrix
