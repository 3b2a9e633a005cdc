// The reduction of a picture of more colours than the target: the palette's size and levels, the
// mapping of each dithering, the order in which rows are read and written, and that a run gives
// what the run before it gave.
#include "picture/colour_reduction.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <ostream>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/table_rows.h"

namespace veldrix {
namespace {

// A picture made in the test, RGB rows top row first.
struct Picture {
  int width = 0, height = 0;
  std::vector<unsigned char> rgb;
  const unsigned char* row(int y) const { return &rgb[static_cast<size_t>(y) * width * 3]; }
  Rgb at(int x, int y) const {
    const unsigned char* p = row(y) + x * 3;
    return Rgb{p[0], p[1], p[2]};
  }
  int colours() const {
    std::set<uint32_t> seen;
    for (size_t i = 0; i < rgb.size(); i += 3) {
      seen.insert(static_cast<uint32_t>(rgb[i]) << 16 | rgb[i + 1] << 8 | rgb[i + 2]);
    }
    return static_cast<int>(seen.size());
  }
};

template <typename Colour>
Picture makePicture(int width, int height, Colour colour) {
  Picture p{width, height, {}};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const Rgb c = colour(x, y);
      p.rgb.insert(p.rgb.end(), {c.red, c.green, c.blue});
    }
  }
  return p;
}

uint32_t mix(uint32_t v) {
  v ^= v >> 16;
  v *= 0x7FEB352Du;
  v ^= v >> 15;
  v *= 0x846CA68Bu;
  v ^= v >> 16;
  return v;
}

uint8_t clamped(int v) {
  return static_cast<uint8_t>(std::clamp(v, 0, 255));
}

Picture gradients() {
  return makePicture(64, 48, [](int x, int y) {
    return Rgb{static_cast<uint8_t>(x * 4), static_cast<uint8_t>(y * 5),
               static_cast<uint8_t>(255 - (x + y) * 2)};
  });
}

// Smooth shading, a bright patch and noise of up to +-12 a channel.
Picture photographLike() {
  return makePicture(80, 60, [](int x, int y) {
    const uint32_t n = mix(static_cast<uint32_t>(y * 80 + x));
    const int patch = (x - 25) * (x - 25) + (y - 20) * (y - 20) < 150 ? 70 : 0;
    return Rgb{clamped(40 + x * 2 + patch + static_cast<int>(n % 25) - 12),
               clamped(30 + y * 3 + static_cast<int>(n >> 8 & 0xFF) % 25 - 12),
               clamped(200 - x - y + static_cast<int>(n >> 16 & 0xFF) % 25 - 12)};
  });
}

// Blocks of 4 x 4 pixels in `colours` colours, far apart from each other.
Picture pixelArt(int colours) {
  return makePicture(80, 64, [colours](int x, int y) {
    const int i = (y / 4 * 20 + x / 4) % colours;
    return Rgb{static_cast<uint8_t>(i * 37 % 256), static_cast<uint8_t>(i * 91 % 256),
               static_cast<uint8_t>(i * 13 % 256)};
  });
}

struct Reduced {
  ReducedPalette palette;
  std::vector<std::vector<unsigned char>> rows;
  std::vector<int> asked;  // the rows asked for, in order
  friend bool operator==(const Reduced& a, const Reduced& b) {
    return a.palette.entries == b.palette.entries && a.palette.colours == b.palette.colours &&
           a.rows == b.rows;
  }
};

Reduced reduce(const Picture& p, int target, Dithering dithering) {
  Reduced r;
  r.palette = reduceColours(
      p.width, p.height, target, dithering,
      [&](int y, std::span<unsigned char> rgb) {
        r.asked.push_back(y);
        std::copy(p.row(y), p.row(y) + rgb.size(), rgb.begin());
      },
      [&](int y, std::span<const unsigned char> indices) {
        EXPECT_EQ(y, static_cast<int>(r.rows.size()));
        r.rows.emplace_back(indices.begin(), indices.end());
      });
  return r;
}

// The nearest entry by the rule stated, found the plain way.
int nearestOf(const ReducedPalette& palette, Rgb c) {
  int best = 0;
  int bestDistance = 1 << 30;
  for (int i = 0; i < palette.colours; ++i) {
    const Rgb e = palette.entries[static_cast<size_t>(i)];
    const int d = (c.red - e.red) * (c.red - e.red) + (c.green - e.green) * (c.green - e.green) +
                  (c.blue - e.blue) * (c.blue - e.blue);
    if (d < bestDistance) {
      bestDistance = d;
      best = i;
    }
  }
  return best;
}

