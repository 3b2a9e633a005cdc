// The rows of RLE bitmaps: runs, escapes, moves, and data that ends early or runs on, as the
// converted MAG file shows them.
#include "bmp/rle_rows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "tests/fake_run.h"
#include "tests/png_round_trip.h"
#include "tests/second_mag_reader.h"
#include "tools/bitmap_builder.h"

namespace veldrix {
namespace {

struct RleCase {
  const char* name;
  uint32_t compression;  // 1: RLE8, 2: RLE4
  int width;
  std::string data;               // hexadecimal
  std::vector<std::string> rows;  // top row first, a hexadecimal digit a pixel; none: skipped
  int height = static_cast<int>(rows.size());
};

std::string repeated(const std::string& text, int times) {
  std::string all;
  for (int i = 0; i < times; ++i) all += text;
  return all;
}

// Rows top first: so many of each.
std::vector<std::string> stacked(const std::vector<std::pair<int, std::string>>& parts) {
  std::vector<std::string> rows;
  for (const auto& [count, row] : parts) rows.insert(rows.end(), static_cast<size_t>(count), row);
  return rows;
}

// `bottomFirst` repeated so many times, as the rows top first.
std::vector<std::string> periodic(const std::vector<std::string>& bottomFirst, int times) {
  std::vector<std::string> rows;
  for (int t = 0; t < times; ++t)
    rows.insert(rows.begin(), bottomFirst.rbegin(), bottomFirst.rend());
  return rows;
}

std::string hexByte(int value) {
  const char* digits = "0123456789abcdef";
  return {digits[value >> 4], digits[value & 15], ' '};
}

// Rows of `width` pixels, pixel x of the row r from the bottom (x + r) % 16, each ended: in RLE8
// as absolute runs of up to 250 pixels (a run of one or two pixels as an encoded run), in RLE4
// as encoded runs of one pixel each followed by `pastTheEnd` runs that the row's end cuts off.
RleCase longRows(const char* name, uint32_t compression, int width, int height, int pastTheEnd) {
  RleCase c{name, compression, width, "", {}, height};
  for (int r = 0; r < height; ++r) {
    std::string row;
    for (int x = 0; x < width; ++x) row += "0123456789abcdef"[(x + r) % 16];
    c.rows.insert(c.rows.begin(), row);
    for (int x = 0; x < width;) {
      const int n = std::min(250, width - x);
      if (compression == 2) {
        c.data += "01 " + hexByte((x + r) % 16 << 4);
        ++x;
        continue;
      }
      if (n < 3) {
        for (int i = 0; i < n; ++i) c.data += "01 " + hexByte((x + i + r) % 16);
      } else {
        c.data += "00 " + hexByte(n);
        for (int i = 0; i < n; ++i) c.data += hexByte((x + i + r) % 16);
        if (n % 2 != 0) c.data += "00 ";
      }
      x += n;
    }
    for (int i = 0; i < pastTheEnd; ++i) c.data += "01 ff ";
    c.data += "00 00 ";
  }
  c.data += "00 01";
  return c;
}

class RleRowsTest : public testing::TestWithParam<RleCase> {};

TEST_P(RleRowsTest, ConvertsToThePixelsTheDataDraws) {
  const RleCase& c = GetParam();
  const int height = std::max(1, c.height);
  BmpOptions options;
  options.bitsPerPixel = c.compression == 1 ? 8 : 4;
  options.compression = c.compression;
  options.pixelData = hexBytes(c.data);
  MemoryHost host;
  host.tail = " PIC";
  host.env = {"TMP=C:\\TMP"};
  host.addDirectory("C:\\TMP");
  host.addFile("C:\\PIC.BMP", bmpBytes(flatImage(c.width, height, 0), options));
  RunOutcome outcome = runProgram(host);
  EXPECT_EQ(outcome.status, 0) << outcome.output;
  EXPECT_TRUE(filesIn(host, "C:\\TMP").empty());
  if (c.rows.empty()) {
    EXPECT_EQ(outcome.output, "bmp-name:PIC\r\n");
    EXPECT_FALSE(host.hasFile("C:\\PIC.MAG"));
    return;
  }
  ASSERT_TRUE(host.hasFile("C:\\PIC.MAG")) << outcome.output;
  std::vector<uint8_t> expected;
  for (const std::string& row : c.rows) {
    ASSERT_EQ(static_cast<int>(row.size()), c.width);
    for (char digit : row)
      expected.push_back(static_cast<uint8_t>(std::stoi(std::string(1, digit), nullptr, 16)));
  }
  DecodedMag mag = decodeMagThroughPng(host.fileData("C:\\PIC.MAG"));
  ASSERT_TRUE(mag.ok) << mag.error;
  EXPECT_TRUE(mag.pixels == expected);
  SecondReading again = readMagAgain(host.fileData("C:\\PIC.MAG"));
  ASSERT_TRUE(again.ok);
  EXPECT_TRUE(again.pixels == expected);
}

// The data's first row is the bottom one, the last in `rows`.
INSTANTIATE_TEST_SUITE_P(
    RleRows, RleRowsTest,
    testing::Values(
        RleCase{"encodedRuns",
                1,
                6,
                "03 01 03 02 00 00  06 05 00 00  02 07 00 01",
                {"770000", "555555", "111222"}},
        RleCase{"endOfRowEarly",
                1,
                6,
                "02 03 00 00  00 00  01 04 00 01",
                {"400000", "000000", "330000"}},
        RleCase{
            "endOfBitmapEarly", 1, 6, "06 09 00 01  06 08 00 00", {"000000", "000000", "999999"}},
        RleCase{"endOfRowThenNoMoreData", 1, 3, "03 02 00 00", {"000", "222"}},
        RleCase{
            "move", 1, 6, "01 01  00 02 02 01  01 02 00 00  00 01", {"000000", "000200", "100000"}},
        RleCase{"moveWithinTheRow", 2, 6, "01 11 00 02 03 00 02 22 00 01", {"100022"}},
        RleCase{"moveRightPastTheRowEnd",
                1,
                6,
                "00 02 09 00  01 05 00 00  02 06",
                {"660000", "000000"}},
        RleCase{"moveUpPastTheLastRow", 1, 4, "01 01  00 02 00 05  01 07", {"0000", "1000"}},
        RleCase{"runPastTheRowEnd", 1, 6, "08 03 02 04 00 00  01 05", {"500000", "333333"}},
        RleCase{"rowsPastTheLastIgnored", 1, 4, "04 02 00 00  04 03 00 00 00 01", {"2222"}},
        RleCase{"absoluteOddInRle8", 1, 6, "00 03 01 02 03 00  01 04 00 00", {"123400"}},
        RleCase{"absoluteEvenInRle8", 1, 6, "00 04 01 02 03 04  02 05", {"123455"}},
        RleCase{"absolutePastTheRowEnd",
                1,
                4,
                "00 05 01 02 03 04 05 00  00 00  01 06",
                {"6000", "1234"}},
        RleCase{
            "encodedRunAlternatesNibbles", 2, 6, "05 12 00 00  01 ab 00 01", {"a00000", "121210"}},
        RleCase{"absoluteOf3InRle4", 2, 6, "00 03 12 30  02 44", {"123440"}},
        RleCase{"absoluteOf5InRle4", 2, 6, "00 05 12 34 50 00  01 66", {"123456"}},
        RleCase{"absolutePastTheRowEndInRle4",
                2,
                4,
                "00 06 12 34 56 00  00 00  01 77",
                {"7000", "1234"}},
        RleCase{"cutShortInAnAbsoluteRun", 1, 6, "00 05 01 02", {"000000", "120000"}},
        RleCase{"cutShortInARunPair", 1, 6, "03 04 05", {"444000"}},
        RleCase{"cutShortInAMove", 1, 6, "01 03 00 02 02", {"000000", "300000"}},
        RleCase{"noDataAtAll", 2, 4, "", {"0000", "0000"}},
        // Moves that pass rows: the rows passed are index 0, the row the move ends in begins
        // at its column; the rows are decoded from the top down, where the data comes last.
        RleCase{"moveAcrossRows",
                1,
                5,
                "02 01  00 02 01 02  01 03 00 00  01 04 00 01",
                {"40000", "00030", "00000", "11000"}},
        RleCase{"moveAcrossRowsInRle4OfAnOddWidth",
                2,
                7,
                "03 12  00 02 02 03  02 34 00 00  00 00  01 50",
                {"5000000", "0000000", "0000034", "0000000", "0000000", "1210000"}},
        RleCase{"moveOfNoColumnsAcrossARow", 1, 3, "01 01  00 02 00 01  01 02", {"020", "100"}},
        RleCase{"moveIntoTheTopRowThenTheEnd",
                1,
                4,
                "01 01  00 02 02 02  00 01",
                {"0000", "0000", "1000"}},
        RleCase{"moveAcrossRowsPastTheLastRow",
                1,
                4,
                "04 01 00 00  00 02 01 05  04 02",
                {"0000", "0000", "1111"}},
        RleCase{
            "moveIntoARowThenTheDataEnds", 2, 9, "02 11  00 02 03 01", {"000000000", "110000000"}},
        RleCase{"endOfRowsWithNothingDrawn",
                1,
                3,
                "00 00  00 00  02 05 00 00  00 00",
                {"000", "000", "550", "000", "000"}},
        // Moves across rows, again and again, over the 64 KiB blocks of the data.
        RleCase{"movesAcrossRowsOverTheBlocks", 1, 8,
                repeated("04 01 00 00  00 02 02 02  02 03 00 00 ", 6000),
                periodic({"11110000", "00000000", "00000000", "00330000"}, 6000)},
        // Rows whose data spans the blocks, and rows longer than a block.
        longRows("rowsAcrossTheBlocks", 1, 3001, 60, 0),
        longRows("rowsLongerThanABlock", 2, 32760, 3, 200),
        // An 8-bit picture keeps its indices only when every pixel is below 16, else the
        // indices in use become 0, 1, 2, ... in ascending order; runs cut at the end of a row and
        // rows past the last hold no pixels.
        RleCase{"index16PastTheRowEnd", 1, 4, "04 01 02 10 00 01", {"1111"}},
        RleCase{"index16PastTheLastRow", 1, 4, "04 01 00 00 04 10 00 01", {"1111"}},
        RleCase{"index16InAnEncodedRun", 1, 4, "02 01 01 10 00 01", {"1120"}},
        RleCase{"index16InAnAbsoluteRun", 1, 4, "00 03 01 10 02 00 00 01", {"1320"}},
        RleCase{"index255InTheTopRow", 1, 4, "04 01 00 00 01 ff 00 01", {"2000", "1111"}},
        // The same among runs that are tested four pairs at a time, and across the 64 KiB
        // blocks in which the data is read.
        RleCase{"index16AfterFourRuns",
                1,
                12,
                "01 01 01 01 01 01 01 01 01 01 01 01 01 10 00 01",
                {"111111200000"}},
        RleCase{"index16BeforeAnEscapeInTheSameFour",
                1,
                12,
                "01 01 01 01 01 10 00 00 00 01",
                {"112000000000"}},
        RleCase{"index16InTheFirstOfFourRuns",
                1,
                12,
                "01 01 01 10 01 01 01 01 01 01 00 01",
                {"121110000000"}},
        RleCase{"index16AmongRunsPastTheRowEnd",
                1,
                4,
                "01 01 01 01 01 01 01 01 04 10 04 10 04 10 00 00 00 01",
                {"1111"}},
        RleCase{"index16AmongRunsPastTheLastRow",
                1,
                4,
                "04 01 00 00 04 10 04 10 04 10 04 10 00 01",
                {"1111"}},
        RleCase{"index16InTheSecondBlock",
                1,
                4,
                repeated("04 01 00 00 ", 20000) + "04 10 00 01",
                {},
                40000},
        RleCase{"index16AndUnreachedRowsInTheSecondBlock", 1, 4,
                repeated("04 01 00 00 ", 20000) + "04 10 00 01",
                stacked({{2, "0000"}, {1, "2222"}, {20000, "1111"}})},
        RleCase{"index16PastTheLastRowInTheSecondBlock", 1, 4,
                repeated("04 01 00 00 ", 20000) + "04 10 00 01",
                std::vector<std::string>(20000, "1111")}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace veldrix
