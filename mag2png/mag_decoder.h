// A MAG reader for tests, written from the format alone: it rebuilds the colour indices and the
// palette of a 16-colour MAG file, so that tests can compare them with the bitmap's.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace veldrix {

struct DecodedMag {
  bool ok = false;
  std::string error;       // why the file could not be decoded
  std::string headerText;  // the bytes before 0x1A
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;        // colour indices, row by row, top row first
  std::array<uint8_t, 48> palette{};  // green, red, blue per entry
  int32_t flagAOffset = 0, flagBOffset = 0, flagBSize = 0, pixelOffset = 0, pixelSize = 0;
  // How many bytes of each section the image needed; a section may hold one more (it is made
  // even) but never fewer.
  int32_t flagAUsed = 0, flagBUsed = 0, pixelUsed = 0;
};

DecodedMag decodeMag(const std::string& file);

}  // namespace veldrix
