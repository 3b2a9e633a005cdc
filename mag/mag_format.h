// The MAG image format, as veldrix writes it and mag2png reads it.
//
// A MAG file is, in this order:
//   the header text   "MAKI02", then free text (machine name, user, comment), ended by 0x1A
//   the MAG header    32 bytes; the section offsets in it count from its own first byte
//   the palette       3 bytes per colour (16 or 256 colours): green, red, blue
//   flag A, flag B and the pixel data, where the header puts them
// Numbers are little-endian.
//
// The MAG header:
//   0 a zero byte, 1 the machine code, 2 the machine's flags, 3 the screen mode
//   4 left, 6 top, 8 right, 10 bottom edge (16 bits each; right and bottom are inclusive)
//   12 flag A offset, 16 flag B offset, 20 flag B size, 24 pixel data offset, 28 pixel data
//   size (32 bits each)
// Screen mode: bit 7 set means 256 colours, else 16; bit 0 marks a 200-line picture (shown at
// its stored size). No other bit has a meaning.
//
// Pixels: a unit is 2 bytes of pixel data: 4 pixels in 16 colours (2 a byte, the left one in the
// high nibble), 2 in 256 colours (1 a byte). A flag byte holds the 4-bit codes of two units (the
// left one in the high nibble), so it covers 8 pixels in 16 colours and 4 in 256. The stored
// rows are whole flag bytes: from the left edge rounded down to a flag byte's first pixel to the
// right edge rounded up to its last. The picture shown is left to right, top to bottom.
//
// Flags: every flag row is stored as its exclusive or with the flag row above (the first row as
// it is). Flag A has one bit per flag byte, the first in bit 7, running on from row to row: set
// when the stored byte is not zero, in which case it is the next byte of flag B.
//
// Codes: 0 takes the unit from the next 2 bytes of the pixel data; any other code copies the
// unit kCopyPositions[code] away (dx units to the left, dy rows up), which is always one
// already decoded. A decoder needs the row being made and the 16 above it.
#pragma once

#include <array>
#include <cstdint>

namespace veldrix::mag {

inline constexpr char kSignature[] = "MAKI02";  // the first 6 bytes
inline constexpr uint8_t kHeaderTextEnd = 0x1A;

// The MAG header: its size and where each field lies in it.
inline constexpr int kHeaderSize = 32;
inline constexpr int kMachineCode = 1, kMachineFlags = 2, kScreenMode = 3;
inline constexpr int kLeft = 4, kTop = 6, kRight = 8, kBottom = 10;  // 16-bit
inline constexpr int kFlagAOffset = 12, kFlagBOffset = 16, kFlagBSize = 20;
inline constexpr int kPixelOffset = 24, kPixelSize = 28;  // 32-bit

// The screen mode's bits.
inline constexpr uint8_t k256Colours = 0x80;
inline constexpr uint8_t kTwoHundredLines = 0x01;

// A palette entry's bytes.
inline constexpr int kPaletteEntryBytes = 3;
inline constexpr int kGreen = 0, kRed = 1, kBlue = 2;

struct Rgb {
  uint8_t red, green, blue;
};

// The colour of entry `index` of a palette held as the file holds it.
constexpr Rgb paletteColour(const uint8_t* palette, int index) {
  const uint8_t* entry = palette + kPaletteEntryBytes * index;
  return {entry[kRed], entry[kGreen], entry[kBlue]};
}

inline constexpr int kUnitBytes = 2;
inline constexpr int kUnitsPerFlagByte = 2;
constexpr int pixelsPerUnit(int colours) {
  return colours == 256 ? 2 : 4;
}
constexpr int pixelsPerFlagByte(int colours) {
  return kUnitsPerFlagByte * pixelsPerUnit(colours);
}

struct CopyPosition {
  int16_t dx;  // units to the left
  int16_t dy;  // rows up
};

// Indexed by code; code 0 is the unit from the pixel data.
inline constexpr std::array<CopyPosition, 16> kCopyPositions = {{
    {0, 0},
    {1, 0},
    {2, 0},
    {4, 0},
    {0, 1},
    {1, 1},
    {0, 2},
    {1, 2},
    {2, 2},
    {0, 4},
    {1, 4},
    {2, 4},
    {0, 8},
    {1, 8},
    {2, 8},
    {0, 16},
}};

inline constexpr int kFarthestCopy = 4;  // units to the left
inline constexpr int kDeepestCopy = 16;  // rows up

}  // namespace veldrix::mag
