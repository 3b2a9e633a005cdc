// make_parser_seeds DIR: writes the seed corpora of the parsers' fuzz targets into DIR/rle_rows,
// DIR/png_reader, DIR/true_colour, DIR/colour_gathering, DIR/command_line and DIR/mag_decoder,
// small inputs of every form each target reads. The bitmap header target takes make_seeds's
// bitmaps, the MAG decoder make_mag2png_seeds's MAG files besides these.
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/fake_run.h"
#include "tools/bitmap_builder.h"

namespace veldrix {
namespace {

// Lowest byte first, the order of BMP and MAG fields: little(54, 4) gives 36 00 00 00. Bits above
// the asked bytes are dropped, so a value must fit them.
std::string little(uint32_t v, int bytes) {
  std::string out;
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
  return out;
}

// A few bytes of no pattern, the same on every run.
std::string noise(size_t n, uint32_t seed) {
  std::string out;
  for (size_t i = 0; i < n; ++i) {
    seed = seed * 1103515245u + 12345u;
    // Bits 16 to 23 are taken because the lowest bits of such a generator repeat after a few
    // steps.
    out += static_cast<char>(seed >> 16);
  }
  return out;
}

// fuzz_rle_rows: the form, the width and height less 1, when to stop, the bytes before the data.
std::string rleSeed(bool rle8, int width, int height, int stopAfter, int before,
                    const std::string& data) {
  // The one-character string is built by count, since a '\0' literal would end at once and lose
  // the byte. Width 37 is stored as 24 00.
  return std::string(1, rle8 ? '\1' : '\0') + little(static_cast<uint32_t>(width - 1), 2) +
         little(static_cast<uint32_t>(height - 1), 2) + static_cast<char>(stopAfter) +
         static_cast<char>(before) + std::string(static_cast<size_t>(before), '\x5A') + data;
}

std::vector<std::pair<std::string, std::string>> rleSeeds() {
  std::vector<std::pair<std::string, std::string>> seeds;
  const TestImage images[] = {pictureImage(37, 11, 1), randomImage(9, 6, 2), flatImage(16, 3, 7),
                              stripeImage(24, 9, true), blockImage(40, 7)};
  // Both loops share this counter, so names stay unique: the pictures take 0 to 9 and the
  // hand-written data goes on from 10.
  int n = 0;
  for (const TestImage& image : images) {
    for (bool rle8 : {true, false}) {
      // The name is evaluated first, so the later arguments see n already raised: picture_2 is
      // made with n = 3 and gets stopAfter 2 and before 3, picture_3 with n = 4 gets 0 and 0.
      seeds.push_back({"picture_" + std::to_string(n++),
                       rleSeed(rle8, image.width, image.height, n % 3 == 0 ? 2 : 0, n % 4,
                               rleRows(image, rle8 ? 8 : 4))});
    }
  }
  // Moves, early row ends and bitmap ends, runs past the row, data cut short, a value of 16.
  for (const char* data : {"03 01 00 02 02 01 02 05 00 00 00 01", "00 00 00 01 06 09",
                           "08 03 02 04 00 00 00 03 01 02 03 00", "00 05 01 02 03 04 05 00 01 06",
                           "00 05 01 02", "02 10 00 00 04 11 00 01", "00 02 05 03 02 1f 00 00"}) {
    // The same bytes mean different pixels in each depth: 02 10 is two pixels of 16 in RLE8, but
    // the pixels 1 and 0 in RLE4.
    for (bool rle8 : {true, false}) {
      seeds.push_back({"data_" + std::to_string(n++), rleSeed(rle8, 6, 4, 0, 0, hexBytes(data))});
    }
  }
  return seeds;
}

// --- PNG files, written by libpng ---

void appendBytes(png_structp png, png_bytep data, size_t length) {
  // The pointer is the string that pngFile hands to png_set_write_fn, so the file grows in memory.
  static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<char*>(data), length);
}

// An empty function rather than null, for which libpng would flush the I/O pointer as a FILE.
void flushNothing(png_structp) {}

struct PngSeed {
  int colourType;
  int depth;
  bool interlaced;
  // Writes a tRNS chunk; writePng ignores it for the types that have an alpha channel.
  bool transparency;
};

bool writePng(png_structp png, png_infop info, const PngSeed& s, std::vector<png_bytep>& rows) {
  // An error in any libpng call below jumps back here and gives false. The jump runs no
  // destructors, so the objects that own memory live in pngFile and this function keeps only plain
  // structs.
  if (setjmp(png_jmpbuf(png))) return false;
  // Must agree with the 7 and 5 pngFile sizes its rows by. Width 7 leaves padding bits in rows of
  // low depth, and 7 by 5 is large enough for each of the seven Adam7 passes to hold a pixel.
  const int width = 7, height = 5;
  png_set_IHDR(png, info, width, height, s.depth, s.colourType,
               s.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_color palette[6] = {{0, 0, 0},   {255, 0, 0},  {0, 255, 0},
                          {0, 0, 255}, {9, 99, 199}, {250, 250, 5}};
  png_byte alpha[3] = {0, 128, 255};
  png_color_16 clear{};
  clear.red = clear.green = clear.blue = clear.gray = 1;
  if (s.colourType == PNG_COLOR_TYPE_PALETTE) {
    // A palette may not have more entries than the depth can index: 2 at depth 1, 4 at depth 2,
    // all 6 at depths 4 and 8.
    png_set_PLTE(png, info, palette, std::min(6, 1 << s.depth));
    // Gives alpha to the first entries only, 2 at depth 1 and otherwise 3; the entries after them
    // count as opaque.
    if (s.transparency) png_set_tRNS(png, info, alpha, std::min(3, 1 << s.depth), nullptr);
  } else if (s.transparency && (s.colourType & PNG_COLOR_MASK_ALPHA) == 0) {
    // Grey and RGB pictures name one transparent colour instead. Its samples are 1, which fits
    // even a depth of 1 bit.
    png_set_tRNS(png, info, nullptr, 0, &clear);
  }
  png_text text{};
  text.compression = PNG_TEXT_COMPRESSION_NONE;
  text.key = const_cast<char*>("Comment");
  text.text = const_cast<char*>("seed");
  text.text_length = 4;
  png_set_text(png, info, &text, 1);
  // Writes the chunks that stand before the image, so the palette, transparency and text must be
  // set by now.
  png_write_info(png, info);
  // Takes the full rows in either case; for an interlaced picture libpng picks the pixels of each
  // pass itself.
  png_write_image(png, rows.data());
  png_write_end(png, nullptr);
  return true;
}

std::string pngFile(const PngSeed& s, uint32_t seed) {
  const int channels = s.colourType == PNG_COLOR_TYPE_RGB          ? 3
                       : s.colourType == PNG_COLOR_TYPE_RGB_ALPHA  ? 4
                       : s.colourType == PNG_COLOR_TYPE_GRAY_ALPHA ? 2
                                                                   : 1;
  // Rounded up to whole bytes: 7 grey pixels of 1 bit take 1 byte, 7 RGB pixels of 16 bits a
  // sample take 42.
  const size_t rowBytes = (7 * static_cast<size_t>(channels) * s.depth + 7) / 8;
  std::string image = noise(rowBytes * 5, seed);
  if (s.colourType == PNG_COLOR_TYPE_PALETTE) {
    // Indices mostly within the palette's 6 entries, one past them.
    for (size_t i = 0; i < image.size(); ++i) {
      // Below depth 8 a byte packs several indices, and the mask 0x11 leaves each of them 0 or 1,
      // which even the palette of 2 entries holds.
      image[i] = static_cast<char>(s.depth == 8 ? image[i] % 7 : image[i] & 0x11);
    }
  }
  std::vector<png_bytep> rows;
  // The rows point into image, which must not change its size from here on.
  for (int y = 0; y < 5; ++y) rows.push_back(reinterpret_cast<png_bytep>(&image[rowBytes * y]));
  std::string file;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(png, &file, appendBytes, flushNothing);
  // Without this libpng complains of the index past the palette that is put in on purpose.
  png_set_check_for_invalid_index(png, 0);
  const bool ok = writePng(png, info, s, rows);
  png_destroy_write_struct(&png, &info);
  // An empty string stands for failure; main reports it by name.
  return ok ? file : "";
}

std::vector<std::pair<std::string, std::string>> pngSeeds() {
  std::vector<std::pair<std::string, std::string>> seeds;
  // The depths the PNG format allows for each colour type, 15 pairs, each written plain and
  // interlaced.
  const std::vector<std::pair<int, std::vector<int>>> forms = {
      {PNG_COLOR_TYPE_GRAY, {1, 2, 4, 8, 16}},
      {PNG_COLOR_TYPE_RGB, {8, 16}},
      {PNG_COLOR_TYPE_PALETTE, {1, 2, 4, 8}},
      {PNG_COLOR_TYPE_GRAY_ALPHA, {8, 16}},
      {PNG_COLOR_TYPE_RGB_ALPHA, {8, 16}}};
  uint32_t seed = 1;
  for (const auto& [type, depths] : forms) {
    for (int depth : depths) {
      for (int variant = 0; variant < 2; ++variant) {
        // Transparency goes with each interlaced picture and with the plain ones of depth 8, so
        // the other plain ones show the form without it.
        const PngSeed s{type, depth, variant == 1, variant == 1 || depth == 8};
        seeds.push_back({"type" + std::to_string(type) + "_depth" + std::to_string(depth) +
                             (variant ? "_interlaced" : ""),
                         pngFile(s, seed++)});
      }
    }
  }
  return seeds;
}

// fuzz_true_colour: the first 70 bytes of a bitmap, the width less 1, the target less 1, rows.
std::string trueColourSeed(uint32_t infoSize, int bits, uint32_t compression,
                           const std::vector<uint32_t>& masks, int width, int target,
                           uint32_t seed) {
  std::string header = "BM" + std::string(12, '\0');
  // The file header's offset of the pixels, at byte 10.
  header.replace(10, 4, little(54, 4));
  header += little(infoSize, 4) + little(static_cast<uint32_t>(width), 4) + little(3, 4) +
            little(1, 2) + little(static_cast<uint32_t>(bits), 2) + little(compression, 4);
  // The fields so far end at byte 34. Zeros up to 54 put the masks right behind a 40-byte info
  // header, which is also where the longer headers hold them.
  header.resize(54, '\0');
  for (uint32_t mask : masks) header += little(mask, 4);
  // Four masks end at exactly 70, three at 66. Padding keeps the width byte at the same place for
  // every form, whatever infoSize claims.
  header.resize(70, '\0');
  // Bitmap rows are padded to 4 bytes: 5 pixels of 24 bits are 15 bytes and take 16.
  const size_t rowBytes = (static_cast<size_t>(width) * bits + 31) / 32 * 4;
  // Few colours, so that the gathering is not done at the first row.
  std::string rows = noise(rowBytes * 3, seed);
  // Four bits of each byte survive, leaving it 16 possible values.
  for (size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<char>(rows[i] & 0xC3);
  return header + static_cast<char>(width - 1) + static_cast<char>(target - 1) + rows;
}

std::vector<std::pair<std::string, std::string>> trueColourSeeds() {
  struct Form {
    const char* name;
    uint32_t infoSize;
    int bits;
    uint32_t compression;
    std::vector<uint32_t> masks;
  };
  const Form forms[] = {
      {"rgb24", 40, 24, 0, {}},
      {"rgb16_555", 40, 16, 0, {}},
      {"rgb32", 40, 32, 0, {}},
      {"bitfields16_565", 40, 16, 3, {0xF800, 0x07E0, 0x001F}},
      {"alphabitfields16_4444", 40, 16, 6, {0x0F00, 0x00F0, 0x000F, 0xF000}},
      {"bitfields32_v4_alpha", 108, 32, 3, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}},
      {"bitfields32_10bit", 124, 32, 3, {0x3FF00000, 0xFFC00, 0x3FF, 0}},
      {"bitfields32_v2", 52, 32, 3, {0xFF, 0xFF00, 0xFF0000, 0xFF000000}},
      {"bitfields16_one_bit", 56, 16, 3, {0x1, 0x2, 0x4, 0x8000}},
      {"masks_overlap", 40, 32, 3, {0xFF00, 0xFFF0, 0xF}},
      {"compression_1", 40, 24, 1, {}},
      {"depth_8", 40, 8, 0, {}},
  };
  std::vector<std::pair<std::string, std::string>> seeds;
  uint32_t seed = 7;
  for (const Form& f : forms) {
    // Three rows of 5 pixels make 15, three of 33 make 99, so neither picture can hold more
    // colours than its target.
    for (int target : {16, 256}) {
      seeds.push_back({std::string(f.name) + "_" + std::to_string(target),
                       trueColourSeed(f.infoSize, f.bits, f.compression, f.masks,
                                      target == 16 ? 5 : 33, target, seed++)});
    }
  }
  return seeds;
}

// fuzz_colour_gathering: the target less 1, the palette's entries, the width less 1, the
// palette, the indices.
std::string gatheringSeed(int target, int entries, int width, const std::string& indices) {
  // Each number must fit a byte: a target of 256 is stored as 255, and entries can be at most 255.
  // The palette's noise is seeded by the entry count, so equal counts give equal palettes.
  return std::string{static_cast<char>(target - 1), static_cast<char>(entries),
                     static_cast<char>(width - 1)} +
         noise(3 * static_cast<size_t>(entries), static_cast<uint32_t>(entries)) + indices;
}

std::vector<std::pair<std::string, std::string>> gatheringSeeds() {
  // The cases turn on the indices: none above 15, some up to 39 but few in number, 18 different
  // ones for a target of 16, ff just past a palette of 255 entries, and 5 and 9 far past one of 2.
  return {
      {"below_16", gatheringSeed(16, 16, 4, hexBytes("00 01 02 0f 03 03 04 05"))},
      {"gathered_16", gatheringSeed(16, 40, 3, hexBytes("00 20 27 01 20 05 11"))},
      {"too_many_16", gatheringSeed(16, 20, 5,
                                    hexBytes("00 01 02 03 04 05 06 07 08 09 0a 0b 0c "
                                             "0d 0e 0f 10 11"))},
      {"gathered_256", gatheringSeed(256, 255, 8, hexBytes("ff fe 00 80 81 80 00 fe"))},
      {"short_palette", gatheringSeed(4, 2, 2, hexBytes("00 05 09 05"))},
  };
}

std::vector<std::pair<std::string, std::string>> commandLineSeeds() {
  const char* tails[] = {" PIC",
                         " --colours 256 PIC",
                         " --dither ordered --dither=none PIC",
                         " --dither bayer",
                         " --colors=16 --200-line  A B ",
                         " --help",
                         " --version --help X",
                         " -- --PIC",
                         " --colours",
                         " --colours 17 X",
                         " --colors=",
                         " --bogus=1",
                         " --help=1",
                         " --200-line=yes",
                         "  --colours  16  --  NAME\r ignored",
                         " --"};
  std::vector<std::pair<std::string, std::string>> seeds;
  // The name is made before the push, so the numbers start at tail_0.
  for (const char* tail : tails) seeds.push_back({"tail_" + std::to_string(seeds.size()), tail});
  return seeds;
}

// A MAG file whose rows are all taken from the pixel data: flag A all 0, no flag B.
std::string magFile(uint8_t mode, int width, int height) {
  const int colours = mode & 0x80 ? 256 : 16;
  // A flag byte stands for 4 bytes of pixel data, which are 4 pixels of 8 bits or 8 pixels of 4
  // bits.
  const int pixelsPerFlagByte = colours == 256 ? 4 : 8;
  const int flagBytes = (width + pixelsPerFlagByte - 1) / pixelsPerFlagByte;
  // One bit of flag A for each flag byte. With 256 colours, 9 by 3 pixels give 3 flag bytes a row
  // and 9 in all, so flag A takes 2 bytes and the pixel data 36.
  const uint32_t flagA = (static_cast<uint32_t>(flagBytes) * height + 7) / 8;
  const uint32_t pixels = 4 * static_cast<uint32_t>(flagBytes) * height;
  // Offsets count from the header's first zero byte: 32 bytes of header, then 3 for each colour,
  // so 80 with 16 colours and 800 with 256.
  const uint32_t flagAOffset = 32 + 3 * static_cast<uint32_t>(colours);
  // Flag B has size 0, so its offset and that of the pixel data are the same.
  std::string header = std::string("\0\0\0", 3) + static_cast<char>(mode) + little(0, 2) +
                       little(0, 2) + little(static_cast<uint32_t>(width - 1), 2) +
                       little(static_cast<uint32_t>(height - 1), 2) + little(flagAOffset, 4) +
                       little(flagAOffset + flagA, 4) + little(0, 4) +
                       little(flagAOffset + flagA, 4) + little(pixels, 4);
  return "MAKI02  SEED\x1A" + header + noise(3 * static_cast<size_t>(colours), 3) +
         std::string(flagA, '\0') + noise(pixels, 5);
}

std::vector<std::pair<std::string, std::string>> magSeeds() {
  return {{"colours_256", magFile(0x80, 9, 3)},
          {"colours_256_200_lines", magFile(0x81, 4, 2)},
          {"colours_16", magFile(0x00, 13, 4)}};
}

}  // namespace
}  // namespace veldrix

int main(int argc, char** argv) {
  using namespace veldrix;
  if (argc != 2) {
    std::fputs("usage: make_parser_seeds DIR\n", stderr);
    return 2;
  }
  const std::filesystem::path dir = argv[1];
  const std::pair<const char*, std::vector<std::pair<std::string, std::string>>> corpora[] = {
      {"rle_rows", rleSeeds()},
      {"png_reader", pngSeeds()},
      {"true_colour", trueColourSeeds()},
      {"colour_gathering", gatheringSeeds()},
      {"command_line", commandLineSeeds()},
      {"mag_decoder", magSeeds()},
  };
  bool ok = true;
  for (const auto& [target, seeds] : corpora) {
    std::filesystem::create_directories(dir / target);
    for (const auto& [name, bytes] : seeds) {
      // The other seeds are still written after a failure, and the exit status tells of it at the
      // end.
      if (bytes.empty()) {
        std::fprintf(stderr, "make_parser_seeds: %s/%s was not made\n", target, name.c_str());
        ok = false;
      }
      std::ofstream out(dir / target / name, std::ios::binary);
      out << bytes;
      ok = static_cast<bool>(out) && ok;
    }
  }
  return ok ? 0 : 1;
}
