// The true-colour bitmap forms: which headers and masks are read, and the RGB pixels of a
// stored row of each form.
#include "picture/true_colour_rows.h"

#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>
#include <vector>

#include "picture/picture_bytes.h"
#include "tests/table_rows.h"

namespace veldrix {
namespace {

// The first bytes of a bitmap with the masks at offsets 54 to 69, the rest 0.
std::vector<unsigned char> headerWithMasks(uint32_t red, uint32_t green, uint32_t blue,
                                           uint32_t alpha) {
  // The 70 bytes end exactly with the alpha mask, since the last index written below is 54 + 4 * 3
  // + 3 = 69. A mask placed further on would need a larger kTrueColourHeaderBytes.
  std::vector<unsigned char> header(kTrueColourHeaderBytes, 0);
  const uint32_t masks[] = {red, green, blue, alpha};
  for (int m = 0; m < 4; ++m) {
    // Low byte first, as the file stores it: a red mask of 0x7C00 puts 0x00 at offset 54, 0x7C at
    // 55, and 0 at 56 and 57.
    for (int i = 0; i < 4; ++i) header[54 + 4 * m + i] = static_cast<uint8_t>(masks[m] >> (8 * i));
  }
  return header;
}

// One header and what must come of it. The masks are written into the bytes whether or not the
// form uses them, so a row can show that a mask is ignored. `form` is compared only when `problem`
// is None, so the refused rows leave it empty.
struct FormCase {
  const char* label;
  int32_t infoSize;
  int bitsPerPixel;
  int32_t compression;
  uint32_t red, green, blue, alpha;  // at offsets 54 to 69
  TrueColourProblem problem;
  TrueColourForm form;  // when read
};

// GoogleTest finds this by the type of its argument and prints the label in a failure instead of
// the raw bytes of the struct. It has to stay in the namespace of FormCase to be found.
void PrintTo(const FormCase& c, std::ostream* os) {
  *os << c.label;
}

class TrueColourFormTest : public testing::TestWithParam<FormCase> {};

// Builds the header bytes from the row, reads the form, then checks the reason before the form, so
// that an unexpected refusal shows its cause. The fields of the form are compared one by one,
// which names the channel that differs.
TEST_P(TrueColourFormTest, ReadsTheFormOrSaysWhyNot) {
  const FormCase& c = GetParam();
  std::vector<unsigned char> header = headerWithMasks(c.red, c.green, c.blue, c.alpha);
  // Starts as something other than None, so a successful read passes only if it sets the reason to
  // None itself.
  TrueColourProblem why = TrueColourProblem::Masks;
  std::optional<TrueColourForm> form =
      readTrueColourForm(header.data(), c.infoSize, c.bitsPerPixel, c.compression, &why);
  EXPECT_EQ(why, c.problem);
  // An ASSERT, not an EXPECT: it ends the test when a form is missing that should be there, or
  // there when it should be refused. The return after it then covers the refusals that were
  // expected, and `form` is not dereferenced while empty.
  ASSERT_EQ(form.has_value(), c.problem == TrueColourProblem::None);
  if (!form) return;
  EXPECT_EQ(form->bitsPerPixel, c.form.bitsPerPixel);
  EXPECT_EQ(form->red, c.form.red);
  EXPECT_EQ(form->green, c.form.green);
  EXPECT_EQ(form->blue, c.form.blue);
  EXPECT_EQ(form->alpha, c.form.alpha);
}

constexpr auto kRead = TrueColourProblem::None;
// As masks these would be refused: 0x12345678 has several runs of set bits, and four equal masks
// share them. A plain form that looked at them could therefore not give the expected result.
constexpr uint32_t kJunk = 0x12345678;  // bytes at 54 to 69 that a form ignores

// The rows go from the forms that are read to refusals for Depth, Compression and Masks. In the
// 5-6-5 row the 0xFFFF at offset 66 lies past the 12 bytes of masks, so alpha must come out 0;
// info headers of 52 and 56 bytes stand on either side of the size from which compression 3 takes
// alpha. Among the refused masks, 0x01FF00 shares bit 16 with red, 0xFF800000 shares bit 23 with
// red, 0x0011 has bits 0 and 4 apart, and 0x1F0000 starts at bit 16 of a 16-bit pixel. Labels hold
// spaces, which test names may not, hence testNameOfLabel.
INSTANTIATE_TEST_SUITE_P(
    Forms, TrueColourFormTest,
    testing::Values(
        FormCase{"16 bits plain is 5-5-5",
                 40,
                 16,
                 0,
                 kJunk,
                 kJunk,
                 kJunk,
                 kJunk,
                 kRead,
                 {16, 0x7C00, 0x03E0, 0x001F, 0}},
        FormCase{"24 bits plain",
                 40,
                 24,
                 0,
                 kJunk,
                 kJunk,
                 kJunk,
                 kJunk,
                 kRead,
                 {24, 0xFF0000, 0xFF00, 0xFF, 0}},
        FormCase{"32 bits plain, no alpha",
                 40,
                 32,
                 0,
                 kJunk,
                 kJunk,
                 kJunk,
                 kJunk,
                 kRead,
                 {32, 0xFF0000, 0xFF00, 0xFF, 0}},
        FormCase{"32 bits plain in a V5 header ignores its masks",
                 124,
                 32,
                 0,
                 0xFF,
                 0xFF00,
                 0xFF0000,
                 0xFF000000,
                 kRead,
                 {32, 0xFF0000, 0xFF00, 0xFF, 0}},
        FormCase{"16-bit bit fields after a 40-byte header, 5-6-5",
                 40,
                 16,
                 3,
                 0xF800,
                 0x07E0,
                 0x001F,
                 0xFFFF,
                 kRead,
                 {16, 0xF800, 0x07E0, 0x001F, 0}},
        FormCase{"32-bit bit fields in a V2 header, no alpha",
                 52,
                 32,
                 3,
                 0xFF,
                 0xFF00,
                 0xFF0000,
                 0xFF000000,
                 kRead,
                 {32, 0xFF, 0xFF00, 0xFF0000, 0}},
        FormCase{"32-bit bit fields in a V3 header take alpha",
                 56,
                 32,
                 3,
                 0xFF0000,
                 0xFF00,
                 0xFF,
                 0xFF000000,
                 kRead,
                 {32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000}},
        FormCase{"32-bit bit fields in a V4 header take alpha",
                 108,
                 32,
                 3,
                 0x3FF00000,
                 0x000FFC00,
                 0x000003FF,
                 0xC0000000,
                 kRead,
                 {32, 0x3FF00000, 0x000FFC00, 0x000003FF, 0xC0000000}},
        FormCase{"alpha bit fields after a 40-byte header",
                 40,
                 16,
                 6,
                 0x0F00,
                 0x00F0,
                 0x000F,
                 0xF000,
                 kRead,
                 {16, 0x0F00, 0x00F0, 0x000F, 0xF000}},
        FormCase{"a mask of 0 is read",
                 40,
                 16,
                 3,
                 0x7C00,
                 0x03E0,
                 0,
                 0,
                 kRead,
                 {16, 0x7C00, 0x03E0, 0, 0}},
        FormCase{"8 bits a pixel", 40, 8, 0, 0, 0, 0, 0, TrueColourProblem::Depth, {}},
        FormCase{"bit fields of 24 bits",
                 40,
                 24,
                 3,
                 0xFF0000,
                 0xFF00,
                 0xFF,
                 0,
                 TrueColourProblem::Compression,
                 {}},
        FormCase{"RLE8 compression", 40, 32, 1, 0, 0, 0, 0, TrueColourProblem::Compression, {}},
        FormCase{"JPEG compression", 124, 32, 4, 0, 0, 0, 0, TrueColourProblem::Compression, {}},
        FormCase{"bit fields in an OS/2 2.x header of 16 bytes",
                 16,
                 16,
                 3,
                 0x7C00,
                 0x03E0,
                 0x001F,
                 0,
                 TrueColourProblem::Compression,
                 {}},
        FormCase{"masks sharing a bit",
                 40,
                 32,
                 3,
                 0xFF0000,
                 0x01FF00,
                 0xFF,
                 0,
                 TrueColourProblem::Masks,
                 {}},
        FormCase{"alpha sharing a bit with red",
                 108,
                 32,
                 3,
                 0xFF0000,
                 0xFF00,
                 0xFF,
                 0xFF800000,
                 TrueColourProblem::Masks,
                 {}},
        FormCase{"a mask of two runs",
                 40,
                 16,
                 3,
                 0x7C00,
                 0x03E0,
                 0x0011,
                 0,
                 TrueColourProblem::Masks,
                 {}},
        FormCase{"a 16-bit mask past 16 bits",
                 40,
                 16,
                 3,
                 0x1F0000,
                 0x03E0,
                 0x001F,
                 0,
                 TrueColourProblem::Masks,
                 {}}),
    [](const auto& info) { return testNameOfLabel(info); });

// These two sizes place the rows in the file: the mask bytes move the start of the palette and
// rows, and the row bytes are the step from one row to the next.
TEST(TrueColourLayout, MaskBytesAfterTheInfoHeaderAndRowBytes) {
  // Three masks of 4 bytes; compression 6 adds the alpha mask and makes it 16.
  EXPECT_EQ(maskBytesAfterInfoHeader(40, 3), 12);
  EXPECT_EQ(maskBytesAfterInfoHeader(40, 6), 16);
  EXPECT_EQ(maskBytesAfterInfoHeader(40, 0), 0);
  // An info header of this size already contains the masks, so nothing follows it even though the
  // compression is 6. The next line shows the same for compression 3.
  EXPECT_EQ(maskBytesAfterInfoHeader(56, 6), 0);
  EXPECT_EQ(maskBytesAfterInfoHeader(124, 3), 0);
  // Rows padded to 4 bytes.
  EXPECT_EQ(trueColourRowBytes(16, 1), 4);
  // 3 pixels of 2 bytes are 6 bytes, rounded up to 8.
  EXPECT_EQ(trueColourRowBytes(16, 3), 8);
  // 9 bytes, rounded up to 12.
  EXPECT_EQ(trueColourRowBytes(24, 3), 12);
  // 15 bytes, rounded up to 16, so the padding is a single byte.
  EXPECT_EQ(trueColourRowBytes(24, 5), 16);
  // 12 bytes are already a multiple of 4 and get no padding.
  EXPECT_EQ(trueColourRowBytes(32, 3), 12);
  // 32760 x 3 = 98280 is a multiple of 4 and stays as it is. It is above 65535, so a count kept in
  // 16 bits would not pass.
  EXPECT_EQ(trueColourRowBytes(24, 32760), 98280);
}

// A row of pixels in one form and the colours it must give. The width of the row is the number of
// `pixels`.
struct RowCase {
  const char* label;
  TrueColourForm form;
  std::vector<uint32_t> pixels;  // as stored: 16 or 32 bits, or blue | green << 8 | red << 16
  // One colour for each of `pixels`, in the same order: the test indexes both with the same x, so
  // a shorter list would be read past its end.
  std::vector<Rgb> rgb;
};

// Prints the label for a failing row, as for FormCase.
void PrintTo(const RowCase& c, std::ostream* os) {
  *os << c.label;
}

class TrueColourRowTest : public testing::TestWithParam<RowCase> {};

// Packs the pixel values into bytes as a file would hold them, decodes that row once and compares
// the result pixel by pixel. Only decode() is called here; keys() is covered through it.
TEST_P(TrueColourRowTest, DecodesEachPixel) {
  const RowCase& c = GetParam();
  const int width = static_cast<int>(c.pixels.size());
  // 2, 3 or 4, both the number of bytes written for a pixel and the step between pixels.
  const int bytes = c.form.bitsPerPixel / 8;
  // The stored row with its padding bytes set, which must not show.
  std::vector<unsigned char> stored(
      static_cast<size_t>(trueColourRowBytes(c.form.bitsPerPixel, width)), 0xEE);
  // Overwrites the pixels and leaves the padding at 0xEE: three pixels of 24 bits fill 9 of the 12
  // bytes. The low byte goes first, so 0x010203 is stored as 03 02 01, that is blue 3, green 2,
  // red 1, and must decode to {1, 2, 3}. The shift count is 8 * i, as the multiplication binds
  // before the shift.
  for (int x = 0; x < width; ++x) {
    for (int i = 0; i < bytes; ++i)
      stored[x * bytes + i] = static_cast<uint8_t>(c.pixels[x] >> 8 * i);
  }
  // One pixel more than the row needs, filled with a marker, so that writing too far lands in
  // owned memory and can be noticed.
  std::vector<unsigned char> rgb(3 * static_cast<size_t>(width) + 3, 0xAA);
  TrueColourRows(c.form).decode(stored.data(), width, rgb.data());
  for (int x = 0; x < width; ++x) {
    // The inner parentheses keep the commas of the braces from splitting the macro's arguments.
    EXPECT_EQ((Rgb{rgb[3 * x], rgb[3 * x + 1], rgb[3 * x + 2]}), c.rgb[x]) << "pixel " << x;
  }
  // The first byte after the row, where a decoder that ran one pixel too far would begin to write.
  EXPECT_EQ(rgb[3 * width], 0xAA) << "wrote past the row";
}

// Channels widened by repeating their bits: 5 bits 10000 make 10000100 (0x84), 00001 make
// 00001000, 6 bits 100000 make 10000010 (0x82), 4 bits 1000 make 0x88, 2 bits 10 make 0xAA.
INSTANTIATE_TEST_SUITE_P(
    Forms, TrueColourRowTest,
    testing::Values(
        RowCase{"24 bits: blue, green, red",
                {24, 0xFF0000, 0xFF00, 0xFF, 0},
                {0x010203, 0xFF8000, 0x00007F},
                {{1, 2, 3}, {0xFF, 0x80, 0}, {0, 0, 0x7F}}},
        RowCase{"32 bits plain ignore the fourth byte",
                {32, 0xFF0000, 0xFF00, 0xFF, 0},
                {0x00102030, 0xFF102030, 0x7FC0FFEE},
                {{0x10, 0x20, 0x30}, {0x10, 0x20, 0x30}, {0xC0, 0xFF, 0xEE}}},
        RowCase{"5-5-5 repeats the top bits, ignores the top bit",
                {16, 0x7C00, 0x03E0, 0x001F, 0},
                {0x7FFF, 0x4000 | 0x0020 | 0x0010, 0x8000, 0x0421},
                {{0xFF, 0xFF, 0xFF}, {0x84, 0x08, 0x84}, {0, 0, 0}, {0x08, 0x08, 0x08}}},
        RowCase{"5-6-5 bit fields",
                {16, 0xF800, 0x07E0, 0x001F, 0},
                {0xFFFF, 0x0400, 0xF800},
                {{0xFF, 0xFF, 0xFF}, {0, 0x82, 0}, {0xFF, 0, 0}}},
        RowCase{"10-bit channels keep their top 8 bits",
                {32, 0x3FF00000, 0x000FFC00, 0x000003FF, 0},
                {0x3FFFFFFF, (0x200u << 20) | (0x1FFu << 10) | 0x003u},
                {{0xFF, 0xFF, 0xFF}, {0x80, 0x7F, 0x00}}},
        RowCase{"a mask of 0 gives 0", {16, 0x7C00, 0x03E0, 0, 0}, {0x7FFF}, {{0xFF, 0xFF, 0}}},
        RowCase{"1-bit and 2-bit channels",
                {16, 0x0001, 0x0006, 0x0008, 0},
                {0x0001 | 0x0004, 0x0008 | 0x0006},
                {{0xFF, 0xAA, 0}, {0, 0xFF, 0xFF}}},
        RowCase{"8-bit alpha laid over black",
                {32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000},
                {0xFF204080, 0x00FFFFFF, 0x80FF8001, 0x01FFFFFF},
                // 255 x 128 / 255 = 128; 128 x 128 / 255 = 64.25; 1 x 128 / 255 = 0.502 -> 1
                {{0x20, 0x40, 0x80}, {0, 0, 0}, {128, 64, 1}, {1, 1, 1}}},
        RowCase{"4-4-4-4 alpha widened before it is laid",
                {16, 0x0F00, 0x00F0, 0x000F, 0xF000},
                {0xFFFF, 0x8F0F, 0x0FFF},
                // alpha 1000 is 0x88 = 136: 255 x 136 / 255 = 136
                {{0xFF, 0xFF, 0xFF}, {136, 0, 136}, {0, 0, 0}}}),
    [](const auto& info) { return testNameOfLabel(info); });

}  // namespace
}  // namespace veldrix
