// Writes a bitmap of up to 16 colours made by the project itself:
//   make_sample FILE.BMP [picture|noise|flat|stripes|blocks] [WIDTH HEIGHT] [SEED] [FORM]
// FORM is how the rows are stored: 4bit (the default), 1bit, 2bit or 8bit uncompressed, rle4 or
// rle8 (1 and 2 bits keep the low bits of each colour index). With no kind and size it writes
// the bundled sample, a 640 x 400 picture.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/bitmap_builder.h"

int main(int argc, char** argv) {
  using namespace veldrix;
  if (argc < 2) {
    std::fprintf(stderr,
                 "usage: make_sample FILE.BMP [picture|noise|flat|stripes|blocks] "
                 "[WIDTH HEIGHT] [SEED] [4bit|1bit|2bit|8bit|rle4|rle8]\n");
    return 2;
  }
  std::string kind = argc > 2 ? argv[2] : "picture";
  int width = argc > 4 ? std::atoi(argv[3]) : 640;
  int height = argc > 4 ? std::atoi(argv[4]) : 400;
  uint32_t seed = argc > 5 ? static_cast<uint32_t>(std::strtoul(argv[5], nullptr, 10)) : 1;
  std::string form = argc > 6 ? argv[6] : "4bit";
  if (width <= 0 || width > 32760 || height <= 0) {
    std::fprintf(stderr, "make_sample: the width must be 1 to 32760, the height positive\n");
    return 2;
  }
  BmpOptions options;
  if (form == "1bit" || form == "2bit" || form == "8bit") {
    options.bitsPerPixel = static_cast<int16_t>(form[0] - '0');
  } else if (form == "rle4") {
    options.compression = 2;
  } else if (form == "rle8") {
    options.bitsPerPixel = 8;
    options.compression = 1;
  } else if (form != "4bit") {
    std::fprintf(stderr, "make_sample: unknown form %s\n", form.c_str());
    return 2;
  }
  TestImage image;
  if (kind == "picture")
    image = pictureImage(width, height, seed);
  else if (kind == "noise")
    image = randomImage(width, height, seed);
  else if (kind == "flat")
    image = flatImage(width, height, 7);
  else if (kind == "stripes")
    image = stripeImage(width, height, true);
  else if (kind == "blocks")
    image = blockImage(width, height);
  else {
    std::fprintf(stderr, "make_sample: unknown kind %s\n", kind.c_str());
    return 2;
  }
  std::string bytes = bmpBytes(image, options);
  FILE* out = std::fopen(argv[1], "wb");
  if (!out || std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size() || std::fclose(out)) {
    std::perror(argv[1]);
    return 1;
  }
  return 0;
}
