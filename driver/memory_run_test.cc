// A whole conversion on the memory host alone, as the browser page runs it: the MAG file and
// the transcript come from the memory drive and the captured output (memory_run_posix_test.cc
// shows that no real file is touched meanwhile).
#include "driver/memory_run.h"

#include <gtest/gtest.h>

#include <array>
#include <set>

#include "console/console_format.h"
#include "mag/mag_decoder.h"
#include "mag/mag_format.h"
#include "tools/bitmap_builder.h"

namespace veldrix {
namespace {

Bytes printedNumber(int64_t n) {
  return (n < 0 ? "-" : " ") + std::to_string(n < 0 ? -n : n) + " ";
}

TEST(MemoryRun, ConvertsABitmapOnTheMemoryDriveAlone) {
  const TestImage image = pictureImage(40, 21, 5);
  const Bytes bitmap = bmpBytes(image);
  MemoryHost host;
  host.tail = " PIC";
  host.env = {"USER=artist"};
  int clockReads = 0;
  host.clock = [&clockReads] { return TimeOfDay{9, 8, clockReads++, 0}; };
  host.addFile("C:\\PIC.BMP", bitmap);

  EXPECT_EQ(runOnMemoryHost(host), 0) << host.output;
  EXPECT_EQ(host.exitStatus, 0);
  EXPECT_EQ(host.openHandles(), 0u);
  EXPECT_EQ(host.directories, std::set<Bytes>{"C:\\"});
  ASSERT_EQ(host.files.size(), 2u) << "only the bitmap and the MAG file are left";
  EXPECT_EQ(host.fileData("C:\\PIC.BMP"), bitmap);
  ASSERT_TRUE(host.hasFile("C:\\PIC.MAG"));
  const Bytes& mag = host.fileData("C:\\PIC.MAG");

  // The transcript: the echo line, a progress line before each pass and the closing line, each
  // with the time the clock gave at that moment.
  Bytes expected = "bmp-name:PIC\r\n";
  int second = 0;
  for (const char* pass : {"make flag pic", "xor flag", "make flag_a flag_b", "make mag"}) {
    expected += "09:08:0" + std::to_string(second++) + "  " + pass + "\r\n";
  }
  const auto bitmapSize = static_cast<int32_t>(bitmap.size());
  const auto magSize = static_cast<int32_t>(mag.size());
  expected += "09:08:0" + std::to_string(second++) + "  end (" + printedNumber(bitmapSize) +
              "\x81\xA8" + printedNumber(magSize) + "[" +
              formatRatioField(ratioPercent(magSize, bitmapSize)) + "%] )\r\n";
  EXPECT_EQ(host.output, expected);
  EXPECT_EQ(clockReads, second);

  // The MAG file: its header text with the user's name, and the bitmap's pixels and palette.
  const DecodedMag decoded = decodeMag(mag);
  ASSERT_TRUE(decoded.ok) << decoded.error;
  EXPECT_EQ(mag.compare(0, 6, "MAKI02"), 0);
  // The user field holds 18 bytes, the name filled with blanks.
  EXPECT_EQ(decoded.headerText, "MAKI02  PC98 artist" + Bytes(12, ' ') + " VELDRIX Ver1.0");
  EXPECT_EQ(decoded.width, image.width);
  EXPECT_EQ(decoded.height, image.height);
  EXPECT_TRUE(decoded.pixels == image.pixels);
  std::array<uint8_t, 48> greenRedBlue{};  // the bitmap's entries are blue, green, red, reserved
  for (size_t i = 0; i < 16; ++i) {
    greenRedBlue[3 * i + mag::kBlue] = image.palette[4 * i];
    greenRedBlue[3 * i + mag::kGreen] = image.palette[4 * i + 1];
    greenRedBlue[3 * i + mag::kRed] = image.palette[4 * i + 2];
  }
  EXPECT_EQ(decoded.palette, greenRedBlue);
}

// A build without exceptions ends the run in an exit hook; the status is there first.
TEST(MemoryRun, TheExitHookIsCalledWithTheStatus) {
  struct Stopped {
    int status;
  };
  MemoryHost host;
  host.tail = " --version";
  host.beginKeyInput();
  int seen = -1;
  host.exitHook = [&](int status) {
    seen = host.exitStatus;
    throw Stopped{status};
  };
  try {
    runOnMemoryHost(host);
    ADD_FAILURE() << "the run went on after the exit hook";
  } catch (const Stopped& stopped) {
    EXPECT_EQ(stopped.status, 0);
  }
  EXPECT_EQ(seen, 0);
  EXPECT_FALSE(host.keyInputActive);
  EXPECT_EQ(host.output.compare(0, 8, "veldrix "), 0) << host.output;
}

}  // namespace
}  // namespace veldrix
