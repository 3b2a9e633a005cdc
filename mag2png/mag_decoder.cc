/*
 * Decodes a whole MAG file held in memory into one colour index per pixel. decodeMag checks the
 * signature, header, palette, edges and section offsets in turn, and each step relies on the
 * bounds checked before it. The decoding loop then walks three sections together: flag A's bits
 * say which flag bytes change, flag B holds the changes, and the resulting flags say whether two
 * bytes come from the pixel data or from a place already decoded. A last pass cuts the visible
 * picture out of the wider stored rows.
 */
#include "mag2png/mag_decoder.h"

#include <cstdio>

#include "mag/mag_format.h"

namespace veldrix {

namespace {

// The least significant byte comes first: 34 12 00 00 gives 0x1234. The caller must have checked
// that four bytes exist at `at`.
uint32_t read32(const std::string& s, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(s[at + i]);
  return v;
}

uint16_t read16(const std::string& s, size_t at) {
  return static_cast<uint16_t>(static_cast<unsigned char>(s[at]) |
                               static_cast<unsigned char>(s[at + 1]) << 8);
}

// Works on a copy of the result, so header fields filled in before the fault still reach the
// caller.
DecodedMag failed(DecodedMag d, const std::string& why) {
  d.ok = false;
  d.error = why;
  d.pixels.clear();
  return d;
}

// Whether `length` bytes from `offset` lie within a body of `size` bytes.
bool within(uint64_t offset, uint64_t length, uint64_t size) {
  // Subtracting instead of adding keeps the test free of wraparound. With size 100 and offset 90,
  // a length of 10 fits and 11 does not.
  return offset <= size && length <= size - offset;
}

}  // namespace

DecodedMag decodeMag(const std::string& file) {
  DecodedMag d;
  // A file shorter than the signature compares unequal too, so the search below can start at byte
  // 6.
  if (file.compare(0, 6, mag::kSignature) != 0) {
    return failed(d, "not a MAG file (it does not begin with \"MAKI02\")");
  }
  size_t end = file.find(static_cast<char>(mag::kHeaderTextEnd), 6);
  if (end == std::string::npos) {
    return failed(d, "truncated header (the header text has no end byte 0x1A)");
  }
  d.headerText = file.substr(0, end);
  const size_t h = end + 1;  // the MAG header; its offsets count from here
  if (file.size() < h + mag::kHeaderSize)
    return failed(d, "truncated header (the file ends inside the header)");
  const uint8_t mode = static_cast<uint8_t>(file[h + mag::kScreenMode]);
  if (mode & ~(mag::k256Colours | mag::kTwoHundredLines)) {
    char why[80];
    std::snprintf(why, sizeof why, "unsupported mode (screen mode byte 0x%02X)", mode);
    return failed(d, why);
  }
  d.colours = mode & mag::k256Colours ? 256 : 16;
  d.twoHundredLines = mode & mag::kTwoHundredLines;
  const size_t paletteBytes = mag::kPaletteEntryBytes * static_cast<size_t>(d.colours);
  if (file.size() < h + mag::kHeaderSize + paletteBytes) {
    return failed(d, "truncated header (the file ends inside the palette)");
  }
  d.left = read16(file, h + mag::kLeft);
  d.top = read16(file, h + mag::kTop);
  d.right = read16(file, h + mag::kRight);
  d.bottom = read16(file, h + mag::kBottom);
  const uint32_t flagAOffset = read32(file, h + mag::kFlagAOffset),
                 flagBOffset = read32(file, h + mag::kFlagBOffset);
  const uint32_t flagBSize = read32(file, h + mag::kFlagBSize);
  const uint32_t pixelOffset = read32(file, h + mag::kPixelOffset),
                 pixelSize = read32(file, h + mag::kPixelSize);
  d.flagAOffset = static_cast<int32_t>(flagAOffset);
  d.flagBOffset = static_cast<int32_t>(flagBOffset);
  d.flagBSize = static_cast<int32_t>(flagBSize);
  d.pixelOffset = static_cast<int32_t>(pixelOffset);
  d.pixelSize = static_cast<int32_t>(pixelSize);
  const size_t palette = h + mag::kHeaderSize;
  d.fullPalette.assign(file.begin() + palette, file.begin() + palette + paletteBytes);
  for (int i = 0; i < 48; ++i) d.palette[i] = d.fullPalette[i];
  // Both edges are inclusive, so equal edges mean one pixel. Reversed edges must stop here, before
  // the sizes become unsigned.
  if (d.right < d.left || d.bottom < d.top) {
    return failed(d,
                  "bad edges (the right edge lies left of the left edge, or the bottom above "
                  "the top)");
  }
  d.width = d.right - d.left + 1;
  d.height = d.bottom - d.top + 1;

  // The stored rows are whole flag bytes wide.
  const int pixelsPerFlagByte = mag::pixelsPerFlagByte(d.colours);
  // Widens both edges to whole flag bytes. With 8 pixels to a flag byte, edges 10 and 20 become 8
  // and 23: 2 flag bytes, 4 units and 8 stored bytes a row.
  const int gridLeft = d.left - d.left % pixelsPerFlagByte;
  const int gridRight = d.right - d.right % pixelsPerFlagByte + pixelsPerFlagByte - 1;
  const size_t flagBytesPerRow = static_cast<size_t>(gridRight - gridLeft + 1) / pixelsPerFlagByte;
  const size_t unitsPerRow = 2 * flagBytesPerRow;
  const size_t rowBytes = 2 * unitsPerRow;
  const size_t height = static_cast<size_t>(d.height);

  // Every section must lie within the file before anything is decoded; this also bounds what
  // the decoding allocates by the file's length.
  const uint64_t body = file.size() - h;
  // Flag A has one bit per flag byte, rounded up to whole bytes. Each of its bytes accounts for at
  // most 8 x 4 = 32 stored bytes, which is what limits the allocation below.
  const uint64_t flagANeeded = (flagBytesPerRow * height + 7) / 8;
  if (!within(flagAOffset, flagANeeded, body)) {
    return failed(d, "offsets past the end (flag A for a picture of " + std::to_string(d.width) +
                         " x " + std::to_string(d.height) + " does not fit in the file)");
  }
  if (!within(flagBOffset, flagBSize, body)) {
    return failed(d, "offsets past the end (flag B does not fit in the file)");
  }
  if (!within(pixelOffset, pixelSize, body)) {
    return failed(d, "offsets past the end (the pixel data does not fit in the file)");
  }

  const size_t flagAStart = h + flagAOffset, flagBStart = h + flagBOffset;
  const size_t pixelStart = h + pixelOffset;
  std::vector<uint8_t> flags(flagBytesPerRow, 0);  // the flag row, after the XOR
  std::vector<uint8_t> stored(rowBytes * height);  // the stored rows, 2 bytes a unit
  // These three positions run on through the whole picture. Flag A is not padded at the end of a
  // row, so flagABit must not be reset there.
  size_t flagABit = 0, flagB = 0, pixel = 0;
  for (size_t y = 0; y < height; ++y) {
    for (size_t i = 0; i < flagBytesPerRow; ++i, ++flagABit) {
      bool set =
          static_cast<unsigned char>(file[flagAStart + flagABit / 8]) >> (7 - flagABit % 8) & 1;
      // `flags` still holds the row above, so a clear bit repeats that row's flag byte. If it was
      // 0x01 and flag B gives 0x11, the new byte is 0x10: the left unit is a copy with code 1, the
      // right one is read from the pixel data.
      if (set) {
        if (flagB >= flagBSize) return failed(d, "flag B ends before the picture does");
        flags[i] ^= static_cast<uint8_t>(file[flagBStart + flagB++]);
      }
      for (size_t half = 0; half < 2; ++half) {
        const int code = half == 0 ? flags[i] >> 4 : flags[i] & 15;
        const size_t x = 2 * i + half;
        uint8_t* unit = &stored[y * rowBytes + 2 * x];
        if (code == 0) {
          if (pixel + 2 > pixelSize)
            return failed(d, "the pixel data ends before the picture does");
          unit[0] = static_cast<uint8_t>(file[pixelStart + pixel]);
          unit[1] = static_cast<uint8_t>(file[pixelStart + pixel + 1]);
          pixel += 2;
        } else {
          const mag::CopyPosition& p = mag::kCopyPositions[code];
          // x and y are unsigned, so a copy reaching past the left or top would wrap to a huge
          // index. The limit is the stored grid, so a copy may use pixels left of the visible
          // edge.
          if (x < static_cast<size_t>(p.dx) || y < static_cast<size_t>(p.dy)) {
            return failed(d, "bad flags (a copy from outside the picture in row " +
                                 std::to_string(y + 1) + ")");
          }
          const uint8_t* from = &stored[(y - p.dy) * rowBytes + 2 * (x - p.dx)];
          unit[0] = from[0];
          unit[1] = from[1];
        }
      }
    }
  }
  d.flagAUsed = static_cast<int32_t>((flagABit + 7) / 8);
  d.flagBUsed = static_cast<int32_t>(flagB);
  d.pixelUsed = static_cast<int32_t>(pixel);

  // Cut the picture shown out of the stored rows.
  const size_t width = static_cast<size_t>(d.width);
  const size_t skip = static_cast<size_t>(d.left - gridLeft);  // stored pixels left of the edge
  d.pixels.resize(width * height);
  for (size_t y = 0; y < height; ++y) {
    const uint8_t* row = &stored[y * rowBytes];
    uint8_t* out = &d.pixels[y * width];
    for (size_t x = 0; x < width; ++x) {
      const size_t at = skip + x;
      // With 16 colours a byte holds two pixels, the left one in the high half: stored pixel 2 is
      // the high half of byte 1.
      out[x] = d.colours == 256 ? row[at] : (at % 2 == 0 ? row[at / 2] >> 4 : row[at / 2] & 15);
    }
  }
  d.ok = true;
  return d;
}

}  // namespace veldrix
