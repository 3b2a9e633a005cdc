/*
 * Converts stored bitmap rows of 1, 2, 4 or 8 bits a pixel into zero-padded coded rows, and
 * computes the sizes of both. toCodedRow splits on colourCount: 256 goes to one byte a pixel,
 * anything else to two pixels a byte. The output buffer must hold codedRowBytes, since the padding
 * is written too. The only shared state is two constant lookup tables.
 */
#include "bmp/coded_rows.h"

#include <array>
#include <cstring>

namespace veldrix {

namespace {

// For each stored byte, the coded bytes of its pixels, the first in the lowest byte: 8 pixels
// of 1 bit make 4 coded bytes, 4 pixels of 2 bits make 2.
constexpr std::array<uint32_t, 256> spread(int bits) {
  std::array<uint32_t, 256> table{};
  const int pixels = 8 / bits;
  for (int b = 0; b < 256; ++b) {
    uint32_t coded = 0;
    for (int p = 0; p < pixels; ++p) {
      uint32_t index = (b >> (8 - bits * (p + 1))) & ((1 << bits) - 1);
      // Even pixels take the high nibble, odd ones the low. With 2 bits, 0x1B holds pixels 0, 1,
      // 2, 3 and gives bytes 0x01, 0x23, so the entry is 0x2301.
      coded |= index << (p % 2 == 0 ? 4 : 0) << (8 * (p / 2));
    }
    table[b] = coded;
  }
  return table;
}

constexpr std::array<uint32_t, 256> kOneBit = spread(1);
constexpr std::array<uint32_t, 256> kTwoBits = spread(2);

}  // namespace

int32_t storedRowBytes(const ImageGeometry& geometry) {
  return static_cast<int32_t>((static_cast<int64_t>(geometry.width) * geometry.bitsPerPixel + 31) /
                              32 * 4);
}

int16_t codedRowBytes(const ImageGeometry& geometry) {
  if (geometry.colourCount == 256) return static_cast<int16_t>((geometry.width + 3) / 4 * 4);
  return static_cast<int16_t>((geometry.width + 7) / 8 * 4);
}

bool rowsReadInPlace(const ImageGeometry& geometry) {
  return geometry.compression == 0 && geometry.form == PixelForm::BitmapIndices &&
         !geometry.remapped && !geometry.reduced;
}

namespace {

// A stored row of 1, 2 or 4 bits a pixel, the leftmost pixel in the highest bits, as one index
// a byte.
void spreadToBytes(const unsigned char* stored, int bits, int width, char* coded) {
  const int perByte = 8 / bits;
  const int mask = (1 << bits) - 1;
  for (int x = 0; x < width; ++x) {
    // At 2 bits, pixel 5 is in byte 1 with shift 8 - 2 * 2 = 4.
    const int shift = 8 - bits * (x % perByte + 1);
    coded[x] = static_cast<char>((stored[x / perByte] >> shift) & mask);
  }
}

void toCodedRow256(const ImageGeometry& geometry, const unsigned char* stored, char* coded) {
  const int width = geometry.width;
  if (geometry.bitsPerPixel == 8) {
    toCoded256(stored, width, coded);
    return;
  }
  spreadToBytes(stored, geometry.bitsPerPixel, width, coded);
  // toCoded256 pads its own rows; this path has written only `width` bytes so far.
  std::memset(coded + width, 0, static_cast<size_t>((width + 3) / 4 * 4 - width));
}

}  // namespace

void toCodedRow(const ImageGeometry& geometry, const char* stored, char* coded) {
  if (geometry.colourCount == 256) {
    toCodedRow256(geometry, reinterpret_cast<const unsigned char*>(stored), coded);
    return;
  }
  const int codedBytes = codedRowBytes(geometry);
  const auto* in = reinterpret_cast<const unsigned char*>(stored);
  switch (geometry.bitsPerPixel) {
    case 1:
      for (int i = 0; i < codedBytes / 4; ++i) {
        uint32_t four = kOneBit[in[i]];
        // Shifting the bytes out keeps their order the same on little- and big-endian machines.
        for (int k = 0; k < 4; ++k) coded[4 * i + k] = static_cast<char>(four >> (8 * k));
      }
      break;
    case 2:
      for (int i = 0; i < codedBytes / 2; ++i) {
        uint32_t two = kTwoBits[in[i]];
        coded[2 * i] = static_cast<char>(two);
        coded[2 * i + 1] = static_cast<char>(two >> 8);
      }
      break;
    // An odd width reads one index past the last pixel; the stored row's rounding to 4 bytes
    // guarantees that byte exists.
    case 8: packIndices(in, coded, static_cast<size_t>(geometry.width + 1) / 2); break;
    // At 4 bits the stored and coded rows have the same size and nibble order.
    default: std::memcpy(coded, stored, static_cast<size_t>(codedBytes)); break;
  }
  // The pixels right of the width are index 0, whatever the stored row's padding holds.
  const int used = (geometry.width + 1) / 2;
  // Must follow the switch, which may have packed padding here. Width 5 uses 3 bytes: the low
  // nibble of byte 2 is cleared, then byte 3 is zeroed.
  if (geometry.width % 2 != 0) coded[used - 1] = static_cast<char>(coded[used - 1] & 0xF0);
  std::memset(coded + used, 0, static_cast<size_t>(codedBytes - used));
}

// `__restrict` promises that the buffers don't overlap, so packing in place is not allowed.
void packIndices(const unsigned char* __restrict indices, char* __restrict coded, size_t bytes) {
  for (size_t i = 0; i < bytes; ++i) {
    coded[i] = static_cast<char>((indices[2 * i] & 15) << 4 | (indices[2 * i + 1] & 15));
  }
}

void toCoded256(const unsigned char* indices, int width, char* coded) {
  std::memcpy(coded, indices, static_cast<size_t>(width));
  std::memset(coded + width, 0, static_cast<size_t>((width + 3) / 4 * 4 - width));
}

bool indicesBelow16(const unsigned char* indices, int count) {
  unsigned char high = 0;
  // A bit above the low four in any index survives the OR, so one comparison covers the row; a
  // count of 0 gives true.
  for (int i = 0; i < count; ++i) high = static_cast<unsigned char>(high | indices[i]);
  return high < 16;
}

}  // namespace veldrix