struct ReductionCase {
  const char* label;
  Picture (*picture)();
  int target;
  Dithering dithering;
};

void PrintTo(const ReductionCase& c, std::ostream* os) {
  *os << c.label;
}

class ColourReductionTest : public testing::TestWithParam<ReductionCase> {};

TEST_P(ColourReductionTest, ReducesToTheTargetsLevels) {
  const ReductionCase& c = GetParam();
  const Picture picture = c.picture();
  const Reduced r = reduce(picture, c.target, c.dithering);

  // As many colours as the target, or as the picture has when it has fewer; black past them.
  EXPECT_EQ(r.palette.colours, std::min(c.target, picture.colours()));
  for (int i = r.palette.colours; i < 256; ++i) {
    EXPECT_EQ(r.palette.entries[static_cast<size_t>(i)], Rgb{}) << i;
  }
  if (c.target == 16) {
    for (int i = 0; i < r.palette.colours; ++i) {
      const Rgb e = r.palette.entries[static_cast<size_t>(i)];
      EXPECT_EQ(e.red % 0x11 + e.green % 0x11 + e.blue % 0x11, 0) << "entry " << i;
    }
  }

  // Every row once, top row first, each index within the palette.
  ASSERT_EQ(static_cast<int>(r.rows.size()), picture.height);
  for (const auto& row : r.rows) {
    ASSERT_EQ(static_cast<int>(row.size()), picture.width);
    for (unsigned char index : row) ASSERT_LT(index, r.palette.colours);
  }

  // The rows were asked for in passes from the top down.
  for (size_t i = 1; i < r.asked.size(); ++i) {
    ASSERT_TRUE(r.asked[i] == 0 || r.asked[i] == r.asked[i - 1] + 1)
        << "row " << r.asked[i] << " after " << r.asked[i - 1];
  }

  if (c.dithering == Dithering::None) {
    for (int y = 0; y < picture.height; ++y) {
      for (int x = 0; x < picture.width; ++x) {
        ASSERT_EQ(r.rows[static_cast<size_t>(y)][static_cast<size_t>(x)],
                  nearestOf(r.palette, picture.at(x, y)))
            << x << ", " << y;
      }
    }
  }
  // A picture within the target keeps its colours exactly, unless the offsets of the Bayer
  // matrix move a pixel.
  if (picture.colours() <= c.target && c.dithering != Dithering::Ordered) {
    for (int y = 0; y < picture.height; ++y) {
      for (int x = 0; x < picture.width; ++x) {
        const int index = r.rows[static_cast<size_t>(y)][static_cast<size_t>(x)];
        ASSERT_EQ(r.palette.entries[static_cast<size_t>(index)], picture.at(x, y))
            << x << ", " << y;
      }
    }
  }

  // The same again on a second run.
  EXPECT_TRUE(reduce(picture, c.target, c.dithering) == r);
}

Picture pixelArt17() {
  return pixelArt(17);
}
Picture pixelArt300() {
  return pixelArt(300);
}

constexpr ReductionCase kReductionCases[] = {
    {"gradients to 16, diffusion", gradients, 16, Dithering::Diffusion},
    {"gradients to 16, ordered", gradients, 16, Dithering::Ordered},
    {"gradients to 16, none", gradients, 16, Dithering::None},
    {"gradients to 256, diffusion", gradients, 256, Dithering::Diffusion},
    {"gradients to 256, ordered", gradients, 256, Dithering::Ordered},
    {"gradients to 256, none", gradients, 256, Dithering::None},
    {"photograph to 16, diffusion", photographLike, 16, Dithering::Diffusion},
    {"photograph to 16, ordered", photographLike, 16, Dithering::Ordered},
    {"photograph to 16, none", photographLike, 16, Dithering::None},
    {"photograph to 256, diffusion", photographLike, 256, Dithering::Diffusion},
    {"photograph to 256, ordered", photographLike, 256, Dithering::Ordered},
    {"photograph to 256, none", photographLike, 256, Dithering::None},
    {"17 colours to 16, diffusion", pixelArt17, 16, Dithering::Diffusion},
    {"17 colours to 16, ordered", pixelArt17, 16, Dithering::Ordered},
    {"17 colours to 16, none", pixelArt17, 16, Dithering::None},
    {"17 colours to 256, diffusion", pixelArt17, 256, Dithering::Diffusion},
    {"17 colours to 256, none", pixelArt17, 256, Dithering::None},
    {"300 colours to 16, diffusion", pixelArt300, 16, Dithering::Diffusion},
    {"300 colours to 16, ordered", pixelArt300, 16, Dithering::Ordered},
    {"300 colours to 16, none", pixelArt300, 16, Dithering::None},
    {"300 colours to 256, diffusion", pixelArt300, 256, Dithering::Diffusion},
    {"300 colours to 256, ordered", pixelArt300, 256, Dithering::Ordered},
    {"300 colours to 256, none", pixelArt300, 256, Dithering::None},
};

