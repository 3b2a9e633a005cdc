// make_seeds CONVERSION_DIR FAULTS_DIR: writes the seed corpora of the two fuzz targets, made by
// the project's bitmap builder: pictures of every kind the builder draws, bitmaps that are
// skipped, cut short or carry odd size fields, a picture stored in other header layouts; for
// the fault target each of them behind a few fault choices. Every seed is also checked against
// the fuzz targets' expected image, so the oracle and the builder agree before any fuzzing
// starts.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <vector>

#include "fuzz/conversion_fuzzing.h"
#include "fuzz/expected_image.h"
#include "tools/bitmap_builder.h"

namespace veldrix {
namespace {

struct Seed {
  std::string name;
  std::string bitmap;
  ExpectedImage::Fate fate;
  std::optional<TestImage> image;  // the pixels and palette it converts to, where known
  // The builder's own layout, on which both layout rules agree; other layouts are only checked
  // against the rule that reads them from the header.
  bool ordinaryLayout = true;
};

Seed converted(const std::string& name, const TestImage& image, const BmpOptions& options = {}) {
  return {name, bmpBytes(image, options), ExpectedImage::Converted, image};
}

Seed skipped(const std::string& name, const BmpOptions& options) {
  return {name, bmpBytes(pictureImage(16, 4, 1), options), ExpectedImage::Skipped, {}};
}

void put(std::string& out, size_t at, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// The builder's bitmap of the image stored in another layout: an info header of `headerSize`
// bytes (12 is the OS/2 one, with 3-byte palette entries and 16-bit edges), a palette of
// `entries` entries (given in the colours-used field when fewer than 16), `gap` bytes between
// the palette and the rows, and a compression field.
Seed otherLayout(const std::string& name, TestImage image, uint32_t headerSize, int entries,
                 int gap, uint32_t compression = 0, bool topDown = false) {
  BmpOptions options;
  options.topDown = topDown;
  const std::string ordinary = bmpBytes(image, options);
  const bool os2 = headerSize == 12;
  const int entryBytes = os2 ? 3 : 4;
  std::string header(14 + std::max<uint32_t>(headerSize, 40), '\0');
  header.replace(0, 54, ordinary, 0, 54);
  put(header, 14, headerSize, 4);
  if (os2) {
    put(header, 18, static_cast<uint32_t>(image.width), 2);
    put(header, 20, static_cast<uint32_t>(image.height), 2);
    put(header, 22, 1, 2);
    put(header, 24, 4, 2);
  } else {
    put(header, 30, compression, 4);
    put(header, 46, entries < 16 ? static_cast<uint32_t>(entries) : 0, 4);
  }
  header.resize(14 + headerSize);
  std::string palette;
  for (int i = 0; i < entries; ++i) palette += ordinary.substr(54 + 4 * i, entryBytes);
  const std::string rows = ordinary.substr(118);
  const size_t pixelOffset = header.size() + palette.size() + gap;
  std::string bitmap = header + palette + std::string(gap, '\xEE') + rows;
  put(bitmap, 2, static_cast<uint32_t>(bitmap.size()), 4);
  put(bitmap, 10, static_cast<uint32_t>(pixelOffset), 4);
  for (int i = entries; i < 16; ++i) {
    for (int b = 0; b < 4; ++b) image.palette[4 * i + b] = 0;  // entries not held are black
  }
  if (compression != 0) return {name, bitmap, ExpectedImage::Skipped, {}, false};
  return {name, bitmap, ExpectedImage::Converted, image, false};
}

std::vector<Seed> seeds() {
  BmpOptions topDown;
  topDown.topDown = true;
  BmpOptions sizeZero, sizeNegative, bits8, lowerCase, width12, height0, wide, tallUpward;
  sizeZero.fileSizeField = 0;
  sizeNegative.fileSizeField = -5;
  bits8.bitsPerPixel = 8;
  lowerCase.signature = "bm";
  width12.widthField = 12;
  height0.heightField = 0;
  wide.widthField = 32768;
  tallUpward.heightField = -32768;

  std::vector<Seed> all = {
      converted("random_8x1", randomImage(8, 1, 1)),
      converted("random_16x2", randomImage(16, 2, 2)),
      converted("random_40x17_top_down", randomImage(40, 17, 3), topDown),
      converted("random_256x2", randomImage(256, 2, 4)),
      converted("flat_64x4", flatImage(64, 4, 9)),
      converted("vertical_stripes_40x17", stripeImage(40, 17, true)),
      converted("horizontal_stripes_24x20", stripeImage(24, 20, false)),
      converted("blocks_32x20", blockImage(32, 20)),
      converted("picture_64x24", pictureImage(64, 24, 5)),
      converted("picture_8x40", pictureImage(8, 40, 6)),
      converted("picture_120x17_top_down", pictureImage(120, 17, 7), topDown),
      converted("size_field_0", pictureImage(32, 8, 8), sizeZero),
      converted("size_field_negative", pictureImage(32, 8, 9), sizeNegative),
      skipped("bits_8", bits8),
      skipped("signature_bm", lowerCase),
      skipped("width_12", width12),
      skipped("height_0", height0),
      skipped("width_32768", wide),
      skipped("height_minus_32768", tallUpward),
      {"empty", "", ExpectedImage::Deleted, {}},
      {"53_bytes", bmpBytes(pictureImage(8, 8, 10)).substr(0, 53), ExpectedImage::Skipped, {}},
  };
  // Cut short: a header without palette or rows, and rows that end early (read as zero bytes).
  all.push_back({"header_only",
                 bmpBytes(pictureImage(16, 8, 11)).substr(0, 54),
                 ExpectedImage::Converted,
                 {}});
  all.push_back({"rows_cut_short",
                 bmpBytes(pictureImage(64, 24, 12)).substr(0, 118 + 300),
                 ExpectedImage::Converted,
                 {}});
  const TestImage picture = pictureImage(40, 20, 13);
  for (uint32_t headerSize : {12u, 16u, 40u, 64u, 108u, 124u}) {
    all.push_back(otherLayout("header_" + std::to_string(headerSize), picture, headerSize, 16, 0));
  }
  all.push_back(otherLayout("palette_of_5", picture, 40, 5, 0));
  all.push_back(otherLayout("gap_before_rows", picture, 40, 16, 30));
  all.push_back(otherLayout("header_124_top_down", picture, 124, 16, 0, 0, true));
  all.push_back(otherLayout("rle4", picture, 40, 16, 0, 2));
  return all;
}

// Whether the oracle sees in the seed what the builder put there, under each layout rule that
// reads the seed's layout.
bool agrees(const Seed& seed) {
  for (LayoutRule rule : {LayoutRule::FixedOffsets, LayoutRule::FromHeader}) {
    if (!seed.ordinaryLayout && rule == LayoutRule::FixedOffsets) continue;
    const ExpectedImage expected = expectedImage(seed.bitmap, rule);
    if (expected.fate != seed.fate) return false;
    if (!seed.image) continue;
    std::array<uint8_t, 48> palette{};
    for (int i = 0; i < 16; ++i) {
      palette[3 * i] = seed.image->palette[4 * i + 1];
      palette[3 * i + 1] = seed.image->palette[4 * i + 2];
      palette[3 * i + 2] = seed.image->palette[4 * i];
    }
    if (expected.width != seed.image->width || expected.height != seed.image->height ||
        expected.pixels != seed.image->pixels || expected.palette != palette) {
      return false;
    }
  }
  return true;
}

bool write(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
  return static_cast<bool>(out);
}

}  // namespace
}  // namespace veldrix

int main(int argc, char** argv) {
  using namespace veldrix;
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_seeds CONVERSION_DIR FAULTS_DIR\n");
    return 2;
  }
  const std::filesystem::path conversions = argv[1], faults = argv[2];
  std::filesystem::create_directories(conversions);
  std::filesystem::create_directories(faults);
  // Fault choices: a plain reason, a critical condition, the last kinds of a call, each at
  // other moments, and disks that fill early and late.
  const std::string choices[] = {
      faultChoice(0, 0, 0xFFFFFF), faultChoice(5, 40, 0xFFFFFF),   faultChoice(12, 700, 0xFFFFFF),
      faultChoice(255, 9, 300),    faultChoice(254, 3000, 100000),
  };
  bool ok = true;
  for (const Seed& seed : seeds()) {
    if (!agrees(seed)) {
      std::fprintf(stderr, "make_seeds: the expected image of %s is not the builder's\n",
                   seed.name.c_str());
      ok = false;
    }
    ok = write(conversions / (seed.name + ".bmp"), seed.bitmap) && ok;
    for (size_t i = 0; i < std::size(choices); ++i) {
      ok = write(faults / (seed.name + "_" + std::to_string(i)), choices[i] + seed.bitmap) && ok;
    }
  }
  return ok ? 0 : 1;
}
