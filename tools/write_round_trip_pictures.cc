// Writes the pictures of the round-trip tests as bitmaps, for the whole-program tests of the
// Windows build, and after them a few pictures in every other form and layout the bitmap reader
// takes (1, 2 and 8 bits, RLE4 and RLE8, the OS/2 1.x, short, V4 and V5 headers, short
// palettes, gaps before the rows), and in some that it skips:
//   write_round_trip_pictures DIRECTORY
// writes DIRECTORY/P01.BMP, P02.BMP, ..., then F01.BMP, F02.BMP, ... and prints one line per
// bitmap: its name for the program (P01) and what it holds.
#include <cstdio>
#include <string>
#include <string_view>

#include "tests/round_trip_pictures.h"

namespace veldrix {
namespace {

using namespace std::string_view_literals;

// A way of storing a picture: the fields of the bitmap that differ from the ordinary layout.
struct StoredForm {
  const char* name;
  int16_t bitsPerPixel = 4;
  uint32_t compression = 0;
  int32_t infoHeaderSize = 40;
  int paletteEntries = 0;  // 0: as many as the depth has, at most 16
  int gapBeforePixels = 0;
  bool topDown = false;
  std::string_view pixelData{};  // RLE data written in place of the rows, when not empty
  bool onePicture = false;       // stored for one picture only (the middle one)
};

// RLE data with every escape: runs, absolute runs (padded to whole words), moves right and up,
// a run past its row's end, rows ended early, and data that stops before its end escape.
constexpr std::string_view kRle8Moves =
    "\x03\x05\x00\x03\x01\x02\x03\x00\x00\x00\x02\x02\x01\x0c\x07\x00\x00"
    "\x02\x0e\x00\x02\x03\x02\x04\x09"sv;
constexpr std::string_view kRle4Moves =
    "\x05\x1f\x00\x04\x23\x45\x00\x00\x00\x02\x01\x02\x0b\xa6\x00\x00"
    "\x00\x05\x12\x34\x50\x00\x00\x01\x03"sv;

const StoredForm kForms[] = {
    {.name = "bits1", .bitsPerPixel = 1},
    {.name = "bits2", .bitsPerPixel = 2},
    {.name = "bits8", .bitsPerPixel = 8},
    {.name = "rle4", .compression = 2},
    {.name = "rle8", .bitsPerPixel = 8, .compression = 1},
    {.name = "os2Header12", .infoHeaderSize = 12},
    {.name = "bits1Header12", .bitsPerPixel = 1, .infoHeaderSize = 12},
    {.name = "bits8Header12", .bitsPerPixel = 8, .infoHeaderSize = 12},
    {.name = "header16", .infoHeaderSize = 16},
    {.name = "header64", .infoHeaderSize = 64},
    {.name = "rle4Header64", .compression = 2, .infoHeaderSize = 64},
    {.name = "v4Header108", .infoHeaderSize = 108},
    {.name = "v5Header124", .infoHeaderSize = 124},
    {.name = "rle8Header124", .bitsPerPixel = 8, .compression = 1, .infoHeaderSize = 124},
    {.name = "otherHeader100", .infoHeaderSize = 100},
    {.name = "palette5", .paletteEntries = 5},
    {.name = "palette5Header124", .infoHeaderSize = 124, .paletteEntries = 5},
    {.name = "bits8Palette256", .bitsPerPixel = 8, .paletteEntries = 256},
    {.name = "gap", .gapBeforePixels = 100},
    {.name = "gapHeader12", .infoHeaderSize = 12, .gapBeforePixels = 3},
    {.name = "topDownBits1", .bitsPerPixel = 1, .topDown = true},
    {.name = "topDownBits8Header124", .bitsPerPixel = 8, .infoHeaderSize = 124, .topDown = true},
    {.name = "rle8Moves",
     .bitsPerPixel = 8,
     .compression = 1,
     .pixelData = kRle8Moves,
     .onePicture = true},
    {.name = "rle4Moves", .compression = 2, .pixelData = kRle4Moves, .onePicture = true},
    // Forms that the reader skips: without a word, and no MAG file.
    {.name = "skippedBits16", .bitsPerPixel = 16, .onePicture = true},
    {.name = "skippedBitFields", .compression = 3, .onePicture = true},
    {.name = "skippedRle4In8Bits", .bitsPerPixel = 8, .compression = 2, .onePicture = true},
    {.name = "skippedTopDownRle8",
     .bitsPerPixel = 8,
     .compression = 1,
     .topDown = true,
     .onePicture = true},
};

struct Sized {
  const char* name;
  TestImage (*image)();
};

// The pictures each form stores: one pixel, an odd width, a wide picture of 400 rows.
const Sized kSizes[] = {
    {"random_1x1", [] { return randomImage(1, 1, 7); }},
    {"picture_9x17", [] { return pictureImage(9, 17, 9); }},
    {"picture_641x400", [] { return pictureImage(641, 400, 641); }},
};

bool writeFile(const std::string& path, const std::string& bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file && std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size() &&
      std::fclose(file) == 0) {
    return true;
  }
  std::fprintf(stderr, "write_round_trip_pictures: cannot write %s\n", path.c_str());
  return false;
}

}  // namespace
}  // namespace veldrix

int main(int argc, char** argv) {
  using namespace veldrix;
  if (argc != 2) {
    std::fprintf(stderr, "usage: write_round_trip_pictures DIRECTORY\n");
    return 2;
  }
  const std::string directory = argv[1];
  char name[16];
  int number = 0;
  for (const RoundTripPicture& picture : roundTripPictures()) {
    std::snprintf(name, sizeof name, "P%02d", ++number);
    BmpOptions options;
    options.topDown = picture.topDown;
    if (!writeFile(directory + "/" + name + ".BMP", bmpBytes(picture.image(), options))) return 1;
    std::printf("%s %s\n", name, picture.name);
  }
  number = 0;
  for (const StoredForm& form : kForms) {
    for (const Sized& sized : kSizes) {
      if (form.onePicture && &sized != &kSizes[1]) continue;
      BmpOptions options;
      options.bitsPerPixel = form.bitsPerPixel;
      options.compression = form.compression;
      options.infoHeaderSize = form.infoHeaderSize;
      if (form.paletteEntries) options.paletteEntries = form.paletteEntries;
      options.gapBeforePixels = form.gapBeforePixels;
      options.topDown = form.topDown;
      if (!form.pixelData.empty()) options.pixelData = std::string(form.pixelData);
      std::snprintf(name, sizeof name, "F%02d", ++number);
      if (!writeFile(directory + "/" + name + ".BMP", bmpBytes(sized.image(), options))) return 1;
      std::printf("%s %s/%s\n", name, form.name, sized.name);
    }
  }
  return 0;
}
