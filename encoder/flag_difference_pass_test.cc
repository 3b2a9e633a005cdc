// The flag difference pass rewrites the flag work file in place, each row against the row above
// as the matcher wrote it.
#include "encoder/flag_difference_pass.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

#include "encoder/work_slots.h"
#include "tests/fake_run.h"
#include "tests/faulty_host.h"

namespace veldrix {
namespace {

constexpr const char* kFlagFile = "C:\\VELDRIX.FLG";

struct DifferenceCase {
  const char* name;
  int16_t height;
  int16_t flagBytesPerRow;
  const char* before;  // hexadecimal, rows separated by "/"
  const char* after;
};

class FlagDifferenceTest : public testing::TestWithParam<DifferenceCase> {};

TEST_P(FlagDifferenceTest, RewritesRowsInPlace) {
  const DifferenceCase& c = GetParam();
  FaultyHost host;
  host.addFile(kFlagFile, hexBytes(c.before));
  FileSlots slots(host);
  slots.open(kFlagSlot, "veldrix.flg", OpenMode::ByteAccess);
  differenceFlagsInPlace(slots, kFlagSlot, c.height, c.flagBytesPerRow);
  EXPECT_EQ(toHex(host.fileData(kFlagFile)), toHex(hexBytes(c.after)));
  // Rows go in blocks of up to 64 KiB: here one read of all rows and one write of all but the
  // first.
  if (c.flagBytesPerRow > 0) {
    EXPECT_EQ(host.reads, 1);
    EXPECT_EQ(host.writes, c.height > 1 ? 1 : 0);
  }
  EXPECT_TRUE(slots.isOpen(kFlagSlot));
}

INSTANTIATE_TEST_SUITE_P(
    FlagDifference, FlagDifferenceTest,
    testing::Values(
        DifferenceCase{"heightOne", 1, 3, "12 34 56", "12 34 56"},
        DifferenceCase{"heightTwo", 2, 4, "12 34 56 78 / 9A BC DE F0", "12 34 56 78 / 88 88 88 88"},
        DifferenceCase{"equalRowsBecomeZero", 4, 3, "AB CD EF / AB CD EF / AB CD EF / AB CD EF",
                       "AB CD EF / 00 00 00 / 00 00 00 / 00 00 00"},
        // Row 3 against row 2 as written (12 30), not as rewritten (00 04).
        DifferenceCase{"againstTheUnalteredRowAbove", 3, 2, "12 34 / 12 30 / 00 30",
                       "12 34 / 00 04 / 12 00"},
        DifferenceCase{"leadBytesAreOrdinaryBytes", 2, 4, "81 9F E0 FC / E0 FC 81 5C",
                       "81 9F E0 FC / 61 63 61 A0"},
        DifferenceCase{"oneBytePerRow", 5, 1, "01 41 41 00 41", "01 40 00 41 41"},
        DifferenceCase{"noFlagBytes", 7, 0, "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FlagDifferenceFailure, HeightZeroOrBelowStopsWithBadRecordNumber) {
  for (int16_t height : {0, -1, -32767}) {
    MemoryHost host;
    host.addFile(kFlagFile, hexBytes("12 34 56 78"));
    FileSlots slots(host);
    slots.open(kFlagSlot, "veldrix.flg", OpenMode::ByteAccess);
    try {
      differenceFlagsInPlace(slots, kFlagSlot, height, 2);
      ADD_FAILURE() << "height " << height << " went through";
    } catch (const ProcessExit& e) {
      EXPECT_EQ(e.status, 255);
    }
    EXPECT_NE(host.output.find("Bad record number"), Bytes::npos) << host.output;
    EXPECT_EQ(toHex(host.fileData(kFlagFile)), "12 34 56 78") << "height " << height;
  }
}

// Flag files of many 64 KiB blocks (and rows that do not divide them) against the difference
// taken row by row.
TEST(FlagDifferenceLarge, GivesTheSameFileAsRowByRow) {
  for (auto [height, n] : {std::pair<int16_t, int16_t>{300, 4095}, {1000, 100}, {40, 8}}) {
    Bytes before(static_cast<size_t>(height) * n, '\0');
    uint32_t state = 99u + static_cast<uint32_t>(n);
    for (char& f : before) {
      state = state * 1103515245u + 12345u;
      f = static_cast<char>(state >> 24);
    }
    Bytes after = before;
    for (size_t i = static_cast<size_t>(n); i < after.size(); ++i) after[i] ^= before[i - n];

    FaultyHost host;
    host.addFile(kFlagFile, before);
    FileSlots slots(host);
    slots.open(kFlagSlot, "veldrix.flg", OpenMode::ByteAccess);
    differenceFlagsInPlace(slots, kFlagSlot, height, n);
    EXPECT_TRUE(host.fileData(kFlagFile) == after) << height << " rows of " << n;
    // Each transfer moves up to 64 KiB of rows (the read one row more).
    const int blocks = (height - 2) / std::max(1, 65536 / n) + 1;
    EXPECT_EQ(host.reads, blocks) << height << " rows of " << n;
    EXPECT_EQ(host.writes, blocks) << height << " rows of " << n;
  }
}

}  // namespace
}  // namespace veldrix
