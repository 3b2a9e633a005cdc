// A second MAG reader for the tests, written apart from mag2png's decoder and as small as the
// format allows, so that a round trip does not rest on one reading of the format alone.
//
// After the header text (ended by 0x1A) comes a 32-byte header: the screen mode at 3 (bit 7 set
// for 256 colours, else 16), the left, top, right and bottom edges at 4, 6, 8 and 10, the
// offsets of flag A, flag B and the pixel data at 12, 16 and 24, counted from the header's first
// byte; then 16 or 256 palette entries of green, red, blue. A unit is 2 bytes: 4 pixels of 4
// bits in 16 colours, 2 of 8 bits in 256. The rows are stored in whole groups of 2 units from
// the left edge rounded down to the right edge rounded up. Per row, each flag byte whose flag A
// bit (bit 7 first) is set is XORed with the next flag B byte; each nibble of a flag byte (the
// high one first) is the code of a unit: 0 takes the next 2 bytes of pixel data, others copy
// the unit so many units left and rows up.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace veldrix {

struct SecondReading {
  bool ok = false;
  int right = 0, width = 0, height = 0;
  std::vector<uint8_t> pixels;  // top row first, the columns from the left edge to the right
  int colours = 16;
  std::array<uint8_t, 48> palette{};  // the first 16 entries: green, red, blue
  std::vector<uint8_t> fullPalette;   // every entry (3 x colours bytes)
};

inline SecondReading readMagAgain(const std::string& file) {
  SecondReading r;
  const size_t h = file.find('\x1A') + 1;
  if (file.compare(0, 6, "MAKI02") != 0 || h == 0 || h + 32 > file.size()) return r;
  r.colours = static_cast<unsigned char>(file[h + 3]) & 0x80 ? 256 : 16;
  const int pixelsPerUnit = r.colours == 256 ? 2 : 4, bits = r.colours == 256 ? 8 : 4;
  if (h + 32 + 3 * r.colours > file.size()) return r;
  auto u = [&](size_t at, int bytes) {
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(file[at + i]);
    return v;
  };
  const int left = static_cast<int>(u(h + 4, 2)), top = static_cast<int>(u(h + 6, 2));
  r.right = static_cast<int>(u(h + 8, 2));
  const int bottom = static_cast<int>(u(h + 10, 2));
  size_t flagA = h + u(h + 12, 4), flagB = h + u(h + 16, 4), pixel = h + u(h + 24, 4);
  const int group = 2 * pixelsPerUnit;
  const int first = left / group * group,
            units = (r.right / group * group + group - first) / pixelsPerUnit;
  r.width = r.right - left + 1;
  r.height = bottom - top + 1;
  for (int i = 0; i < 3 * r.colours; ++i)
    r.fullPalette.push_back(static_cast<uint8_t>(file[h + 32 + i]));
  for (int i = 0; i < 48; ++i) r.palette[i] = r.fullPalette[i];

  static const int kLeft[16] = {0, 1, 2, 4, 0, 1, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0};
  static const int kUp[16] = {0, 0, 0, 0, 1, 1, 2, 2, 2, 4, 4, 4, 8, 8, 8, 16};
  std::vector<uint16_t> grid(static_cast<size_t>(units) * r.height);  // 2 bytes a unit
  std::vector<uint8_t> flags(static_cast<size_t>(units) / 2);
  int bit = 0;
  auto byteAt = [&](size_t& at) { return at < file.size() ? static_cast<uint8_t>(file[at++]) : 0; };
  for (int y = 0; y < r.height; ++y) {
    for (uint8_t& f : flags) {
      if (flagA >= file.size()) return r;
      bool set = (static_cast<uint8_t>(file[flagA]) >> (7 - bit)) & 1;
      if (++bit == 8) bit = 0, ++flagA;
      if (set) f ^= byteAt(flagB);
    }
    for (int x = 0; x < units; ++x) {
      int code = x % 2 == 0 ? flags[x / 2] >> 4 : flags[x / 2] & 15;
      uint16_t& unit = grid[static_cast<size_t>(y) * units + x];
      if (code == 0) {
        uint16_t high = byteAt(pixel);
        unit = static_cast<uint16_t>(high << 8 | byteAt(pixel));
      } else {
        if (x < kLeft[code] || y < kUp[code]) return r;
        unit = grid[static_cast<size_t>(y - kUp[code]) * units + x - kLeft[code]];
      }
    }
  }
  for (int y = 0; y < r.height; ++y) {
    for (int x = left - first; x <= r.right - first; ++x) {
      uint16_t unit = grid[static_cast<size_t>(y) * units + x / pixelsPerUnit];
      int shift = bits * (pixelsPerUnit - 1 - x % pixelsPerUnit);
      r.pixels.push_back(static_cast<uint8_t>(unit >> shift & ((1 << bits) - 1)));
    }
  }
  r.ok = true;
  return r;
}

}  // namespace veldrix
