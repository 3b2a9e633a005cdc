// A PNG reader for tests, made with libpng: the colour indices and the palette of a PNG image
// with a palette, to compare with the picture it was made from.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace veldrix {

struct ReadPng {
  bool ok = false;
  std::string error;
  int width = 0;
  int height = 0;
  int bitDepth = 0;
  int colourType = -1;           // PNG_COLOR_TYPE_PALETTE (3) for mag2png's files
  std::vector<uint8_t> pixels;   // colour indices, one a byte, top row first
  std::vector<uint8_t> palette;  // red, green, blue per entry
};

ReadPng readPng(const std::string& bytes);

}  // namespace veldrix
