// make_mag2png_seeds DIR: writes the seed corpus of fuzz_mag2png, the MAG files the converter
// makes of pictures of every kind the bitmap builder draws, small enough for the fuzzer.
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "tests/fake_run.h"
#include "tools/bitmap_builder.h"

int main(int argc, char** argv) {
  using namespace veldrix;
  if (argc != 2) {
    std::fputs("usage: make_mag2png_seeds DIR\n", stderr);
    return 2;
  }
  const std::filesystem::path dir = argv[1];
  std::filesystem::create_directories(dir);
  struct Seed {
    const char* name;
    TestImage image;
  };
  const Seed seeds[] = {
      {"picture", pictureImage(64, 24, 3)}, {"random", randomImage(16, 8, 9)},
      {"flat", flatImage(32, 4, 6)},        {"vertical", stripeImage(24, 20, true)},
      {"blocks", blockImage(40, 18)},       {"horizontal", stripeImage(8, 33, false)},
  };
  for (const Seed& seed : seeds) {
    MemoryHost host;
    host.tail = " PIC";
    host.addFile("C:\\PIC.BMP", bmpBytes(seed.image));
    const RunOutcome outcome = runProgram(host);
    if (outcome.status != 0 || !host.hasFile("C:\\PIC.MAG")) {
      std::fprintf(stderr, "make_mag2png_seeds: %s was not converted\n", seed.name);
      return 1;
    }
    std::ofstream(dir / (std::string(seed.name) + ".mag"), std::ios::binary)
        << host.fileData("C:\\PIC.MAG");
  }
  return 0;
}
