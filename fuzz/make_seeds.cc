// make_seeds CONVERSION_DIR FAULTS_DIR: writes the seed corpora of the two fuzz targets, made by
// the project's bitmap builder: pictures of every kind the builder draws, bitmaps that are
// skipped, cut short or carry odd size fields, a picture stored in other header layouts; for
// the fault target each of them behind a few fault choices. Every seed is also checked against
// the fuzz targets' expected image, so the oracle and the builder agree before any fuzzing
// starts.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <vector>

#include "fuzz/conversion_fuzzing.h"
#include "fuzz/expected_image.h"
#include "mag/mag_format.h"
#include "tools/bitmap_builder.h"

namespace veldrix {
namespace {

struct Seed {
  std::string name;
  std::string bitmap;
  ExpectedImage::Fate fate;
  std::optional<TestImage> image;  // the pixels and palette it converts to, where known
};

Seed converted(const std::string& name, const TestImage& image, const BmpOptions& options = {}) {
  return {name, bmpBytes(image, options), ExpectedImage::Converted, image};
}

Seed skipped(const std::string& name, const BmpOptions& options) {
  return {name, bmpBytes(pictureImage(16, 4, 1), options), ExpectedImage::Skipped, {}};
}

std::vector<Seed> seeds() {
  BmpOptions topDown;
  topDown.topDown = true;
  BmpOptions sizeZero, sizeNegative, bits12, lowerCase, width0, height0, wide, tallUpward;
  sizeZero.fileSizeField = 0;
  sizeNegative.fileSizeField = -5;
  bits12.bitsPerPixel = 12;
  lowerCase.signature = "bm";
  width0.widthField = 0;
  height0.heightField = 0;
  wide.widthField = 32761;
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
      skipped("bits_12", bits12),
      skipped("signature_bm", lowerCase),
      skipped("width_0", width0),
      skipped("height_0", height0),
      skipped("width_32761", wide),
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
  // One picture in other layouts: each header kind, a short palette (the entries it lacks
  // are black), a gap before the rows, top-down with the longest header, and compressed.
  const TestImage picture = pictureImage(40, 20, 13);
  auto layout = [&](const std::string& name, int32_t headerSize, int entries = 16, int gap = 0) {
    BmpOptions options;
    options.infoHeaderSize = headerSize;
    options.paletteEntries = entries;
    options.gapBeforePixels = gap;
    TestImage seen = picture;  // as the MAG file must show it
    for (int i = 4 * entries; i < 64; ++i) seen.palette[i] = 0;
    return Seed{name, bmpBytes(picture, options), ExpectedImage::Converted, seen};
  };
  for (int32_t headerSize : {12, 16, 40, 64, 108, 124}) {
    all.push_back(layout("header_" + std::to_string(headerSize), headerSize));
  }
  all.push_back(layout("palette_of_5", 40, 5));
  all.push_back(layout("gap_before_rows", 40, 16, 30));
  BmpOptions topDown124 = topDown;
  topDown124.infoHeaderSize = 124;
  all.push_back(converted("header_124_top_down", picture, topDown124));
  // Every form of rows, in widths that are no multiple of 8 too; the picture keeps to the
  // colours the form holds, the palette to the entries it has.
  struct Form {
    const char* name;
    int16_t bits;
    uint32_t compression;
  };
  for (Form f : {Form{"bits1", 1, 0}, Form{"bits2", 2, 0}, Form{"bits4", 4, 0}, Form{"bits8", 8, 0},
                 Form{"rle4", 4, 2}, Form{"rle8", 8, 1}}) {
    for (int width : {1, 7, 9, 37}) {
      BmpOptions options;
      options.bitsPerPixel = f.bits;
      options.compression = f.compression;
      const int entries = std::min(16, 1 << f.bits);
      TestImage image = pictureImage(width, 19, static_cast<uint32_t>(width));
      for (uint8_t& p : image.pixels) p = static_cast<uint8_t>(p % entries);
      for (int i = 4 * entries; i < 64; ++i) image.palette[i] = 0;
      all.push_back(
          converted(std::string(f.name) + "_width_" + std::to_string(width), image, options));
    }
  }
  // Skipped forms: RLE top-down or in the other depth; reduced: an 8-bit picture with an index
  // of 16.
  BmpOptions rle4TopDown = topDown, rle8In4Bits, bits8;
  rle4TopDown.compression = 2;
  rle8In4Bits.compression = 1;
  bits8.bitsPerPixel = 8;
  all.push_back(skipped("rle4_top_down", rle4TopDown));
  all.push_back(skipped("rle8_in_4_bits", rle8In4Bits));
  // 17 colours: every index below 16 and one of 16.
  TestImage index16 = cycleImage(16, 4, 16);
  index16.pixels[21] = 16;
  all.push_back({"bits8_index_16", bmpBytes(index16, bits8), ExpectedImage::Reduced, {}});
  // Converted with the colours in use: high indices, true colour in every form.
  TestImage high = pictureImage(16, 4, 1);
  for (uint8_t& p : high.pixels) p = static_cast<uint8_t>(p * 16 + 5);
  BmpOptions bits8All = bits8;
  bits8All.paletteEntries = 256;
  all.push_back({"bits8_high_indices", bmpBytes(high, bits8All), ExpectedImage::Converted, {}});
  struct TrueForm {
    const char* name;
    int16_t bits;
    uint32_t compression;
    int32_t infoHeaderSize;
  };
  for (const TrueForm& f :
       {TrueForm{"bits16", 16, 0, 40}, TrueForm{"bits24", 24, 0, 40}, TrueForm{"bits32", 32, 0, 40},
        TrueForm{"bits16_fields", 16, 3, 40}, TrueForm{"bits32_fields_v5", 32, 3, 124},
        TrueForm{"bits32_alpha_fields", 32, 6, 40}}) {
    BmpOptions options;
    options.bitsPerPixel = f.bits;
    options.compression = f.compression;
    options.infoHeaderSize = f.infoHeaderSize;
    options.trueColourRows = true;
    if (f.compression == 6)
      options.masks = std::array<uint32_t, 4>{0xFF0000, 0xFF00, 0xFF, 0xFF000000};
    all.push_back({std::string(f.name) + "_true_colour",
                   bmpBytes(pictureImage(16, 4, 1), options),
                   ExpectedImage::Converted,
                   {}});
  }
  BmpOptions many;
  many.bitsPerPixel = 24;
  many.trueColourRows = true;
  all.push_back(
      {"bits24_of_17_colours", bmpBytes(cycleImage(16, 4, 17), many), ExpectedImage::Reduced, {}});
  // RLE data that moves, ends rows and the bitmap early, runs past a row, is cut short.
  const TestImage blank = flatImage(6, 3, 0);
  for (const char* data :
       {"03 01 00 02 02 01 02 05 00 00 00 01", "00 00 00 01 06 09",
        "08 03 02 04 00 00 00 03 01 02 03 00", "00 05 01 02 03 04 05 00 01 06", "00 05 01 02"}) {
    for (uint32_t compression : {1u, 2u}) {
      BmpOptions options;
      options.bitsPerPixel = compression == 1 ? 8 : 4;
      options.compression = compression;
      options.pixelData = hexBytes(data);
      all.push_back(
          {"rle" + std::to_string(compression == 1 ? 8 : 4) + "_data_" + std::to_string(all.size()),
           bmpBytes(blank, options),
           ExpectedImage::Converted,
           {}});
    }
  }
  // Shorter than 54 bytes an OS/2 bitmap is skipped like any other, though its headers are there;
  // from 54 bytes on it converts, its missing palette entries and rows read as zero bytes.
  BmpOptions os2;
  os2.infoHeaderSize = 12;
  all.push_back(
      {"os2_cut_to_53_bytes", bmpBytes(picture, os2).substr(0, 53), ExpectedImage::Skipped, {}});
  all.push_back(
      {"os2_cut_to_54_bytes", bmpBytes(picture, os2).substr(0, 54), ExpectedImage::Converted, {}});
  return all;
}

// Whether the expected image of the seed is what the builder put there.
bool agrees(const Seed& seed) {
  const ExpectedImage expected = expectedImage(seed.bitmap);
  if (expected.fate != seed.fate) return false;
  if (!seed.image) return true;
  std::array<uint8_t, 48> palette{};
  for (int i = 0; i < 16; ++i) {
    // The bitmap's entries are blue, green, red, reserved.
    palette[3 * i + mag::kBlue] = seed.image->palette[4 * i];
    palette[3 * i + mag::kGreen] = seed.image->palette[4 * i + 1];
    palette[3 * i + mag::kRed] = seed.image->palette[4 * i + 2];
  }
  return expected.width == seed.image->width && expected.height == seed.image->height &&
         expected.pixels == seed.image->pixels && expected.palette == palette;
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
