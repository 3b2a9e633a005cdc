// A MAG reader (the format: mag/mag_format.h): rebuilds the colour indices and the palette of a
// MAG image, 16 or 256 colours, whatever its edges. mag2png turns the result into a PNG file, and
// the converter's tests compare it with the bitmap they converted. A 200-line picture is decoded
// at its stored size; a file with a screen mode bit that has no meaning is refused.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace veldrix {

struct DecodedMag {
  bool ok = false;
  std::string error;             // what is wrong with the file, when it cannot be decoded
  std::string headerText;        // the bytes before 0x1A
  int colours = 16;              // 16 or 256
  bool twoHundredLines = false;  // the screen mode's 200-line flag
  int left = 0, top = 0, right = 0, bottom = 0;  // the edges as the header gives them
  int width = 0;                                 // right - left + 1
  int height = 0;                                // bottom - top + 1
  std::vector<uint8_t> pixels;        // colour indices of the picture shown, top row first
  std::array<uint8_t, 48> palette{};  // the first 16 entries: green, red, blue per entry
  std::vector<uint8_t> fullPalette;   // every entry (3 x colours bytes), green, red, blue
  int32_t flagAOffset = 0, flagBOffset = 0, flagBSize = 0, pixelOffset = 0, pixelSize = 0;
  // How many bytes of each section the image needed; a section may hold one more (it is made
  // even) but never fewer.
  int32_t flagAUsed = 0, flagBUsed = 0, pixelUsed = 0;
};

DecodedMag decodeMag(const std::string& file);

}  // namespace veldrix
