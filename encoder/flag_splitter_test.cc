// The flag A/B split: one bit per flag byte in flag A, the non-zero flag bytes in flag B, both
// made even.
#include "encoder/flag_splitter.h"

#include <gtest/gtest.h>

#include "tests/fake_run.h"
#include "tests/splitter_work_files.h"

namespace veldrix {
namespace {

struct SplitCase {
  const char* name;
  int16_t height;
  int16_t flagBytesPerRow;
  const char* flags;  // the differenced flag work file, hexadecimal
  const char* flagA;
  const char* flagB;
};

class FlagSplitterTest : public testing::TestWithParam<SplitCase> {};

TEST_P(FlagSplitterTest, SplitsIntoBitsAndNonZeroBytes) {
  const SplitCase& c = GetParam();
  const Bytes flags = hexBytes(c.flags);
  const SplitWorkFiles split = splitWorkFiles(flags, c.height, c.flagBytesPerRow);
  EXPECT_EQ(toHex(split.flagA), toHex(hexBytes(c.flagA)));
  EXPECT_EQ(toHex(split.flagB), toHex(hexBytes(c.flagB)));
  EXPECT_EQ(split.sizes.flagASize, static_cast<int32_t>(split.flagA.size()));
  EXPECT_EQ(split.sizes.flagBSize, static_cast<int32_t>(split.flagB.size()));
  EXPECT_EQ(split.flags, flags);  // only read
}

INSTANTIATE_TEST_SUITE_P(
    FlagSplitter, FlagSplitterTest,
    testing::Values(
        SplitCase{"noFlagBytes", 4, 0, "", "", ""}, SplitCase{"noRows", 0, 3, "", "", ""},
        SplitCase{"sixteenZeros", 2, 8, "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00", "00 00",
                  ""},
        SplitCase{"eightNonZero", 1, 8, "01 02 03 04 05 06 07 08", "FF 00",
                  "01 02 03 04 05 06 07 08"},
        SplitCase{"firstAndNinth", 3, 3, "11 00 00 00 00 00 00 00 99", "80 80", "11 99"},
        SplitCase{"bothPadded", 1, 3, "00 7F 00", "40 00", "7F 00"},
        SplitCase{"tenBytes", 2, 5, "00 05 00 00 00 / 00 00 00 30 00", "40 80", "05 30"},
        // Groups of eight run on across rows of 5 flag bytes.
        SplitCase{"notAlignedToRows", 3, 5, "00 00 00 00 11 / 22 00 00 00 00 / 00 00 00 33 00",
                  "0C 04", "11 22 33 00"},
        SplitCase{"everyNonZeroValueCounts", 1, 8, "20 81 00 9F E0 FC 01 FF", "DF 00",
                  "20 81 9F E0 FC 01 FF 00"}),
    [](const auto& info) { return std::string(info.param.name); });

// Flag files of several 64 KiB reads, a mix of zero and non-zero bytes, against the split done
// byte by byte.
TEST(FlagSplitterLarge, GivesTheSameFilesAsOneByteAtATime) {
  for (int16_t height : {17, 64, 300}) {
    const int16_t width = 4095;
    Bytes flags(static_cast<size_t>(height) * width, '\0');
    uint32_t state = 12345u + static_cast<uint32_t>(height);
    for (char& f : flags) {
      state = state * 1103515245u + 12345u;
      if ((state >> 16) % 3 == 0) f = static_cast<char>(state >> 24);
    }
    Bytes flagA, flagB;
    for (size_t i = 0; i < flags.size(); ++i) {
      if (i % 8 == 0) flagA += '\0';
      if (flags[i] != 0) {
        flagA.back() = static_cast<char>(flagA.back() | 0x80 >> (i % 8));
        flagB += flags[i];
      }
    }
    if (flagA.size() % 2) flagA += '\0';
    if (flagB.size() % 2) flagB += '\0';

    const SplitWorkFiles split = splitWorkFiles(flags, height, width);
    EXPECT_TRUE(split.flagA == flagA) << "height " << height;
    EXPECT_TRUE(split.flagB == flagB) << "height " << height;
    EXPECT_EQ(split.sizes.flagASize, static_cast<int32_t>(flagA.size()));
    EXPECT_EQ(split.sizes.flagBSize, static_cast<int32_t>(flagB.size()));
  }
}

}  // namespace
}  // namespace veldrix
