// The reason the bitmap reader gives for skipping a file: one for each kind of file it skips,
// None for those it converts.
#include <gtest/gtest.h>

#include <string>

#include "bmp/bmp_source.h"
#include "tests/fake_run.h"
#include "tools/bitmap_builder.h"

namespace veldrix {
namespace {

struct ReasonCase {
  const char* name;
  Bytes bitmap;
  SkipReason reason;
};

// A small bitmap with the options `change` sets.
template <typename Change>
Bytes picture(Change change) {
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
  EXPECT_EQ(openBitmap(slots, 1, "PIC", &reason).has_value(), c.reason == SkipReason::None);
  EXPECT_EQ(reason, c.reason);
}

// An 8-bit bitmap whose last pixel is the 17th colour.
Bytes seventeenthColour() {
  Bytes bitmap = picture([](BmpOptions& o) { o.bitsPerPixel = 8; });
  bitmap.back() = 16;
  return bitmap;
}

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
        ReasonCase{"eightBitsOf17Colours", seventeenthColour(), SkipReason::Colours},
        ReasonCase{"sixteenBits", picture([](BmpOptions& o) { o.bitsPerPixel = 16; }),
                   SkipReason::Colours},
        ReasonCase{"twentyFourBits", picture([](BmpOptions& o) { o.bitsPerPixel = 24; }),
                   SkipReason::Colours},
        ReasonCase{"bitfieldsOf32Bits", picture([](BmpOptions& o) {
                     o.bitsPerPixel = 32;
                     o.compression = 3;
                   }),
                   SkipReason::Colours},
        ReasonCase{"rle8Of4Bits", picture([](BmpOptions& o) { o.compression = 1; }),
                   SkipReason::Compressed},
        ReasonCase{"rle4TopDown", picture([](BmpOptions& o) {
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
