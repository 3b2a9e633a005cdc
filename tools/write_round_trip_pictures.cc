// Writes the pictures of the round-trip tests as bitmaps, for the whole-program tests of the
// Windows build:
//   write_round_trip_pictures DIRECTORY
// writes DIRECTORY/P01.BMP, P02.BMP, ... and prints one line per picture: its name for the
// program (P01) and the picture's own name.
#include <cstdio>
#include <string>

#include "tests/round_trip_pictures.h"

int main(int argc, char** argv) {
  using namespace veldrix;
  if (argc != 2) {
    std::fprintf(stderr, "usage: write_round_trip_pictures DIRECTORY\n");
    return 2;
  }
  int number = 0;
  for (const RoundTripPicture& picture : roundTripPictures()) {
    char name[16];
    std::snprintf(name, sizeof name, "P%02d", ++number);
    BmpOptions options;
    options.topDown = picture.topDown;
    const std::string bytes = bmpBytes(picture.image(), options);
    const std::string path = std::string(argv[1]) + "/" + name + ".BMP";
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size() ||
        std::fclose(file) != 0) {
      std::fprintf(stderr, "write_round_trip_pictures: cannot write %s\n", path.c_str());
      return 1;
    }
    std::printf("%s %s\n", name, picture.name);
  }
  return 0;
}
