// The reason the bitmap reader gives for skipping a file: one for each kind of file it skips,
// None for those it converts.
#include <gtest/gtest.h>

#include <string>

#include "bmp/bmp_source.h"
#include "tests/fake_run.h"
#include "tools/bitmap_builder.h"

namespace veldrix {
namespace {

// Each case becomes one test with `name` as its suffix, so GoogleTest needs the names to be unique
// and made of letters, digits and underscores. An empty `bitmap` means that no file is added to
// the host, not that a file of zero bytes is.
struct ReasonCase {
  const char* name;
  Bytes bitmap;
  SkipReason reason;
};

// A small bitmap with the options `change` sets.
template <typename Change>
Bytes picture(Change change) {
  // `change` runs on default options before the bytes are built, so a case spells out just the
  // fields it tests and the rest stay as in the accepted bitmap.
  BmpOptions options;
  change(options);
  return bmpBytes(randomImage(16, 2, 5), options);
}

Bytes picture() {
  return picture([](BmpOptions&) {});
}

class SkipReasonTest : public testing::TestWithParam<ReasonCase> {};

TEST_P(SkipReasonTest, NamesWhyTheReaderSkipsTheBitmap) {
  const ReasonCase& c = GetParam();
  MemoryHost host;
  if (!c.bitmap.empty()) host.addFile("C:\\PIC.BMP", c.bitmap);
  FileSlots slots(host);
  SkipReason reason = SkipReason::Height;  // overwritten whatever the outcome
  // A picture must come back exactly when the expected reason is None, so a reader that reports
  // the right reason but still returns a picture fails here.
  EXPECT_EQ(openBitmap(slots, 1, "PIC", &reason).has_value(), c.reason == SkipReason::None);
  EXPECT_EQ(reason, c.reason);
}

// An 8-bit bitmap whose pixels use 17 colours.
Bytes seventeenthColour() {
  // The image is 16 x 2 = 32 pixels because one row of 16 could not hold 17 different colours, the
  // smallest count above the target's 16.
  BmpOptions options;
  options.bitsPerPixel = 8;
  options.paletteEntries = 256;
  return bmpBytes(cycleImage(16, 2, 17), options);
}

// A true-colour bitmap of the picture's 16 colours, or of `colours` of them when given.
template <typename Change>
Bytes trueColour(int16_t bits, Change change, int colours = 16) {
  BmpOptions options;
  options.bitsPerPixel = bits;
  options.trueColourRows = true;
  // Runs after the depth and `trueColourRows` are set, so a case can override either of them.
  change(options);
  return bmpBytes(colours == 16 ? randomImage(16, 2, 5) : cycleImage(16, 2, colours), options);
}

// Limits are tried from just outside: 53 bytes is one less than the 14-byte file header and
// 40-byte info header together, and width 32761 is one past 32760. Height is signed, so both 32768
// and -32768 are tried.
INSTANTIATE_TEST_SUITE_P(
    BmpSkip, SkipReasonTest,
    testing::Values(
        ReasonCase{"converted", picture(), SkipReason::None},
        ReasonCase{"os2Converted", picture([](BmpOptions& o) { o.infoHeaderSize = 12; }),
                   SkipReason::None},
        ReasonCase{"oneBitConverted", picture([](BmpOptions& o) { o.bitsPerPixel = 1; }),
                   SkipReason::None},
        ReasonCase{"eightBitsOf16ColoursConverted",
                   picture([](BmpOptions& o) { o.bitsPerPixel = 8; }), SkipReason::None},
        ReasonCase{"rle4Converted", picture([](BmpOptions& o) { o.compression = 2; }),
                   SkipReason::None},
        ReasonCase{"empty", Bytes(), SkipReason::Empty},
        ReasonCase{"short", picture().substr(0, 53), SkipReason::Short},
        ReasonCase{"notBm", picture([](BmpOptions& o) { o.signature = "PK"; }),
                   SkipReason::NotBitmap},
        // More colours than the target: reduced.
        ReasonCase{"eightBitsOf17ColoursReduced", seventeenthColour(), SkipReason::None},
        ReasonCase{"eightBitsOf16ColoursWithHighIndicesConverted",
                   [] {
                     BmpOptions options;
                     options.bitsPerPixel = 8;
                     options.paletteEntries = 256;
                     TestImage image = cycleImage(16, 2, 16);
                     // Spreads the indices over the whole byte: 0 becomes 15, 1 becomes 31 and 15
                     // becomes 255, the largest that fits. They stay 16 distinct values, so the
                     // case shows that the number of colours used decides, not the highest index.
                     for (uint8_t& p : image.pixels) p = static_cast<uint8_t>(p * 16 + 15);
                     return bmpBytes(image, options);
                   }(),
                   SkipReason::None},
        ReasonCase{"sixteenBitsConverted", trueColour(16, [](BmpOptions&) {}), SkipReason::None},
        ReasonCase{"twentyFourBitsConverted", trueColour(24, [](BmpOptions&) {}), SkipReason::None},
        ReasonCase{"bitfieldsOf32BitsConverted",
                   trueColour(32, [](BmpOptions& o) { o.compression = 3; }), SkipReason::None},
        ReasonCase{"twentyFourBitsOf17ColoursReduced",
                   trueColour(
                       24, [](BmpOptions&) {}, 17),
                   SkipReason::None},
        ReasonCase{"bitsPerPixel12", picture([](BmpOptions& o) { o.bitsPerPixel = 12; }),
                   SkipReason::Colours},
        ReasonCase{"bitfieldsOf24Bits", trueColour(24, [](BmpOptions& o) { o.compression = 3; }),
                   SkipReason::Compressed},
        ReasonCase{"bitfieldsSharingBits",
                   trueColour(16,
                              [](BmpOptions& o) {
                                o.compression = 3;
                                // The first two masks overlap: 0x7C00 & 0x0FE0 = 0x0C00, so bits
                                // 10 and 11 would belong to two colours at once.
                                o.masks = std::array<uint32_t, 4>{0x7C00, 0x0FE0, 0x001F, 0};
                              }),
                   SkipReason::Compressed},
        ReasonCase{"rle8Of4Bits", picture([](BmpOptions& o) { o.compression = 1; }),
                   SkipReason::Compressed},
        ReasonCase{"rle4TopDown", picture([](BmpOptions& o) {
                     // The same compression without `topDown` is converted in the rle4Converted
                     // case, so the row order alone causes this skip.
                     o.compression = 2;
                     o.topDown = true;
                   }),
                   SkipReason::Compressed},
        ReasonCase{"widthZero", picture([](BmpOptions& o) { o.widthField = 0; }),
                   SkipReason::Width},
        ReasonCase{"widthAbove32760", picture([](BmpOptions& o) { o.widthField = 32761; }),
                   SkipReason::Width},
        ReasonCase{"heightZero", picture([](BmpOptions& o) { o.heightField = 0; }),
                   SkipReason::Height},
        ReasonCase{"height32768", picture([](BmpOptions& o) { o.heightField = 32768; }),
                   SkipReason::Height},
        ReasonCase{"heightMinus32768", picture([](BmpOptions& o) { o.heightField = -32768; }),
                   SkipReason::Height},
        // The first test the bitmap fails, in the reader's order, decides.
        ReasonCase{"notBmAndTwentyFourBits", picture([](BmpOptions& o) {
                     o.signature = "XX";
                     o.bitsPerPixel = 24;
                   }),
                   SkipReason::NotBitmap}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace veldrix
