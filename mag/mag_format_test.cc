#include "mag/mag_format.h"

#include <gtest/gtest.h>

namespace veldrix {
namespace {

// A palette as a MAG file holds it: green, red, blue for each entry.
TEST(MagFormatPalette, AnEntryIsReadAsGreenRedBlue) {
  const uint8_t palette[] = {0x10, 0x20, 0x30, 0x41, 0x51, 0x61, 0xFF, 0x00, 0x80};
  struct Case {
    int index;
    uint8_t red, green, blue;
  };
  const Case cases[] = {{0, 0x20, 0x10, 0x30}, {1, 0x51, 0x41, 0x61}, {2, 0x00, 0xFF, 0x80}};
  for (const Case& c : cases) {
    const mag::Rgb colour = mag::paletteColour(palette, c.index);
    EXPECT_EQ(colour.red, c.red) << "entry " << c.index;
    EXPECT_EQ(colour.green, c.green) << "entry " << c.index;
    EXPECT_EQ(colour.blue, c.blue) << "entry " << c.index;
  }
}

}  // namespace
}  // namespace veldrix
