/*
 * Turns stored bitmap rows of 16, 24 or 32 bits a pixel into colour keys or RGB bytes, with any
 * alpha laid over black. The header is first read into a form of channel masks, which is refused
 * if they are broken or overlap. A TrueColourRows built from the form makes a lookup table for
 * each channel once, and its row methods only read them. Decoding to RGB goes through the keys, so
 * both give the same colours.
 */
#include "picture/true_colour_rows.h"

#include <algorithm>
#include <bit>

#include "picture/picture_bytes.h"

namespace veldrix {

namespace {

constexpr int32_t kCompressionNone = 0;
constexpr int32_t kBitFields = 3;
constexpr int32_t kAlphaBitFields = 6;
constexpr int32_t kPlainInfoHeader = 40;
// The 14 bytes of the file header and the 40 of the info header; `header` points to the start of
// the file.
constexpr int kMasksOffset = 54;

uint32_t littleEndian32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// 0, or one run of set bits.
bool isOneRun(uint32_t mask) {
  if (mask == 0) return true;
  // Moved down to bit 0, one run plus 1 shares no bit with itself: 0x03E0 becomes 0x1F, and 0x1F &
  // 0x20 is 0. For 101 in binary, 5 & 6 leaves 4.
  uint32_t shifted = mask >> std::countr_zero(mask);
  return (shifted & (shifted + 1)) == 0;
}

bool acceptedMasks(const TrueColourForm& form) {
  const uint32_t pixelBits = form.bitsPerPixel == 16 ? 0xFFFFu : 0xFFFFFFFFu;
  const uint32_t masks[] = {form.red, form.green, form.blue, form.alpha};
  uint32_t taken = 0;
  for (uint32_t mask : masks) {
    if (!isOneRun(mask) || (mask & ~pixelBits) != 0 || (mask & taken) != 0) return false;
    taken |= mask;
  }
  return true;
}

// A value of `bits` bits (1 to 8) as 8 bits, its bits repeated from the top down.
uint8_t repeatedBits(uint32_t value, int bits) {
  uint32_t out = 0;
  // The 5-bit value 22 gives 22 << 3 = 176, then 22 >> 2 = 5, together 181. With 0 bits the loop
  // would never end; channelOf returns before that.
  for (int at = 8 - bits; at > -bits; at -= bits) out |= at >= 0 ? value << at : value >> -at;
  return static_cast<uint8_t>(out);
}

}  // namespace

bool isTrueColourDepth(int bitsPerPixel) {
  return bitsPerPixel == 16 || bitsPerPixel == 24 || bitsPerPixel == 32;
}

std::optional<TrueColourForm> readTrueColourForm(const unsigned char* header, int32_t infoSize,
                                                 int bitsPerPixel, int32_t compression,
                                                 TrueColourProblem* why) {
  TrueColourProblem ignored;
  TrueColourProblem& problem = why ? *why : ignored;
  problem = TrueColourProblem::None;
  if (!isTrueColourDepth(bitsPerPixel)) {
    problem = TrueColourProblem::Depth;
    return std::nullopt;
  }
  TrueColourForm form;
  form.bitsPerPixel = bitsPerPixel;
  if (compression == kCompressionNone) {
    if (bitsPerPixel == 16) {
      form.red = 0x7C00, form.green = 0x03E0, form.blue = 0x001F;
    } else {
      form.red = 0xFF0000, form.green = 0xFF00, form.blue = 0xFF;
    }
    return form;
  }
  const bool masked = compression == kBitFields || compression == kAlphaBitFields;
  if (!masked || bitsPerPixel == 24 || infoSize < kPlainInfoHeader) {
    problem = TrueColourProblem::Compression;
    return std::nullopt;
  }
  form.red = littleEndian32(header + kMasksOffset);
  form.green = littleEndian32(header + kMasksOffset + 4);
  form.blue = littleEndian32(header + kMasksOffset + 8);
  // A shorter header with plain bit fields has only three masks, and the next bytes may be
  // something else. With the fourth, 70 bytes of `header` are read.
  if (compression == kAlphaBitFields || infoSize >= 56) {
    form.alpha = littleEndian32(header + kMasksOffset + 12);
  }
  if (!acceptedMasks(form)) {
    problem = TrueColourProblem::Masks;
    return std::nullopt;
  }
  return form;
}

int32_t maskBytesAfterInfoHeader(int32_t infoSize, int32_t compression) {
  if (infoSize != kPlainInfoHeader) return 0;
  if (compression == kBitFields) return 12;
  if (compression == kAlphaBitFields) return 16;
  return 0;
}

int32_t trueColourRowBytes(int bitsPerPixel, int width) {
  // Rows are padded to 4 bytes: 3 pixels of 24 bits are 72 bits, so 12 bytes. The product is made
  // in 64 bits so that it cannot overflow.
  return static_cast<int32_t>((static_cast<int64_t>(width) * bitsPerPixel + 31) / 32 * 4);
}

TrueColourRows::Channel TrueColourRows::channelOf(uint32_t mask) {
  Channel channel;
  if (mask == 0) return channel;  // every value 0
  const int low = std::countr_zero(mask);
  const int bits = std::popcount(mask);
  const int kept = bits < 8 ? bits : 8;
  // For 0x3FF00000, low is 20 and bits 10, so the shift is 22 and the mask becomes 0x3FC00000. The
  // table thus never needs more than 256 entries.
  channel.shift = low + bits - kept;  // a channel of more than 8 bits keeps its top 8
  channel.mask = mask >> channel.shift << channel.shift;
  for (uint32_t value = 0; value < (1u << kept); ++value) {
    channel.scaled[value] = repeatedBits(value, kept);
  }
  return channel;
}

TrueColourRows::TrueColourRows(const TrueColourForm& form)
    : bitsPerPixel_(form.bitsPerPixel),
      storedAsKey_(form.bitsPerPixel == 24 ||
                   (form.bitsPerPixel == 32 && form.red == 0xFF0000 && form.green == 0xFF00 &&
                    form.blue == 0xFF && form.alpha == 0)),
      red_(channelOf(form.red)),
      green_(channelOf(form.green)),
      blue_(channelOf(form.blue)),
      alpha_(channelOf(form.alpha)) {}

void TrueColourRows::keys(const unsigned char* stored, int width, uint32_t* keys) const {
  const int bytes = bitsPerPixel_ / 8;
  if (storedAsKey_) {
    // The bytes blue, green, red read as a little-endian value: its low 24 bits are the key.
    // The last pixel's fourth byte may lie past the row, so it is read by its three bytes.
    int x = 0;
    for (; x < width - 1; ++x, stored += bytes) keys[x] = littleEndian32(stored) & 0xFFFFFFu;
    if (x < width) keys[x] = colourKey(stored[2], stored[1], stored[0]);
    return;
  }
  // A mask of 0 means no alpha at all. Its table gives 0 for every pixel, so without this test the
  // whole row would turn black.
  const bool opaque = alpha_.mask == 0;
  for (int x = 0; x < width; ++x, stored += bytes) {
    const uint32_t pixel =
        bytes == 2 ? static_cast<uint32_t>(stored[0] | stored[1] << 8) : littleEndian32(stored);
    unsigned red = red_.of(pixel), green = green_.of(pixel), blue = blue_.of(pixel);
    if (!opaque) {
      const uint8_t a = alpha_.of(pixel);
      red = overBlack(red, a), green = overBlack(green, a), blue = overBlack(blue, a);
    }
    keys[x] = colourKey(red, green, blue);
  }
}

void TrueColourRows::decode(const unsigned char* stored, int width, unsigned char* rgb) const {
  constexpr int kPiece = 256;  // pixels a piece, their keys on the stack
  uint32_t piece[kPiece];
  const int bytes = bitsPerPixel_ / 8;
  for (int x = 0; x < width; x += kPiece) {
    const int count = std::min(kPiece, width - x);
    // Each piece counts as a row of its own, so its last pixel too is read by three bytes when the
    // stored bytes are the key.
    keys(stored + static_cast<size_t>(x) * bytes, count, piece);
    for (int i = 0; i < count; ++i, rgb += 3) {
      rgb[0] = static_cast<uint8_t>(piece[i] >> 16), rgb[1] = static_cast<uint8_t>(piece[i] >> 8),
      rgb[2] = static_cast<uint8_t>(piece[i]);
    }
  }
}

}  // namespace veldrix
