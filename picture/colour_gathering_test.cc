// The colours a picture uses: which palette pictures keep their palette, the order in which the
// colours in use make a new one, and when there are too many.
#include "picture/colour_gathering.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <ostream>
#include <string>
#include <vector>

#include "tests/table_rows.h"

namespace veldrix {
namespace {

// --- Palette pictures ---

struct IndexCase {
  const char* label;
  // Each inner vector is one row and is passed with its own size, so rows may differ in length or
  // be empty.
  std::vector<std::vector<unsigned char>> rows;
  int target;
  Gathering gathering;
  std::vector<int> order;  // the entries that the new indices take, when gathered
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// IndexCase; without it a failing case would be printed as raw bytes.
void PrintTo(const IndexCase& c, std::ostream* os) {
  *os << c.label;
}

class IndexPlanTest : public testing::TestWithParam<IndexCase> {};

// Indices 0 to n - 1, then `extra`.
std::vector<unsigned char> indicesUpTo(int n, std::vector<unsigned char> extra = {}) {
  std::vector<unsigned char> row;
  // n may be at most 256: the cast would turn 256 into 0 again and repeat an index instead of
  // adding one.
  for (int i = 0; i < n; ++i) row.push_back(static_cast<unsigned char>(i));
  row.insert(row.end(), extra.begin(), extra.end());
  return row;
}

// Gathers the used indices from all rows first, since the plan depends on the whole picture, then
// plans once and maps each row with that one plan.
TEST_P(IndexPlanTest, PlansEachIndex) {
  const IndexCase& c = GetParam();
  UsedIndices used;
  int colours = 0;
  for (const auto& row : c.rows) used.addRow(row.data(), static_cast<int>(row.size()));
  // Counted from the bits rather than from `order`, which is empty for the kept and too-many
  // cases. The count is therefore checked for them too: indices 0 to 15 and 40 must give 17 even
  // though the target is 16.
  for (int i = 0; i < 256; ++i) colours += used.used()[i];
  // This overload sees no palette, so it judges by entries in use alone; repeated colours are
  // covered by PlanIndicesByColour below.
  IndexPlan plan = planIndices(used.used(), c.target);
  EXPECT_EQ(plan.gathering, c.gathering);
  EXPECT_EQ(plan.colours, colours);
  for (const auto& row : c.rows) {
    std::vector<unsigned char> mapped(row.size());
    mapIndices(plan, row.data(), static_cast<int>(row.size()), mapped.data());
    // With too many entries the mapped values are not compared, as there is no expected index for
    // them; the call above still runs.
    for (size_t x = 0; x < row.size() && c.gathering != Gathering::TooMany; ++x) {
      // Kept: every index stays; gathered: each takes its place among the entries in use.
      int expected = row[x];
      if (c.gathering == Gathering::Gathered) {
        // The new index is the position in `order`: with {3, 9, 16, 200}, a pixel of 200 must
        // become 3. An index absent from `order` would give the list's size, one past its last
        // valid position.
        expected =
            static_cast<int>(std::find(c.order.begin(), c.order.end(), row[x]) - c.order.begin());
      }
      EXPECT_EQ(mapped[x], expected) << "pixel " << x;
    }
  }
  if (c.gathering != Gathering::Gathered) return;
  // Fatal on purpose: the loop below reads c.order up to plan.colours and would run past its end
  // if the plan held more.
  ASSERT_EQ(plan.colours, static_cast<int>(c.order.size()));
  for (int i = 0; i < plan.colours; ++i) EXPECT_EQ(plan.oldIndex[i], c.order[i]) << i;
}

// The cases sit on both sides of each limit. At a target of 16 an index of 15 can stay while 16
// forces gathering, even with only four entries in use; 16 entries in use fit and 17 do not.
INSTANTIATE_TEST_SUITE_P(Plans, IndexPlanTest,
                         testing::Values(IndexCase{"indices below 16 keep the palette",
                                                   {{0, 3, 15, 3}, {7, 7}},
                                                   16,
                                                   Gathering::KeepsPalette,
                                                   {}},
                                         IndexCase{"an index of 16 gathers in ascending order",
                                                   {{16, 9, 200, 9}, {3, 200}},
                                                   16,
                                                   Gathering::Gathered,
                                                   {3, 9, 16, 200}},
                                         IndexCase{"16 entries in use, one of them 255, just fit",
                                                   {indicesUpTo(15, {255, 255, 3})},
                                                   16,
                                                   Gathering::Gathered,
                                                   {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13,
                                                    14, 255}},
                                         IndexCase{"17 entries in use are too many for 16",
                                                   {indicesUpTo(16), {40}},
                                                   16,
                                                   Gathering::TooMany,
                                                   {}},
                                         IndexCase{"every entry in use keeps the palette at 256",
                                                   {indicesUpTo(256)},
                                                   256,
                                                   Gathering::KeepsPalette,
                                                   {}},
                                         IndexCase{"an unused entry 0 is not gathered",
                                                   {{20, 18}, {}},
                                                   16,
                                                   Gathering::Gathered,
                                                   {18, 20}}),
                         [](const auto& info) { return testNameOfLabel(info); });

TEST(PlannedPalette, KeptTakesTheFirstEntriesGatheredTheEntriesInUse) {
  std::vector<Rgb> palette;
  // Every entry has a blue of 200, so none is black and a filler entry cannot be mistaken for a
  // real one.
  for (int i = 0; i < 20; ++i) {
    palette.push_back(
        Rgb{static_cast<uint8_t>(i), static_cast<uint8_t>(100 + i), static_cast<uint8_t>(200)});
  }
  std::bitset<256> used;
  used.set(2), used.set(5);
  // Kept at 16 with a palette of 10 entries: those 10, then black.
  std::array<Rgb, 256> kept = plannedPalette(planIndices(used, 16), palette.data(), 10, 16);
  // The condition guards the read as well: palette[i] is evaluated only for the entries expected
  // to be kept, never past the vector's 20.
  for (int i = 0; i < 256; ++i) EXPECT_EQ(kept[i], i < 10 ? palette[i] : Rgb{}) << i;
  // Kept at 16 from a palette of 20: only the first 16.
  kept = plannedPalette(planIndices(used, 16), palette.data(), 20, 16);
  for (int i = 0; i < 256; ++i) EXPECT_EQ(kept[i], i < 16 ? palette[i] : Rgb{}) << i;
  // Gathered: entries 5, 17 and 30 (past the palette: black), in that order, then black.
  used.reset(2), used.set(17), used.set(30);
  // Entry 5 is still set from before. 17 and 30 are not below 16, so the plan gathers although
  // only three entries are in use.
  std::array<Rgb, 256> gathered = plannedPalette(planIndices(used, 16), palette.data(), 20, 16);
  EXPECT_EQ(gathered[0], palette[5]);
  EXPECT_EQ(gathered[1], palette[17]);
  // Starts at 2 because the third gathered entry, 30, lies past the 20 entries given and must come
  // out black like the unused rest.
  for (int i = 2; i < 256; ++i) EXPECT_EQ(gathered[i], Rgb{}) << i;
}

// With the palette: more entries in use than the target, but repeated colours among them. The
// entries in use are 0, 3, 16, 17 and 40; 3 and 40 repeat 0's colour, 17 repeats 16's.
TEST(PlanIndicesByColour, RepeatedEntriesTakeTheFirstEntryOfTheirColour) {
  std::array<Rgb, 256> palette{};
  // Red alone makes all 256 entries different, so the only repeated colours are the ones set up
  // next. Green and blue are never 0, which keeps each entry distinct from the black filler.
  for (int i = 0; i < 256; ++i) palette[i] = Rgb{static_cast<uint8_t>(i), 1, 2};
  palette[3] = palette[0];
  palette[40] = palette[0];
  palette[17] = palette[16];
  std::bitset<256> used;
  for (int index : {0, 3, 16, 17, 40}) used.set(index);
  // Five entries are in use, more than 2, but they hold just two colours, so only the comparison
  // by colour can make them fit.
  IndexPlan plan = planIndices(used, palette, 2);
  ASSERT_EQ(plan.gathering, Gathering::Gathered);
  EXPECT_EQ(plan.colours, 2);
  EXPECT_EQ(plan.oldIndex[0], 0);
  EXPECT_EQ(plan.oldIndex[1], 16);
  for (int index : {0, 3, 40}) EXPECT_EQ(plan.newIndex[index], 0) << index;
  for (int index : {16, 17}) EXPECT_EQ(plan.newIndex[index], 1) << index;
  std::array<Rgb, 256> planned = plannedPalette(plan, palette.data(), 256, 2);
  EXPECT_EQ(planned[0], palette[0]);
  EXPECT_EQ(planned[1], palette[16]);
  for (int i = 2; i < 256; ++i) EXPECT_EQ(planned[i], Rgb{}) << i;
  // One colour past the target: too many, as by entries.
  EXPECT_EQ(planIndices(used, palette, 1).gathering, Gathering::TooMany);
  // Otherwise the same as by entries: kept when all are below the target, gathered by entry
  // (repeats and all) when there are no more entries than the target.
  for (int target : {5, 16, 41, 256}) {
    // Of these targets, 5 equals the number of entries in use and 16 exceeds it, yet index 40 is
    // not below either, so both gather by entry. At 41 and 256 every used index is below the
    // target and the palette is kept.
    const IndexPlan byEntry = planIndices(used, target);
    plan = planIndices(used, palette, target);
    // The two whole index arrays are compared below as well, so the overloads must also agree on
    // the slots of unused indices.
    EXPECT_EQ(plan.gathering, byEntry.gathering) << target;
    EXPECT_EQ(plan.colours, byEntry.colours) << target;
    EXPECT_EQ(plan.newIndex, byEntry.newIndex) << target;
    EXPECT_EQ(plan.oldIndex, byEntry.oldIndex) << target;
  }
}

// --- True-colour pictures ---

std::vector<unsigned char> rgbRow(const std::vector<Rgb>& colours) {
  std::vector<unsigned char> row;
  for (const Rgb& c : colours) row.insert(row.end(), {c.red, c.green, c.blue});
  return row;
}

// n colours, all different, the first `n` of a sequence spread over the cube.
std::vector<Rgb> distinctColours(int n) {
  std::vector<Rgb> colours;
  for (int i = 0; i < n; ++i) {
    // Red repeats every 256 steps, green at the same red every 1024, and blue follows i % 3, so a
    // colour first comes back at i = 3072. Keep n at or below that, or the colours are no longer
    // all different; the largest case uses 3000.
    colours.push_back(Rgb{static_cast<uint8_t>(i), static_cast<uint8_t>(i * 7 >> 2),
                          static_cast<uint8_t>(i % 3 * 100)});
  }
  return colours;
}

TEST(ColourGathering, PaletteInOrderOfFirstAppearanceAndIndicesFromIt) {
  const Rgb black{}, white{255, 255, 255}, red{255, 0, 0}, teal{0, 128, 128};
  // First appearances give white 0, black 1, red 2 and teal 3, so the rows map to 0 0 1 0 and 2 1
  // 3.
  const std::vector<std::vector<Rgb>> rows = {{white, white, black, white}, {red, black, teal}};
  ColourGathering gathering(16);
  for (const auto& row : rows) {
    std::vector<unsigned char> bytes = rgbRow(row);
    // The width counts pixels, so it is the size of `row`, not of `bytes`, which is three times as
    // long.
    EXPECT_TRUE(gathering.addRow(bytes.data(), static_cast<int>(row.size())));
  }
  EXPECT_FALSE(gathering.tooMany());
  ASSERT_EQ(gathering.colours(), 4);
  const std::vector<Rgb> order = {white, black, red, teal};
  for (int i = 0; i < 256; ++i) {
    EXPECT_EQ(gathering.palette()[i], i < 4 ? order[i] : black) << i;
  }
  // Black is both a gathered colour and the filler past the fourth entry; looking it up must give
  // 1, its place of first appearance.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(gathering.indexOf(order[i]), i);
  EXPECT_EQ(gathering.indexOf(Rgb{1, 2, 3}), -1);

  // Mapping needs a second pass, because the palette is complete only after all rows have been
  // added.
  for (const auto& row : rows) {
    std::vector<unsigned char> bytes = rgbRow(row), indices(row.size());
    ASSERT_TRUE(gathering.mapRow(bytes.data(), static_cast<int>(row.size()), indices.data()));
    for (size_t x = 0; x < row.size(); ++x) {
      EXPECT_EQ(indices[x], std::find(order.begin(), order.end(), row[x]) - order.begin());
    }
  }
  // The known white comes first, so the failure has to come from the second pixel.
  std::vector<unsigned char> stranger = rgbRow({white, Rgb{1, 2, 3}}), indices(2);
  EXPECT_FALSE(gathering.mapRow(stranger.data(), 2, indices.data()));
}

struct CountCase {
  const char* label;
  int target;
  int colours;  // distinct colours in the picture, each appearing twice, in rows of 7
};

void PrintTo(const CountCase& c, std::ostream* os) {
  *os << c.label;
}

// These cases run ColourGathering; the class ColourCount takes no part in them.
class ColourCountTest : public testing::TestWithParam<CountCase> {};

TEST_P(ColourCountTest, StopsAtTheFirstColourPastTheTarget) {
  const CountCase& c = GetParam();
  std::vector<Rgb> pixels = distinctColours(c.colours);
  std::vector<Rgb> twice = pixels;
  // The second half runs backwards, so each colour appears twice while the order of first
  // appearance stays that of `pixels`, which the final loop relies on.
  twice.insert(twice.end(), pixels.rbegin(), pixels.rend());
  ColourGathering gathering(c.target);
  bool fits = true;
  int rowsTaken = 0;
  // The row count goes up after the body, before `fits` is tested again, so the row that fails is
  // counted too.
  for (size_t at = 0; at < twice.size() && fits; at += 7, ++rowsTaken) {
    // The last row may be short: 16 colours make 32 pixels, which is four rows of 7 and one of 4.
    std::vector<Rgb> row(twice.begin() + static_cast<long>(at),
                         twice.begin() + static_cast<long>(std::min(at + 7, twice.size())));
    std::vector<unsigned char> bytes = rgbRow(row);
    fits = gathering.addRow(bytes.data(), static_cast<int>(row.size()));
  }
  const bool tooMany = c.colours > c.target;
  EXPECT_EQ(!fits, tooMany);
  EXPECT_EQ(gathering.tooMany(), tooMany);
  EXPECT_EQ(gathering.colours(), std::min(c.colours, c.target));
  if (tooMany) {
    // It stopped in the row of colour target + 1 and takes no more.
    EXPECT_EQ(rowsTaken, c.target / 7 + 1);
    // This colour was gathered already, yet the row must be refused: the state is final, whatever
    // the colours that follow.
    std::vector<unsigned char> bytes = rgbRow({pixels[0]});
    EXPECT_FALSE(gathering.addRow(bytes.data(), 1));
  }
  // Runs after an overflow as well: the colours gathered before it must keep their palette places
  // and stay findable.
  for (int i = 0; i < gathering.colours(); ++i) {
    EXPECT_EQ(gathering.palette()[i], pixels[i]) << i;
    EXPECT_EQ(gathering.indexOf(pixels[i]), i) << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Counts, ColourCountTest,
                         testing::Values(CountCase{"16 of 16", 16, 16},
                                         CountCase{"17 of 16", 16, 17},
                                         CountCase{"256 of 256", 256, 256},
                                         CountCase{"257 of 256", 256, 257},
                                         CountCase{"3000 of 256", 256, 3000}),
                         [](const auto& info) { return testNameOfLabel(info); });

// Colours that differ in one channel only, which a weak hash would pile into a few slots.
TEST(ColourGathering, EveryValueOfOneChannel) {
  // With red in the key's top byte, neighbouring colours differ by 65536 for channel 0, by 256 for
  // channel 1 and by 1 for channel 2.
  for (int channel = 0; channel < 3; ++channel) {
    std::vector<Rgb> colours;
    for (int v = 0; v < 256; ++v) {
      Rgb c{};
      (channel == 0 ? c.red : channel == 1 ? c.green : c.blue) = static_cast<uint8_t>(v);
      colours.push_back(c);
    }
    std::vector<unsigned char> bytes = rgbRow(colours), indices(256);
    ColourGathering gathering(256);
    // Exactly 256 colours against a target of 256, so the palette is filled to its last entry
    // without becoming too many.
    ASSERT_TRUE(gathering.addRow(bytes.data(), 256));
    EXPECT_EQ(gathering.colours(), 256);
    ASSERT_TRUE(gathering.mapRow(bytes.data(), 256, indices.data()));
    // The values were added in ascending order, so each colour's index equals its channel value.
    for (int v = 0; v < 256; ++v) EXPECT_EQ(indices[v], v) << channel << " " << v;
  }
}

}  // namespace
}  // namespace veldrix
