#include "mag2png/mag_decoder.h"

namespace veldrix {

namespace {

uint32_t read32(const std::string& s, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(s[at + i]);
  return v;
}

uint16_t read16(const std::string& s, size_t at) {
  return static_cast<uint16_t>(static_cast<unsigned char>(s[at]) |
                               static_cast<unsigned char>(s[at + 1]) << 8);
}

DecodedMag failed(DecodedMag d, const std::string& why) {
  d.ok = false;
  d.error = why;
  return d;
}

// The MAG copy positions: code -> units to the left, rows up.
constexpr int kDx[16] = {0, 1, 2, 4, 0, 1, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0};
constexpr int kDy[16] = {0, 0, 0, 0, 1, 1, 2, 2, 2, 4, 4, 4, 8, 8, 8, 16};

}  // namespace

DecodedMag decodeMag(const std::string& file) {
  DecodedMag d;
  if (file.compare(0, 6, "MAKI02") != 0) return failed(d, "no MAKI02 signature");
  size_t end = file.find('\x1A');
  if (end == std::string::npos) return failed(d, "no end of header text");
  d.headerText = file.substr(0, end);
  size_t h = end + 1;  // the MAG header; its offsets count from here
  if (file.size() < h + 32 + 48) return failed(d, "file too short for header and palette");
  int left = read16(file, h + 4), top = read16(file, h + 6);
  int right = read16(file, h + 8), bottom = read16(file, h + 10);
  d.width = right - left + 1;
  d.height = bottom - top + 1;
  d.flagAOffset = static_cast<int32_t>(read32(file, h + 12));
  d.flagBOffset = static_cast<int32_t>(read32(file, h + 16));
  d.flagBSize = static_cast<int32_t>(read32(file, h + 20));
  d.pixelOffset = static_cast<int32_t>(read32(file, h + 24));
  d.pixelSize = static_cast<int32_t>(read32(file, h + 28));
  for (int i = 0; i < 48; ++i) d.palette[i] = static_cast<uint8_t>(file[h + 32 + i]);
  if (d.width <= 0 || d.width % 8 != 0 || d.height <= 0) return failed(d, "bad image edges");
  if (d.flagAOffset < 80 || d.flagBOffset < d.flagAOffset || d.flagBSize < 0 || d.pixelOffset < 0 ||
      d.pixelSize < 0 || h + d.pixelOffset + d.pixelSize > file.size() ||
      h + d.flagBOffset + d.flagBSize > file.size()) {
    return failed(d, "sections reach outside the file");
  }

  const int unitsPerRow = d.width / 4;
  const int flagBytesPerRow = d.width / 8;
  std::vector<uint8_t> flags(flagBytesPerRow, 0);  // the flag row, after the XOR
  std::vector<uint16_t> units(static_cast<size_t>(unitsPerRow) * d.height);  // 2 bytes each
  size_t flagABit = 0, flagB = 0, pixel = 0;
  const size_t flagAStart = h + d.flagAOffset, flagBStart = h + d.flagBOffset;
  const size_t flagALength = static_cast<size_t>(d.flagBOffset - d.flagAOffset);
  const size_t pixelStart = h + d.pixelOffset;

  for (int y = 0; y < d.height; ++y) {
    for (int i = 0; i < flagBytesPerRow; ++i, ++flagABit) {
      if (flagABit / 8 >= flagALength) return failed(d, "flag A runs out");
      bool set =
          (static_cast<unsigned char>(file[flagAStart + flagABit / 8]) >> (7 - flagABit % 8)) & 1;
      uint8_t change = 0;
      if (set) {
        if (flagB >= static_cast<size_t>(d.flagBSize)) return failed(d, "flag B runs out");
        change = static_cast<uint8_t>(file[flagBStart + flagB++]);
      }
      flags[i] ^= change;  // each flag row is the XOR of its bytes with the row above
      for (int half = 0; half < 2; ++half) {
        int code = half == 0 ? flags[i] >> 4 : flags[i] & 15;
        int x = 2 * i + half;
        uint16_t& unit = units[static_cast<size_t>(y) * unitsPerRow + x];
        if (code == 0) {
          if (pixel + 2 > static_cast<size_t>(d.pixelSize)) return failed(d, "pixel data runs out");
          unit = static_cast<uint16_t>(static_cast<unsigned char>(file[pixelStart + pixel]) << 8 |
                                       static_cast<unsigned char>(file[pixelStart + pixel + 1]));
          pixel += 2;
        } else {
          int sx = x - kDx[code], sy = y - kDy[code];
          if (sx < 0 || sy < 0) return failed(d, "copy from outside the image");
          unit = units[static_cast<size_t>(sy) * unitsPerRow + sx];
        }
      }
    }
  }
  d.flagAUsed = static_cast<int32_t>((flagABit + 7) / 8);
  d.flagBUsed = static_cast<int32_t>(flagB);
  d.pixelUsed = static_cast<int32_t>(pixel);
  d.pixels.resize(static_cast<size_t>(d.width) * d.height);
  for (int y = 0; y < d.height; ++y) {
    for (int x = 0; x < unitsPerRow; ++x) {
      uint16_t unit = units[static_cast<size_t>(y) * unitsPerRow + x];
      for (int p = 0; p < 4; ++p) {
        d.pixels[static_cast<size_t>(y) * d.width + 4 * x + p] = (unit >> (12 - 4 * p)) & 15;
      }
    }
  }
  d.ok = true;
  return d;
}

}  // namespace veldrix
