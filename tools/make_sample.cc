// Writes a 16-colour bitmap made by the project itself:
//   make_sample FILE.BMP [picture|noise|flat|stripes|blocks] [WIDTH HEIGHT] [SEED]
// With no kind and size it writes the bundled sample, a 640 x 400 picture.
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
                 "[WIDTH HEIGHT] [SEED]\n");
    return 2;
  }
  std::string kind = argc > 2 ? argv[2] : "picture";
  int width = argc > 4 ? std::atoi(argv[3]) : 640;
  int height = argc > 4 ? std::atoi(argv[4]) : 400;
  uint32_t seed = argc > 5 ? static_cast<uint32_t>(std::strtoul(argv[5], nullptr, 10)) : 1;
  if (width <= 0 || width % 8 != 0 || height <= 0) {
    std::fprintf(stderr, "make_sample: the width must be a positive multiple of 8\n");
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
  std::string bytes = bmpBytes(image);
  FILE* out = std::fopen(argv[1], "wb");
  if (!out || std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size() || std::fclose(out)) {
    std::perror(argv[1]);
    return 1;
  }
  return 0;
}
