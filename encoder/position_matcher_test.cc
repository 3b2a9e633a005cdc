// The position matcher's flag work file and pixel work file, read back byte for byte.
#include "encoder/position_matcher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

#include "encoder/work_files.h"
#include "encoder/work_slots.h"
#include "tests/fake_run.h"
#include "tools/bitmap_builder.h"

namespace veldrix {
namespace {

// The matcher's work files in the slots the driver gives it.
constexpr MatcherSlots kMatcherSlots{.flags = kFlagSlot, .pixels = kPixelSlot};

struct WorkFiles {
  Bytes flags;
  Bytes pixels;
  int32_t pixelSize = 0;
};

// Opens the bitmap and the two work files as the driver does and runs the matcher.
WorkFiles matchOn(MemoryHost& host, FileSlots& slots, const TestImage& image,
                  const BmpOptions& options = {}) {
  host.addFile("C:\\PIC.BMP", bmpBytes(image, options));
  std::optional<ImageGeometry> geometry = openBitmap(slots, kBitmapSlot, "PIC");
  EXPECT_TRUE(geometry);
  if (!geometry) return {};
  createFresh(slots, kFlagSlot, kFlagWorkFile, LinkRule::Refuse);
  createFresh(slots, kPixelSlot, kPixelWorkFile, LinkRule::Refuse);
  WorkFiles result;
  result.pixelSize = matchPositions(slots, *geometry, kMatcherSlots);
  result.flags = host.fileData("C:\\VELDRIX.FLG");
  result.pixels = host.fileData("C:\\VELDRIX.PIC");
  slots.closeAll();
  slots.remove(kFlagWorkFile);
  slots.remove(kPixelWorkFile);
  return result;
}

WorkFiles match(const TestImage& image, const BmpOptions& options = {}) {
  MemoryHost host;
  FileSlots slots(host);
  return matchOn(host, slots, image, options);
}

// An image given unit by unit: units[y][x] holds the 2 bytes of unit x + 1 of row y + 1, the
// first byte in the high half.
TestImage unitImage(const std::vector<std::vector<uint16_t>>& units) {
  TestImage image =
      flatImage(static_cast<int>(units[0].size()) * 4, static_cast<int>(units.size()), 0);
  for (size_t y = 0; y < units.size(); ++y) {
    for (size_t x = 0; x < units[y].size(); ++x) {
      for (int p = 0; p < 4; ++p) {
        image.pixels[y * image.width + 4 * x + p] = (units[y][x] >> (12 - 4 * p)) & 15;
      }
    }
  }
  return image;
}

// Units that are all different from each other: unit x + 1 of row y + 1 is 0x1000 + y * 64 + x.
std::vector<std::vector<uint16_t>> distinctUnits(int unitsPerRow, int rows) {
  std::vector<std::vector<uint16_t>> units(rows, std::vector<uint16_t>(unitsPerRow));
  for (int y = 0; y < rows; ++y) {
    for (int x = 0; x < unitsPerRow; ++x) units[y][x] = static_cast<uint16_t>(0x1000 + y * 64 + x);
  }
  return units;
}

// The code of unit x of row y (both 1-based) in the flag work file.
int codeAt(const Bytes& flags, int unitsPerRow, int x, int y) {
  auto byte = static_cast<unsigned char>(flags[(y - 1) * unitsPerRow / 2 + (x - 1) / 2]);
  return x % 2 == 1 ? byte >> 4 : byte & 15;
}

Bytes unitBytes(uint16_t unit) {
  return {static_cast<char>(unit >> 8), static_cast<char>(unit & 0xFF)};
}

TEST(PositionMatcherFiles, SingleColourEightByTwo) {
  WorkFiles files = match(flatImage(8, 2, 6));
  EXPECT_EQ(toHex(files.flags), "01 41");
  EXPECT_EQ(toHex(files.pixels), "66 66");
  EXPECT_EQ(files.pixelSize, 2);
}

TEST(PositionMatcherFiles, AllDifferentUnitsAreLiteralsTopRowFirst) {
  // 20 rows, so that every copy position, sixteen rows up included, is tried and misses.
  auto units = distinctUnits(16, 20);
  WorkFiles files = match(unitImage(units));
  EXPECT_EQ(files.flags, Bytes(20 * 8, '\0'));
  Bytes expected;
  for (const auto& row : units) {
    for (uint16_t unit : row) expected += unitBytes(unit);
  }
  EXPECT_EQ(files.pixels, expected);
  EXPECT_EQ(files.pixelSize, 20 * 32);
}

TEST(PositionMatcherFiles, WidthEightGivesOneFlagBytePerRow) {
  for (int height : {1, 5, 17}) {
    WorkFiles files = match(randomImage(8, height, static_cast<uint32_t>(height)));
    EXPECT_EQ(files.flags.size(), static_cast<size_t>(height));
  }
}

// Whatever the picture, the pixel work file holds two bytes for every code 0, and its size is
// the pixel section size.
TEST(PositionMatcherFiles, PixelFileHoldsOneUnitPerZeroCode) {
  for (const TestImage& image : {pictureImage(120, 40, 3), randomImage(40, 17, 4),
                                 stripeImage(64, 18, false), blockImage(48, 24)}) {
    WorkFiles files = match(image);
    ASSERT_EQ(files.flags.size(), static_cast<size_t>(image.width / 8 * image.height));
    int32_t literals = 0;
    for (unsigned char byte : files.flags) literals += (byte >> 4 == 0) + ((byte & 15) == 0);
    EXPECT_EQ(files.pixelSize, 2 * literals);
    EXPECT_EQ(files.pixels.size(), static_cast<size_t>(files.pixelSize));
  }
}

// --- Which code a unit receives ---

struct Position {
  int x, y;  // 1-based unit and row
};

struct CodeCase {
  const char* name;
  Position target;
  std::vector<Position> equal;  // the other positions that hold the target's 2 bytes
  int code;
};

class PositionMatcherCodeTest : public testing::TestWithParam<CodeCase> {};

TEST_P(PositionMatcherCodeTest, FirstEqualPositionInSearchOrderWins) {
  const CodeCase& c = GetParam();
  const int unitsPerRow = 6, rows = 17;
  auto units = distinctUnits(unitsPerRow, rows);
  const uint16_t shared = 0xABCD;
  units[c.target.y - 1][c.target.x - 1] = shared;
  for (Position p : c.equal) units[p.y - 1][p.x - 1] = shared;
  WorkFiles files = match(unitImage(units));
  ASSERT_EQ(files.flags.size(), static_cast<size_t>(rows * unitsPerRow / 2));
  EXPECT_EQ(codeAt(files.flags, unitsPerRow, c.target.x, c.target.y), c.code);
}

// The target stands at unit 5 of row 17, where every copy position lies inside the image.
INSTANTIATE_TEST_SUITE_P(
    PositionMatcherCodes, PositionMatcherCodeTest,
    testing::Values(
        CodeCase{"nothingEqual", {5, 17}, {}, 0}, CodeCase{"code1", {5, 17}, {{4, 17}}, 1},
        CodeCase{"code2", {5, 17}, {{3, 17}}, 2}, CodeCase{"code3", {5, 17}, {{1, 17}}, 3},
        CodeCase{"code4", {5, 17}, {{5, 16}}, 4}, CodeCase{"code5", {5, 17}, {{4, 16}}, 5},
        CodeCase{"code6", {5, 17}, {{5, 15}}, 6}, CodeCase{"code7", {5, 17}, {{4, 15}}, 7},
        CodeCase{"code8", {5, 17}, {{3, 15}}, 8}, CodeCase{"code9", {5, 17}, {{5, 13}}, 9},
        CodeCase{"code10", {5, 17}, {{4, 13}}, 10}, CodeCase{"code11", {5, 17}, {{3, 13}}, 11},
        CodeCase{"code12", {5, 17}, {{5, 9}}, 12}, CodeCase{"code13", {5, 17}, {{4, 9}}, 13},
        CodeCase{"code14", {5, 17}, {{3, 9}}, 14}, CodeCase{"code15", {5, 17}, {{5, 1}}, 15},
        // Positions that are not copy positions do not count.
        CodeCase{"notCopyPositions", {5, 17}, {{6, 17}, {2, 16}, {5, 14}, {6, 16}, {5, 2}}, 0},
        // Several equal positions: the order 1, 4, 5, 6, 7, 9, 10, 2, 8, 11, 12, 13, 14, 3, 15.
        CodeCase{"leftBeforeAbove", {5, 17}, {{4, 17}, {5, 16}}, 1},
        CodeCase{"code5BeforeCode2", {5, 17}, {{3, 17}, {4, 16}}, 5},
        CodeCase{"code3BeforeCode15", {5, 17}, {{1, 17}, {5, 1}}, 3},
        CodeCase{"code10BeforeCode2", {5, 17}, {{3, 17}, {4, 13}}, 10},
        CodeCase{"code2BeforeCode8", {5, 17}, {{3, 17}, {3, 15}}, 2},
        CodeCase{"code14BeforeCode3", {5, 17}, {{1, 17}, {3, 9}}, 14},
        CodeCase{"aboveBeforeFarther", {5, 17}, {{5, 16}, {5, 15}, {5, 13}, {5, 9}, {5, 1}}, 4},
        // Near the edges only positions inside the image count.
        CodeCase{"firstUnitOfFirstRow", {1, 1}, {}, 0},
        CodeCase{"firstRowOnlyLooksLeft", {5, 1}, {{1, 1}}, 3},
        CodeCase{"firstUnitOnlyLooksUp", {1, 17}, {{1, 1}}, 15},
        CodeCase{"secondUnitLooksOneLeftAndUp", {2, 3}, {{1, 2}}, 5},
        // The unit before the first one is no unit of this row.
        CodeCase{"firstUnitIgnoresEndOfRowAbove", {1, 17}, {{6, 16}}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Rows that repeat every sixteen rows: in a 16-row image nothing repeats, in a 20-row image
// rows 17 to 20 are copies of rows 1 to 4 and every unit there gets code 15.
TEST(PositionMatcherFiles, Code15FirstOccursInRow17) {
  auto period = distinctUnits(8, 16);
  auto units = period;
  for (int y = 0; y < 4; ++y) units.push_back(period[y]);

  WorkFiles sixteen = match(unitImage(period));
  EXPECT_EQ(sixteen.flags, Bytes(16 * 4, '\0'));

  WorkFiles twenty = match(unitImage(units));
  ASSERT_EQ(twenty.flags.size(), 20u * 4);
  EXPECT_EQ(twenty.flags.substr(0, 16 * 4), Bytes(16 * 4, '\0'));
  EXPECT_EQ(toHex(twenty.flags.substr(16 * 4)), toHex(Bytes(4 * 4, '\xFF')));
  EXPECT_EQ(twenty.pixelSize, 16 * 16);
}

// --- Nothing carries over from one image to the next ---

TEST(PositionMatcherFiles, SecondImageGivesTheSameFilesAsAlone) {
  const TestImage second = pictureImage(64, 20, 8);
  const WorkFiles alone = match(second);
  for (const TestImage& first :
       {randomImage(256, 60, 1), flatImage(16, 3, 0), unitImage(distinctUnits(8, 40))}) {
    MemoryHost host;
    FileSlots slots(host);
    matchOn(host, slots, first);
    host.files.clear();
    WorkFiles again = matchOn(host, slots, second);
    EXPECT_EQ(again.flags, alone.flags) << "after a " << first.width << " x " << first.height;
    EXPECT_EQ(again.pixels, alone.pixels) << "after a " << first.width << " x " << first.height;
    EXPECT_EQ(again.pixelSize, alone.pixelSize);
  }
}

// A top-down bitmap gives the same work files as the same picture stored bottom row first.
TEST(PositionMatcherFiles, TopDownBitmapMatchesLikeBottomUp) {
  const TestImage image = pictureImage(40, 18, 5);
  BmpOptions topDown;
  topDown.topDown = true;
  WorkFiles stored = match(image), flipped = match(image, topDown);
  EXPECT_EQ(flipped.flags, stored.flags);
  EXPECT_EQ(flipped.pixels, stored.pixels);
}

// A bitmap whose rows start just before the last 32-bit position, in a file that goes on past
// it: the rows are read as they would be one by one, and the first row that passes the last
// position stops the run with "Bad record number" after every row before it was matched.
TEST(PositionMatcherFiles, RowsUpToTheLastPosition) {
  class EndlessBitmap : public MemoryHost {
   public:
    DosResult<int> openFile(const FullName& name, Access access, LinkRule links) override {
      DosResult<int> opened = MemoryHost::openFile(name, access, links);
      if (opened.ok() && name.text == "C:\\PIC.BMP") bitmap = opened.value;
      return opened;
    }
    DosResult<int32_t> readFile(int handle, char* buffer, int32_t count) override {
      if (handle != bitmap) return MemoryHost::readFile(handle, buffer, count);
      std::fill_n(buffer, count, '\x5A');
      return {count, {}};
    }
    int bitmap = -1;
  };
  EndlessBitmap host;
  host.addFile("C:\\PIC.BMP", "");
  FileSlots slots(host);
  ImageGeometry geometry;
  geometry.width = 8;
  geometry.height = 300;
  geometry.topDown = true;
  geometry.unitsPerRow = 2;
  geometry.flagBytesPerRow = 1;
  geometry.dataPosition = std::numeric_limits<int32_t>::max() - 4 * 50 + 1;  // row 50 ends past it
  geometry.rowSlot = kBitmapSlot;
  slots.open(kBitmapSlot, "PIC.BMP", OpenMode::ByteAccess);
  createFresh(slots, kFlagSlot, kFlagWorkFile, LinkRule::Refuse);
  createFresh(slots, kPixelSlot, kPixelWorkFile, LinkRule::Refuse);
  try {
    matchPositions(slots, geometry, kMatcherSlots);
    ADD_FAILURE() << "the run went on";
  } catch (const ProcessExit& exit) {
    EXPECT_EQ(exit.status, 255);
  }
  EXPECT_NE(host.output.find("Bad record number"), Bytes::npos) << host.output;
  // Rows 1 to 49, all of one colour: a literal, then copies of the left and the upper unit.
  EXPECT_EQ(toHex(host.fileData("C:\\VELDRIX.FLG")), toHex("\x01" + Bytes(48, '\x41')));
  EXPECT_EQ(host.fileData("C:\\VELDRIX.PIC"), "\x5A\x5A");
}

}  // namespace
}  // namespace veldrix
