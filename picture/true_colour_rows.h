// The rows of a true-colour bitmap (16, 24 or 32 bits a pixel), turned into RGB pixels.
//
// Every form is uncompressed, each row padded to a multiple of 4 bytes, stored bottom row first
// unless the height is negative; a pixel is a little-endian 16-bit or 32-bit value, or 3 bytes:
//   16 bits, compression 0 (BI_RGB)     5 bits each of red, green, blue: masks 0x7C00, 0x03E0,
//                                       0x001F; the top bit unused
//   24 bits, compression 0              the bytes blue, green, red
//   32 bits, compression 0              the bytes blue, green, red and one unused (masks
//                                       0x00FF0000, 0x0000FF00, 0x000000FF)
//   16 or 32 bits, compression 3        red, green and blue where the masks say
//   (BI_BITFIELDS) or 6 (BI_ALPHABITFIELDS)
// The masks lie at file offsets 54 (red), 58 (green), 62 (blue) and 66 (alpha): right after a
// 40-byte info header (12 bytes of them for compression 3, 16 for compression 6, before the
// palette), or within an info header of 52 bytes or more (V2 to V5). The alpha mask counts for
// compression 6, and for compression 3 in an info header of 56 bytes or more (V3 to V5); an
// alpha mask of 0 means every pixel is opaque. Accepted masks: each 0 or one run of set bits,
// within the pixel's bits, none sharing a bit with another. A compression of 3 or 6 needs an
// info header of 40 bytes or more.
//
// A channel of n bits becomes 8 bits as common readers scale it: with n below 8 its bits are
// repeated from the top down (5 bits abcde become abcdeabc), with n above 8 its top 8 bits are
// taken; a mask of 0 gives 0. A pixel with alpha is then laid over black (picture_bytes.h).
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace veldrix {

// The file's first bytes that hold every field the true-colour forms read.
constexpr int kTrueColourHeaderBytes = 70;

struct TrueColourForm {
  int bitsPerPixel = 24;  // 16, 24 or 32
  // Of a 16-bit or 32-bit pixel; alpha 0 when the pixels are opaque.
  uint32_t red = 0, green = 0, blue = 0, alpha = 0;
};

// Why a bitmap is no true-colour picture that is read, or None.
enum class TrueColourProblem {
  None,
  Depth,        // not 16, 24 or 32 bits a pixel
  Compression,  // not 0, 3 or 6; 3 or 6 with 24 bits a pixel or an info header below 40 bytes
  Masks,        // masks that are not accepted
};

bool isTrueColourDepth(int bitsPerPixel);

// The form of a bitmap whose info header has `infoSize` bytes, from its bits a pixel, its
// compression and its first bytes (kTrueColourHeaderBytes of them, those past the end of the
// file 0); nullopt with `why` saying why it is not read.
std::optional<TrueColourForm> readTrueColourForm(const unsigned char* header, int32_t infoSize,
                                                 int bitsPerPixel, int32_t compression,
                                                 TrueColourProblem* why = nullptr);

// The bytes of masks that follow the info header, before the palette and the rows: 12 or 16
// after a 40-byte info header with compression 3 or 6, else 0.
int32_t maskBytesAfterInfoHeader(int32_t infoSize, int32_t compression);

// The bytes of one stored row: its bits rounded up to 4 bytes.
int32_t trueColourRowBytes(int bitsPerPixel, int width);

// Turns stored rows of one form into RGB pixels (3 bytes each, red first).
class TrueColourRows {
 public:
  explicit TrueColourRows(const TrueColourForm& form);

  // The colours of the `width` pixels of the stored row `stored` as keys (colourKey), one each.
  // This alone says how a stored pixel becomes a colour; decode() goes through it.
  void keys(const unsigned char* stored, int width, uint32_t* keys) const;

  // The `width` pixels of the stored row `stored` into `rgb` (3 x width bytes).
  void decode(const unsigned char* stored, int width, unsigned char* rgb) const;

 private:
  // One channel: (pixel & mask) >> shift, cut to its top 8 bits, then scaled to 8 bits.
  struct Channel {
    uint32_t mask = 0;
    int shift = 0;
    std::array<uint8_t, 256> scaled{};
    uint8_t of(uint32_t pixel) const { return scaled[(pixel & mask) >> shift]; }
  };
  static Channel channelOf(uint32_t mask);

  int bitsPerPixel_;
  // 24 bits, or 32 bits of the bytes blue, green, red and one unused: the key lies in the
  // stored bytes as they are.
  bool storedAsKey_;
  Channel red_, green_, blue_, alpha_;
};

}  // namespace veldrix