INSTANTIATE_TEST_SUITE_P(Pictures, ColourReductionTest, testing::ValuesIn(kReductionCases),
                         [](const auto& info) { return testNameOfLabel(info); });

// A picture larger than kWholeIndexPixels: the library reads its rows again as it diffuses the
// error, and each index row goes out as soon as the library asks for the next picture row. With
// fewer colours than the target, every pixel keeps its colour, which shows each row in its place.
TEST(ColourReductionLargeTest, WritesTheRowsAsTheyAreKnown) {
  const int width = 2100, height = 2000;
  ASSERT_GT(int64_t{width} * height, kWholeIndexPixels);
  auto colourOf = [](int x, int y) {
    const int i = (y / 8 * 263 + x / 8) % 17;
    return Rgb{static_cast<uint8_t>(i * 37 % 256), static_cast<uint8_t>(i * 91 % 256),
               static_cast<uint8_t>(i * 13 % 256)};
  };
  std::vector<unsigned char> indices;
  int written = 0;
  const ReducedPalette palette = reduceColours(
      width, height, 256, Dithering::Diffusion,
      [&](int y, std::span<unsigned char> rgb) {
        for (int x = 0; x < width; ++x) {
          const Rgb c = colourOf(x, y);
          rgb[static_cast<size_t>(x) * 3] = c.red;
          rgb[static_cast<size_t>(x) * 3 + 1] = c.green;
          rgb[static_cast<size_t>(x) * 3 + 2] = c.blue;
        }
      },
      [&](int y, std::span<const unsigned char> row) {
        EXPECT_EQ(y, written++);
        indices.insert(indices.end(), row.begin(), row.end());
      });
  ASSERT_EQ(written, height);
  int wrong = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const int index = indices[static_cast<size_t>(y) * width + static_cast<size_t>(x)];
      wrong += palette.entries[static_cast<size_t>(index)] != colourOf(x, y);
    }
  }
  EXPECT_EQ(wrong, 0);
}

// --- The mapping of Ordered and None ---

constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kWhite{255, 255, 255};

// Black and white lie 255 apart, so the step is 255, and a pixel of grey g becomes white where
// 32 g + (2 m - 15) x 255 lies past 32 x 127.5 = 4080, m the Bayer matrix's entry:
//   g = 128: 4096 + (2 m - 15) x 255 > 4080 from m = 8 on, half of the 16 (a checkerboard);
//   g = 64:  2048 + (2 m - 15) x 255 > 4080 from m = 12 on (m = 11 gives 3833), a quarter.
TEST(OrderedDitheringTest, GivesTheWorkedBayerCases) {
  const Rgb palette[] = {kBlack, kWhite};
  const NearestEntry nearest(palette, 2);
  ASSERT_EQ(nearest.step(), 255);
  struct Case {
    uint8_t grey;
    std::vector<std::vector<unsigned char>> rows;
  };
  const Case cases[] = {
      {128,
       {{0, 1, 0, 1, 0, 1},
        {1, 0, 1, 0, 1, 0},
        {0, 1, 0, 1, 0, 1},
        {1, 0, 1, 0, 1, 0},
        {0, 1, 0, 1, 0, 1}}},
      {64,
       {{0, 0, 0, 0, 0, 0},
        {1, 0, 1, 0, 1, 0},
        {0, 0, 0, 0, 0, 0},
        {1, 0, 1, 0, 1, 0},
        {0, 0, 0, 0, 0, 0}}},
      {0,
       {{0, 0, 0, 0, 0, 0},
        {0, 0, 0, 0, 0, 0},
        {0, 0, 0, 0, 0, 0},
        {0, 0, 0, 0, 0, 0},
        {0, 0, 0, 0, 0, 0}}},
  };
  for (const Case& c : cases) {
    const std::vector<unsigned char> rgb(6 * 3, c.grey);
    for (int y = 0; y < 5; ++y) {
      std::vector<unsigned char> indices(6);
      mapRow(nearest, true, y, rgb, indices);
      EXPECT_EQ(indices, c.rows[static_cast<size_t>(y)]) << "grey " << int{c.grey} << ", row " << y;
    }
  }
}

