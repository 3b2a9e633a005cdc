// The colours of a true-colour row as keys, gathered and mapped a row at a time, against the same
// row through RGB pixels one at a time; and the forms whose stored bytes are the key already
// against the same colours in a form read through its masks.
#include <gtest/gtest.h>

#include <vector>

#include "picture/colour_gathering.h"
#include "picture/picture_bytes.h"
#include "picture/true_colour_rows.h"
#include "tests/table_rows.h"

namespace veldrix {
namespace {

struct KeyCase {
  const char* label;
  TrueColourForm form;
  int width;
};

// A stored row of `width` pixels of `bytes` bytes each: 15 pixel values in a scattered order,
// and a 16th only in the last pixel; then the row's padding, as junk.
std::vector<unsigned char> storedRow(int bytes, int width) {
  std::vector<uint32_t> values;
  uint32_t seed = 0x9E3779B9u;
  for (int i = 0; i < 16; ++i) {
    seed = seed * 1664525u + 1013904223u;
    values.push_back(seed);
  }
  std::vector<unsigned char> row;
  for (int x = 0; x < width; ++x) {
    const uint32_t value = x == width - 1 ? values[15] : values[(x * 7 + x / 3) % 15];
    for (int b = 0; b < bytes; ++b) row.push_back(static_cast<uint8_t>(value >> (8 * b)));
  }
  row.resize(static_cast<size_t>(trueColourRowBytes(8 * bytes, width)) + 4, 0xA5);
  return row;
}

TrueColourForm masked(int bits, uint32_t red, uint32_t green, uint32_t blue, uint32_t alpha) {
  TrueColourForm form;
  form.bitsPerPixel = bits;
  form.red = red, form.green = green, form.blue = blue, form.alpha = alpha;
  return form;
}

class TrueColourKeysTest : public testing::TestWithParam<KeyCase> {};

TEST_P(TrueColourKeysTest, KeysGatherAndMapAsTheRgbPixelsDo) {
  const KeyCase& c = GetParam();
  const std::vector<unsigned char> row = storedRow(c.form.bitsPerPixel / 8, c.width);
  const TrueColourRows rows(c.form);
  std::vector<uint32_t> keys(static_cast<size_t>(c.width));
  std::vector<unsigned char> rgb(static_cast<size_t>(c.width) * 3);
  rows.keys(row.data(), c.width, keys.data());
  rows.decode(row.data(), c.width, rgb.data());
  for (int x = 0; x < c.width; ++x) {
    const unsigned char* pixel = &rgb[static_cast<size_t>(3 * x)];
    ASSERT_EQ(keys[static_cast<size_t>(x)], colourKey(pixel[0], pixel[1], pixel[2])) << x;
  }

  for (int target : {16, 256}) {
    ColourGathering byKeys(target), byRgb(target);
    const bool keysFit = byKeys.addKeys(keys.data(), c.width);
    EXPECT_EQ(keysFit, byRgb.addRow(rgb.data(), c.width));
    EXPECT_EQ(byKeys.colours(), byRgb.colours());
    EXPECT_EQ(byKeys.palette(), byRgb.palette());
    if (!keysFit) continue;
    std::vector<unsigned char> keyIndices(static_cast<size_t>(c.width), 0xEE);
    std::vector<unsigned char> rgbIndices(static_cast<size_t>(c.width), 0xDD);
    ASSERT_TRUE(byKeys.mapKeys(keys.data(), c.width, keyIndices.data()));
    ASSERT_TRUE(byRgb.mapRow(rgb.data(), c.width, rgbIndices.data()));
    EXPECT_EQ(keyIndices, rgbIndices);
  }
}

// The forms whose stored bytes are the key already: a row of the same colours, 4 bytes each, the
// fourth all ones, read through masks that take it as full alpha, gives the same keys.
TEST(TrueColourKeys, PlainFormsAsTheirMaskedEquivalent) {
  const TrueColourRows masks(masked(32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000u));
  for (int bits : {24, 32}) {
    for (int width : {1, 2, 3, 33, 257}) {
      SCOPED_TRACE(testing::Message() << bits << " bits, width " << width);
      const int bytes = bits / 8;
      const std::vector<unsigned char> row = storedRow(bytes, width);
      std::vector<unsigned char> opaque;
      for (int x = 0; x < width; ++x) {
        for (int b = 0; b < 3; ++b) opaque.push_back(row[static_cast<size_t>(x * bytes + b)]);
        opaque.push_back(0xFF);
      }
      std::vector<uint32_t> keys(static_cast<size_t>(width)), maskedKeys(keys.size());
      TrueColourRows(masked(bits, 0xFF0000, 0xFF00, 0xFF, 0)).keys(row.data(), width, keys.data());
      masks.keys(opaque.data(), width, maskedKeys.data());
      EXPECT_EQ(keys, maskedKeys);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    EveryForm, TrueColourKeysTest,
    testing::Values(
        KeyCase{"24-bit, one pixel", masked(24, 0xFF0000, 0xFF00, 0xFF, 0), 1},
        KeyCase{"24-bit, odd width", masked(24, 0xFF0000, 0xFF00, 0xFF, 0), 33},
        KeyCase{"24-bit, past a piece", masked(24, 0xFF0000, 0xFF00, 0xFF, 0), 301},
        KeyCase{"32-bit plain, one pixel", masked(32, 0xFF0000, 0xFF00, 0xFF, 0), 1},
        KeyCase{"32-bit plain, odd width", masked(32, 0xFF0000, 0xFF00, 0xFF, 0), 7},
        KeyCase{"32-bit plain, past a piece", masked(32, 0xFF0000, 0xFF00, 0xFF, 0), 257},
        KeyCase{"32-bit bit fields", masked(32, 0xFF, 0xFF00, 0xFF0000, 0), 35},
        KeyCase{"32-bit ten bits a channel", masked(32, 0x3FF00000, 0xFFC00, 0x3FF, 0), 9},
        KeyCase{"32-bit alpha", masked(32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000u), 33},
        KeyCase{"16-bit 5-5-5", masked(16, 0x7C00, 0x03E0, 0x001F, 0), 3},
        KeyCase{"16-bit 5-5-5, past a piece", masked(16, 0x7C00, 0x03E0, 0x001F, 0), 300},
        KeyCase{"16-bit bit fields 5-6-5", masked(16, 0xF800, 0x07E0, 0x001F, 0), 31},
        KeyCase{"16-bit 4-4-4-4", masked(16, 0x0F00, 0x00F0, 0x000F, 0xF000), 17}),
    testNameOfLabel<testing::TestParamInfo<KeyCase>>);

}  // namespace
}  // namespace veldrix
