// The PNG reader: the rows of every colour type and depth in the reader's two forms, the images
// it refuses and why, and two readings of one file. The PNG files are made in memory by libpng.
#include "picture/png_reader.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cctype>
#include <cmath>
#include <cstring>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "picture/colour_gathering.h"
#include "tests/png_files.h"
#include "tests/table_rows.h"

namespace veldrix {
namespace {

// Reads the string's bytes, counting the calls.
struct MemoryFile {
  std::string bytes;
  int reads = 0;
  // The function holds a pointer to this object, so the MemoryFile must stay in place while a
  // PngReader uses it. The position comes with each call, so several readers can share one file.
  ReadBytes reader() {
    return [this](int64_t position, std::span<char> into) -> size_t {
      ++reads;
      // A position at the end or past it yields 0 bytes; without this line the unsigned
      // subtraction below would wrap for a position past the end.
      if (position >= static_cast<int64_t>(bytes.size())) return 0;
      const size_t n = std::min(into.size(), bytes.size() - static_cast<size_t>(position));
      std::memcpy(into.data(), bytes.data() + position, n);
      return n;
    };
  }
};

// --- What the reader should hand over, from the format's own rules ---

// A sample of `depth` bits as 8 bits: the nearest of v x 255 / (2^depth - 1).
int eightBits(int v, int depth) {
  // Of 2 bits, 1 becomes 85. Of 16 bits, 128 gives 0.498 and so 0, while 129 gives 0.502 and so 1,
  // though the top byte of both is 0.
  return static_cast<int>(std::lround(v * 255.0 / ((1 << depth) - 1)));
}

// Black adds nothing to the mix, so only the colour's share is left: 128 at alpha 128 is 64.25, so
// 64.
int overBlackExactly(int c, int a) {
  return static_cast<int>(std::lround(c * a / 255.0));
}

// The rows as the reader hands them over: indices, or RGB laid over black.
std::vector<unsigned char> expectedRows(const PngPicture& p) {
  const int channels = channelsOf(p.colourType);
  std::vector<unsigned char> out;
  for (int i = 0; i < p.width * p.height; ++i) {
    const uint16_t* s = &p.samples[static_cast<size_t>(i) * channels];
    if (p.colourType == PNG_COLOR_TYPE_PALETTE) {
      // The index goes out unchanged even when it lies past the palette, and its alpha plays no
      // part here: the test checks the palette and the alphas in the header instead.
      out.push_back(static_cast<unsigned char>(s[0]));
      continue;
    }
    const bool colour = (p.colourType & PNG_COLOR_MASK_COLOR) != 0;
    const int colourChannels = colour ? 3 : 1;
    int alpha = 255;
    // The alpha sample follows the colour samples: s[1] after grey, s[3] after RGB.
    if (p.colourType & PNG_COLOR_MASK_ALPHA) alpha = eightBits(s[colourChannels], p.bitDepth);
    // The match is made on the samples at their full depth, before scaling. Of 16 bits, 256 and
    // 257 both become 1, yet only the one equal to the clear colour is transparent.
    if (p.clear) {
      const bool same =
          colour ? s[0] == p.clear->red && s[1] == p.clear->green && s[2] == p.clear->blue
                 : s[0] == p.clear->gray;
      if (same) alpha = 0;
    }
    for (int c = 0; c < 3; ++c) {
      // Grey has one colour sample, which is used for red, green and blue alike.
      const int v = eightBits(s[colour ? c : 0], p.bitDepth);
      out.push_back(static_cast<unsigned char>(overBlackExactly(v, alpha)));
    }
  }
  return out;
}

// Samples that vary from pixel to pixel over the depth's whole range.
std::vector<uint16_t> mixedSamples(int count, int most) {
  std::vector<uint16_t> samples;
  // The fixed start gives the same samples on every run, so a failure can be repeated.
  uint32_t state = 12345;
  for (int i = 0; i < count; ++i) {
    state = state * 1103515245u + 12345u;
    // The low bits of this generator repeat after a few steps (the lowest just alternates), and a
    // remainder by a power of two would keep only those; the shift drops the lowest eight. `most`
    // itself is never reached.
    samples.push_back(static_cast<uint16_t>((state >> 8) % static_cast<uint32_t>(most)));
  }
  return samples;
}

struct TypeCase {
  const char* label;
  int colourType;
  int bitDepth;
  bool interlaced = false;
  bool transparency = false;  // tRNS: palette alpha, or the first pixel's colour
};

// googletest calls this to name the case in its messages; otherwise it would print the struct's
// raw bytes.
void PrintTo(const TypeCase& c, std::ostream* os) {
  *os << c.label;
}

PngPicture pictureOf(const TypeCase& c) {
  PngPicture p;
  p.width = 19;  // odd, and wide enough for every pass of the interlacing
  p.height = 11;
  p.colourType = c.colourType;
  p.bitDepth = c.bitDepth;
  p.interlaced = c.interlaced;
  const int channels = channelsOf(c.colourType);
  int most = 1 << c.bitDepth;
  if (c.colourType == PNG_COLOR_TYPE_PALETTE) {
    // At 8 bits the palette stays at 40 entries, so that there are index values left that it does
    // not cover; at lower depths it has an entry for every value.
    const int entries = c.bitDepth == 8 ? 40 : most;
    for (int i = 0; i < entries; ++i) {
      p.palette.push_back(Rgb{static_cast<uint8_t>(i * 5), static_cast<uint8_t>(255 - i),
                              static_cast<uint8_t>(i * 37)});
    }
    if (c.transparency) {
      // Only the first half of the entries get an alpha, since tRNS may be shorter than PLTE; the
      // test expects 255 for the others. The values wrap at 256: entry 9 gets 279 - 256 = 23.
      for (int i = 0; i < entries / 2; ++i) p.paletteAlpha.push_back(static_cast<uint8_t>(i * 31));
    }
    // With 40 entries the samples run from 0 to 49, so indices 40 to 49 have no palette entry.
    if (c.bitDepth == 8) most = entries + 10;  // some pixels past PLTE
  }
  p.samples = mixedSamples(p.width * p.height * channels, most);
  if (c.transparency && c.colourType != PNG_COLOR_TYPE_PALETTE) {
    png_color_16 clear{};
    // Grey pictures are compared by gray and colour ones by red, green and blue, so the first
    // sample is put in both fields.
    clear.gray = clear.red = p.samples[0];
    if (channels == 3) clear.green = p.samples[1], clear.blue = p.samples[2];
    // Among 16-bit samples a chance match is unlikely, so pixels 5, 14, 23 and so on are given the
    // clear colour too. This must come after the samples are made and before the file is written
    // from them.
    p.clear = clear;
    // A few more pixels of that colour.
    for (int i = 5; i < p.width * p.height; i += 9) {
      for (int k = 0; k < channels; ++k)
        p.samples[static_cast<size_t>(i) * channels + k] = p.samples[k];
    }
  }
  return p;
}

class PngTypeTest : public testing::TestWithParam<TypeCase> {};

// The expected rows are worked out from the samples given to libpng, not from a second decoder,
// and are compared with the reader's rows byte by byte.
TEST_P(PngTypeTest, HandsOverIndicesOrRgbOverBlack) {
  const TypeCase& c = GetParam();
  const PngPicture picture = pictureOf(c);
  // Declared before the reader, and so destroyed after it: the reader's byte function points into
  // it.
  MemoryFile file{pngFile(picture)};
  PngReader reader(file.reader());
  ASSERT_EQ(reader.open(), PngProblem::None);
  const PngHeader& h = reader.header();
  EXPECT_EQ(h.width, picture.width);
  EXPECT_EQ(h.height, picture.height);
  EXPECT_EQ(h.colourType, c.colourType);
  EXPECT_EQ(h.bitDepth, c.bitDepth);
  EXPECT_EQ(h.interlaced, c.interlaced);
  EXPECT_EQ(h.indexed, c.colourType == PNG_COLOR_TYPE_PALETTE);
  if (h.indexed) {
    EXPECT_EQ(h.paletteEntries, static_cast<int>(picture.palette.size()));
    // All 256 places are checked, not just those the file fills: past PLTE the colour is black,
    // past tRNS the alpha is 255. A pixel whose index lies past the palette therefore still finds
    // a defined entry.
    for (int i = 0; i < 256; ++i) {
      const bool inPalette = i < static_cast<int>(picture.palette.size());
      EXPECT_EQ(h.palette[i], inPalette ? picture.palette[i] : Rgb{}) << i;
      const bool inAlpha = i < static_cast<int>(picture.paletteAlpha.size());
      EXPECT_EQ(h.alpha[i], inAlpha ? picture.paletteAlpha[i] : 255) << i;
    }
  }
  const std::vector<unsigned char> expected = expectedRows(picture);
  const size_t rowBytes = static_cast<size_t>(h.width) * (h.indexed ? 1 : 3);
  // The one byte more than a row needs is a guard: it has to be 0xAA still after each row.
  std::vector<unsigned char> row(rowBytes + 1, 0xAA);
  for (int y = 0; y < h.height; ++y) {
    ASSERT_EQ(reader.readRow(row.data()), PngProblem::None) << "row " << y;
    for (size_t i = 0; i < rowBytes; ++i) {
      ASSERT_EQ(row[i], expected[rowBytes * y + i]) << "row " << y << " byte " << i;
    }
    EXPECT_EQ(row[rowBytes], 0xAA) << "wrote past the row";
  }
}

constexpr int kGrey = PNG_COLOR_TYPE_GRAY, kGreyAlpha = PNG_COLOR_TYPE_GRAY_ALPHA,
              kPalette = PNG_COLOR_TYPE_PALETTE, kRgb = PNG_COLOR_TYPE_RGB,
              kRgba = PNG_COLOR_TYPE_RGB_ALPHA;

// The labels contain spaces and commas, which googletest does not accept in test names, so each
// goes through testNameOfLabel.
INSTANTIATE_TEST_SUITE_P(
    Types, PngTypeTest,
    testing::Values(
        TypeCase{"palette 1", kPalette, 1}, TypeCase{"palette 2", kPalette, 2},
        TypeCase{"palette 4 with tRNS", kPalette, 4, false, true},
        TypeCase{"palette 8, pixels past PLTE", kPalette, 8},
        TypeCase{"palette 8 with tRNS", kPalette, 8, false, true}, TypeCase{"grey 1", kGrey, 1},
        TypeCase{"grey 2", kGrey, 2}, TypeCase{"grey 2 with tRNS", kGrey, 2, false, true},
        TypeCase{"grey 4", kGrey, 4}, TypeCase{"grey 8", kGrey, 8}, TypeCase{"grey 16", kGrey, 16},
        TypeCase{"grey 16 with tRNS", kGrey, 16, false, true},
        TypeCase{"grey and alpha 8", kGreyAlpha, 8}, TypeCase{"grey and alpha 16", kGreyAlpha, 16},
        TypeCase{"RGB 8", kRgb, 8}, TypeCase{"RGB 8 with tRNS", kRgb, 8, false, true},
        TypeCase{"RGB 16", kRgb, 16}, TypeCase{"RGB 16 with tRNS", kRgb, 16, false, true},
        TypeCase{"RGBA 8", kRgba, 8}, TypeCase{"RGBA 16", kRgba, 16},
        TypeCase{"interlaced palette 4", kPalette, 4, true},
        TypeCase{"interlaced grey 1", kGrey, 1, true},
        TypeCase{"interlaced grey 16 with tRNS", kGrey, 16, true, true},
        TypeCase{"interlaced RGB 16", kRgb, 16, true},
        TypeCase{"interlaced RGBA 8", kRgba, 8, true}),
    [](const auto& info) { return testNameOfLabel(info); });

// Every 16-bit value becomes the nearest 8-bit one; v x 257 (an 8-bit value widened) stays v.
TEST(PngReader, SixteenBitsRoundToTheNearest) {
  PngPicture p;
  p.width = 256;
  p.height = 256;
  p.bitDepth = 16;
  // One sample a pixel, in rising order: the pixel at column x of row y holds y x 256 + x, which
  // the loop below works out again.
  for (int v = 0; v < 65536; ++v) p.samples.push_back(static_cast<uint16_t>(v));
  MemoryFile file{pngFile(p)};
  PngReader reader(file.reader());
  ASSERT_EQ(reader.open(), PngProblem::None);
  std::vector<unsigned char> row(3 * 256);
  for (int y = 0; y < 256; ++y) {
    ASSERT_EQ(reader.readRow(row.data()), PngProblem::None);
    for (int x = 0; x < 256; ++x) {
      const int v = y * 256 + x;
      ASSERT_EQ(row[3 * x], std::lround(v * 255.0 / 65535)) << v;
      if (v % 257 == 0) {
        ASSERT_EQ(row[3 * x], v / 257);
      }
    }
  }
}

TEST(PngReader, PaletteOverBlack) {
  // At alpha 128 the channels 255, 128 and 1 become 128, 64.25 and 0.502, rounded to 128, 64 and
  // 1. Alpha 0 makes entry 1 black whatever its colour, and entry 2 is opaque but was never given
  // a colour.
  PngHeader header;
  header.palette[0] = Rgb{255, 128, 1};
  header.palette[1] = Rgb{200, 100, 50};
  header.alpha.fill(255);
  header.alpha[0] = 128;
  header.alpha[1] = 0;
  std::array<Rgb, 256> over = paletteOverBlack(header);
  EXPECT_EQ(over[0], (Rgb{128, 64, 1}));
  EXPECT_EQ(over[1], Rgb{});
  EXPECT_EQ(over[2], Rgb{});
}

// --- Files that are not read, and why ---

// A file of `n` rows of 1-bit grey, the given size.
std::string greyFile(int width, int height, int depth = 1) {
  PngPicture p;
  p.width = width;
  p.height = height;
  p.bitDepth = depth;
  // Sample 1 fits every depth, from 1 bit up.
  p.samples.assign(static_cast<size_t>(width) * height, 1);
  return pngFile(p);
}

uint32_t crc32Of(const std::string& bytes) {
  // The CRC-32 that PNG chunks use starts from all ones, takes each byte lowest bit first and is
  // inverted at the end. A bit at a time is quick enough for the 17 bytes it is used on.
  uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char b : bytes) {
    crc ^= b;
    for (int k = 0; k < 8; ++k) crc = crc & 1 ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
  }
  return ~crc;
}

// PNG stores its numbers with the highest byte first.
void putBigEndian32(std::string& bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(value >> (24 - 8 * i));
}

// The file with IHDR's field at `offset` (from the start of the file) set, its check sum
// written again.
std::string withIhdr(std::string bytes, size_t offset, uint32_t value, int size) {
  // A field of several bytes may span two of IHDR's: 0x0402 in 2 bytes at kDepthAt sets depth 4
  // and colour type 2 at once.
  for (int i = 0; i < size; ++i)
    bytes[offset + i] = static_cast<char>(value >> (8 * (size - 1 - i)));
  // The signature takes 8 bytes and the chunk's length 4. The check sum covers the type and the 13
  // data bytes, 12 to 28, and is stored at 29. Left as it was, it would no longer match, and a
  // case could be refused for that rather than for the field it sets.
  putBigEndian32(bytes, 29, crc32Of(bytes.substr(12, 17)));
  return bytes;
}

// Where the first IDAT chunk's data begins.
size_t idatData(const std::string& bytes) {
  return bytes.find("IDAT") + 4;
}

struct ProblemCase {
  const char* label;
  std::string bytes;
  PngProblem atOpen;
  // Any row may be the first to report it; the case does not say which.
  PngProblem atRows = PngProblem::None;  // when open succeeds
};

void PrintTo(const ProblemCase& c, std::ostream* os) {
  *os << c.label;
}

class PngProblemTest : public testing::TestWithParam<ProblemCase> {};

TEST_P(PngProblemTest, SaysWhy) {
  const ProblemCase& c = GetParam();
  MemoryFile file{c.bytes};
  PngReader reader(file.reader());
  ASSERT_EQ(reader.open(), c.atOpen);
  if (c.atOpen != PngProblem::None) {
    // A failed open gives no width to size the row by. The reader is expected to repeat its first
    // answer, so any small buffer will do.
    std::vector<unsigned char> row(16);
    EXPECT_EQ(reader.readRow(row.data()), c.atOpen) << "and again when a row is asked for";
    return;
  }
  const PngHeader& h = reader.header();
  // Three bytes a pixel is enough for both forms, as indices take only one.
  std::vector<unsigned char> row(3 * static_cast<size_t>(h.width));
  PngProblem problem = PngProblem::None;
  for (int y = 0; y < h.height && problem == PngProblem::None; ++y)
    problem = reader.readRow(row.data());
  EXPECT_EQ(problem, c.atRows);
  if (problem != PngProblem::None) {
    // A problem is final: later calls must give the same answer from what the reader remembers,
    // without another call of the byte function.
    const int readsSoFar = file.reads;
    EXPECT_EQ(reader.readRow(row.data()), problem) << "and again";
    EXPECT_EQ(file.reads, readsSoFar) << "without reading";
  }
}

std::string cut(std::string bytes, size_t size) {
  return bytes.substr(0, size);
}

std::string flipped(std::string bytes, size_t at) {
  // XOR with a value other than 0 changes the byte whatever it was.
  bytes[at] = static_cast<char>(bytes[at] ^ 0x55);
  return bytes;
}

const std::string kSmall = greyFile(40, 30, 8);
// Offsets from the start of the file: 8 bytes of signature, then IHDR's length and type of 4 bytes
// each, then width, height, depth and colour type.
constexpr size_t kWidthAt = 16, kHeightAt = 20, kDepthAt = 24, kTypeAt = 25;

// The sizes come in pairs about each limit: 32760 is read and 32761 refused for the width, 32767
// and 32768 for the height. A cut 8 bytes before the image data removes the IDAT chunk's length
// and type, and open already fails; a cut 20 bytes into the data is noticed only by the rows. The
// last 12 bytes, cut in another case, are the empty IEND chunk: length, type and check sum.
INSTANTIATE_TEST_SUITE_P(
    Problems, PngProblemTest,
    testing::Values(
        ProblemCase{"no bytes", "", PngProblem::Empty},
        ProblemCase{"a bitmap", "BM" + std::string(60, '\0'), PngProblem::NotPng},
        ProblemCase{"half a signature", cut(kSmall, 5), PngProblem::NotPng},
        ProblemCase{"a signature alone", cut(kSmall, 8), PngProblem::Damaged},
        ProblemCase{"no IHDR first", withIhdr(kSmall, 12, 0x49444158, 4), PngProblem::Damaged},
        ProblemCase{"width 0", withIhdr(kSmall, kWidthAt, 0, 4), PngProblem::Width},
        ProblemCase{"width 32761", withIhdr(kSmall, kWidthAt, 32761, 4), PngProblem::Width},
        ProblemCase{"width past 2^31", withIhdr(kSmall, kWidthAt, 0x80000000u, 4),
                    PngProblem::Width},
        ProblemCase{"height 0", withIhdr(kSmall, kHeightAt, 0, 4), PngProblem::Height},
        ProblemCase{"height 32768", withIhdr(kSmall, kHeightAt, 32768, 4), PngProblem::Height},
        ProblemCase{"RGB of 4 bits", withIhdr(kSmall, kDepthAt, 0x0402, 2), PngProblem::Damaged},
        ProblemCase{"colour type 5", withIhdr(kSmall, kTypeAt, 5, 1), PngProblem::Damaged},
        ProblemCase{"IHDR's check sum wrong", flipped(kSmall, 29), PngProblem::Damaged},
        ProblemCase{"ends in the image data", cut(kSmall, idatData(kSmall) + 20), PngProblem::None,
                    PngProblem::Damaged},
        ProblemCase{"ends before the image data", cut(kSmall, idatData(kSmall) - 8),
                    PngProblem::Damaged},
        ProblemCase{"image data damaged", flipped(kSmall, idatData(kSmall) + 3), PngProblem::None,
                    PngProblem::Damaged},
        ProblemCase{"nothing after the image data is needed", cut(kSmall, kSmall.size() - 12),
                    PngProblem::None},
        ProblemCase{"width 32760 and height 1", greyFile(32760, 1), PngProblem::None},
        ProblemCase{"width 1 and height 32767", greyFile(1, 32767), PngProblem::None}),
    [](const auto& info) { return testNameOfLabel(info); });

// A chunk far larger than libpng may take into memory does not stop the reading: it is skipped.
TEST(PngReader, SkipsLargeChunks) {
  PngPicture p;
  p.width = 3;
  p.samples = {1, 2, 3};
  p.textBytes = 100000;  // far past the memory a chunk may take
  MemoryFile file{pngFile(p)};
  // Makes sure the text went into the file at full length; were it stored compressed, the chunk
  // could be small and the test would show nothing.
  ASSERT_GT(file.bytes.size(), 100000u);
  PngReader reader(file.reader());
  ASSERT_EQ(reader.open(), PngProblem::None);
  std::vector<unsigned char> row(9);
  ASSERT_EQ(reader.readRow(row.data()), PngProblem::None);
  EXPECT_EQ(row, (std::vector<unsigned char>{1, 1, 1, 2, 2, 2, 3, 3, 3}));
}

TEST(PngReader, InterlacedImageLargerThanItsMemoryIsRefused) {
  PngPicture p = pictureOf(TypeCase{"", kRgba, 8, true});
  MemoryFile file{pngFile(p)};
  // libpng hands over 4 bytes a pixel: the image takes exactly 19 x 11 x 4 bytes.
  const size_t held = 19 * 11 * 4;
  std::vector<unsigned char> row(3 * 19);
  // The rows of an interlaced image are spread over its passes, so it is held whole before the
  // first row can go out. The limit is 835 bytes here and 836 below, and it is applied at the
  // first row, not at open.
  PngReader tooSmall(file.reader(), held - 1);
  ASSERT_EQ(tooSmall.open(), PngProblem::None);
  EXPECT_EQ(tooSmall.readRow(row.data()), PngProblem::TooLarge);
  PngReader enough(file.reader(), held);
  ASSERT_EQ(enough.open(), PngProblem::None);
  EXPECT_EQ(enough.readRow(row.data()), PngProblem::None);
}

// What the byte function throws reaches the caller, past libpng; the reader reads no more.
TEST(PngReader, PassesOnWhatTheByteFunctionThrows) {
  // A type of its own, so that the catch below cannot be satisfied by some other error.
  struct DiskFailure : std::runtime_error {
    DiskFailure() : std::runtime_error("disk failed") {}
  };
  const std::string bytes = greyFile(40, 30, 8);
  // At the first bytes, in the chunks before the image data, in the image data.
  for (int64_t failAt : {int64_t{0}, int64_t{40}, static_cast<int64_t>(idatData(bytes))}) {
    MemoryFile file{bytes};
    ReadBytes inner = file.reader();
    bool threw = false;
    PngReader reader([&](int64_t position, std::span<char> into) -> size_t {
      // Throws for the first read that would go past byte failAt; at 0 that is the first read of
      // any bytes.
      if (position + static_cast<int64_t>(into.size()) > failAt) throw DiskFailure();
      return inner(position, into);
    });
    std::vector<unsigned char> row(3 * 40);
    try {
      if (reader.open() == PngProblem::None) {
        for (int y = 0; y < 30; ++y) reader.readRow(row.data());
      }
    } catch (const DiskFailure&) {
      threw = true;
    }
    EXPECT_TRUE(threw) << failAt;
    // This call stands outside the try: if the reader called the byte function again, the
    // exception would leave the test.
    EXPECT_EQ(reader.readRow(row.data()), PngProblem::Damaged) << failAt;
  }
}

// The colours counted in a first reading, the indices made in a second one.
TEST(PngReader, TwoReadingsGatherThenMap) {
  PngPicture p;
  p.width = 5;
  p.height = 3;
  p.colourType = kRgb;
  const std::vector<Rgb> colours = {{9, 9, 9}, {0, 0, 0}, {255, 0, 0}, {1, 2, 3}};
  const std::vector<int> order = {2, 2, 0, 1, 0, 3, 3, 2, 1, 1, 0, 0, 0, 0, 2};
  for (int i : order)
    p.samples.insert(p.samples.end(), {colours[i].red, colours[i].green, colours[i].blue});
  MemoryFile file{pngFile(p)};
  std::vector<unsigned char> rgb(15), indices(5);

  // Used by both readings: the first fills it, the second only looks colours up in it.
  ColourGathering gathering(16);
  PngReader first(file.reader());
  ASSERT_EQ(first.open(), PngProblem::None);
  for (int y = 0; y < 3; ++y) {
    ASSERT_EQ(first.readRow(rgb.data()), PngProblem::None);
    ASSERT_TRUE(gathering.addRow(rgb.data(), 5));
  }
  ASSERT_EQ(gathering.colours(), 4);
  // First appearance: red (2), then 9-9-9 (0), black (1), 1-2-3 (3).
  const std::vector<int> firstSeen = {2, 0, 1, 3};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(gathering.palette()[i], colours[firstSeen[i]]);

  // A new reader starts again at the first row of the same file.
  PngReader second(file.reader());
  ASSERT_EQ(second.open(), PngProblem::None);
  for (int y = 0; y < 3; ++y) {
    ASSERT_EQ(second.readRow(rgb.data()), PngProblem::None);
    ASSERT_TRUE(gathering.mapRow(rgb.data(), 5, indices.data()));
    for (int x = 0; x < 5; ++x) {
      const int colour = order[static_cast<size_t>(y) * 5 + x];
      // The expected index is the colour's place in firstSeen, so the first row's colours 2, 2, 0,
      // 1, 0 become 0, 0, 1, 2, 1.
      EXPECT_EQ(indices[x],
                std::find(firstSeen.begin(), firstSeen.end(), colour) - firstSeen.begin());
    }
  }
}

}  // namespace
}  // namespace veldrix
