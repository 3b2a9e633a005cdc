// A MAG reader: rebuilds the colour indices and the palette of a MAG image, 16 or 256 colours,
// whatever its edges. mag2png turns the result into a PNG file, and the converter's tests compare
// it with the bitmap they converted.
//
// The file: header text beginning "MAKI02" and ended by the byte 0x1A; then a 32-byte header
// whose section offsets count from its own first byte; the palette (green, red, blue per entry);
// flag A, flag B and the pixel data.
//
// Header bytes 0 to 3 are a zero byte, the machine code, the machine's flags and the screen mode;
// then the left, top, right and bottom edges (16 bits each); then the flag A offset, the flag B
// offset and size, and the pixel data offset and size (32 bits each). In the screen mode, bit 7
// means 256 colours (else 16) and bit 0 a 200-line picture, which is decoded at its stored size;
// a file with any other mode bit set is refused.
//
// A pixel unit is 2 bytes of pixel data: 4 pixels in 16 colours (2 a byte, the left one in the
// high nibble), 2 pixels in 256 colours (1 a byte). A flag byte holds the codes of two units, so
// it covers 8 pixels in 16 colours and 4 in 256. The stored rows are whole flag bytes: they run
// from the left edge rounded down to a multiple of 8 (16 colours) or 4 (256 colours) to the right
// edge rounded up to the last pixel of its flag byte. The picture shown is the columns from the
// left edge to the right edge, the rows from the top edge to the bottom edge.
//
// Flag A holds one bit per flag byte, the first in bit 7: set when the flag byte differs from the
// one above it, in which case flag B holds the difference (XOR). A unit's code (high nibble for
// the first unit) is 0 for a unit taken from the pixel data, or names a unit to copy: so many
// units to the left and rows up (the table of copy positions in mag_decoder.cc).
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