TEST(OrderedDitheringTest, StepIsTheMedianDistanceToTheNearestOtherColour) {
  struct Case {
    std::vector<Rgb> palette;
    int step;
  };
  const Case cases[] = {
      {{kBlack, kWhite}, 255},
      // 128, 127 and 127 to the nearest other: the lower median is 127.
      {{kBlack, Rgb{0x80, 0x80, 0x80}, kWhite}, 127},
      // The largest difference of a channel: 0x11 and 0x22 apart from the nearest.
      {{kBlack, Rgb{0x11, 0, 0}, Rgb{0x11, 0x33, 0}, Rgb{0x11, 0x33, 0x44}}, 0x11},
      {{kBlack, kBlack, kWhite}, 255},  // a duplicate is no other colour
      {{kWhite}, 0},
      {{kWhite, kWhite}, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(orderedStep(c.palette.data(), static_cast<int>(c.palette.size())), c.step)
        << c.palette.size() << " entries";
  }
}

TEST(NearestEntryTest, TakesTheLowestIndexOfEntriesEquallyNear) {
  struct Case {
    std::vector<Rgb> palette;
    Rgb colour;
    int index;
  };
  const Case cases[] = {
      {{Rgb{0, 0, 0}, Rgb{2, 2, 2}}, Rgb{1, 1, 1}, 0},
      {{Rgb{2, 2, 2}, Rgb{0, 0, 0}}, Rgb{1, 1, 1}, 0},
      {{kWhite, Rgb{9, 9, 9}, Rgb{9, 9, 9}}, Rgb{10, 10, 10}, 1},  // the same colour twice
      {{Rgb{0, 100, 0}, Rgb{0, 0, 120}, Rgb{0, 0, 80}}, Rgb{0, 0, 100}, 1},
      {{Rgb{0, 0, 80}, Rgb{0, 0, 120}, Rgb{0, 100, 0}}, Rgb{0, 0, 100}, 0},
      {{Rgb{200, 0, 0}, Rgb{0, 200, 0}, Rgb{0, 0, 200}}, Rgb{90, 100, 90}, 1},
  };
  for (const Case& c : cases) {
    const NearestEntry nearest(c.palette.data(), static_cast<int>(c.palette.size()));
    EXPECT_EQ(nearest.of(c.colour.red * 32, c.colour.green * 32, c.colour.blue * 32), c.index);
  }
}

// --- Failures ---

TEST(ColourReductionFailureTest, LetsWhatTheCallersFunctionsThrowPass) {
  const Picture picture = photographLike();
  for (Dithering dithering : {Dithering::Diffusion, Dithering::Ordered, Dithering::None}) {
    int reads = 0;
    auto readFails = [&](int y, std::span<unsigned char> rgb) {
      if (++reads == 100) throw std::runtime_error("read fails");
      std::copy(picture.row(y), picture.row(y) + rgb.size(), rgb.begin());
    };
    auto readRow = [&](int y, std::span<unsigned char> rgb) {
      std::copy(picture.row(y), picture.row(y) + rgb.size(), rgb.begin());
    };
    auto writeFails = [](int y, std::span<const unsigned char>) {
      if (y == 3) throw std::runtime_error("write fails");
    };
    auto noWrite = [](int, std::span<const unsigned char>) {};
    EXPECT_THROW(
        {
          try {
            reduceColours(picture.width, picture.height, 16, dithering, readFails, noWrite);
          } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "read fails");
            throw;
          }
        },
        std::runtime_error);
    EXPECT_THROW(
        {
          try {
            reduceColours(picture.width, picture.height, 16, dithering, readRow, writeFails);
          } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "write fails");
            throw;
          }
        },
        std::runtime_error);
  }
}

TEST(ColourReductionFailureTest, RefusesATargetOutsideTwoTo256AndAnEmptyPicture) {
  auto readRow = [](int, std::span<unsigned char> rgb) { std::fill(rgb.begin(), rgb.end(), 0); };
  auto noWrite = [](int, std::span<const unsigned char>) {};
  struct Case {
    int width, height, target;
  };
  for (const Case& c : {Case{4, 4, 0}, Case{4, 4, 1}, Case{4, 4, 257}, Case{0, 4, 16},
                        Case{4, 0, 16}, Case{-1, 4, 16}}) {
    EXPECT_THROW(reduceColours(c.width, c.height, c.target, Dithering::None, readRow, noWrite),
                 std::invalid_argument)
        << c.width << " x " << c.height << ", " << c.target;
  }
  // Too large for the library: 2^16 x 2^14 pixels.
  EXPECT_THROW(reduceColours(65536, 16384, 16, Dithering::None, readRow, noWrite),
               std::runtime_error);
}

}  // namespace
}  // namespace veldrix
