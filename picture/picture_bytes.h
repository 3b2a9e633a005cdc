// What the picture readers share: the file's bytes as they read them, and the pixels as they hand
// them over.
//
// The readers take the bytes of a file through a ReadBytes function, which fills a buffer from a
// 0-based position and says how many bytes it filled: fewer than asked only at the end of the
// file. Whatever stands behind it (the file slots, a string in memory) may also throw; a reader
// lets that pass through to its caller once it holds nothing that would be lost.
//
// A pixel of a true-colour picture is 3 bytes, red, green and blue, 8 bits each. A transparent
// or partly transparent pixel is laid over black: each channel c of a pixel of alpha a (both 8
// bits) becomes c x a / 255 to the nearest.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

namespace veldrix {

using ReadBytes = std::function<size_t(int64_t position, std::span<char> into)>;

// One colour, 8 bits a channel.
struct Rgb {
  uint8_t red = 0;
  uint8_t green = 0;
  uint8_t blue = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

// A colour as one value, red << 16 | green << 8 | blue: how the readers of true colour hand a
// row's colours to the gathering and the mapping without splitting them into bytes.
inline uint32_t colourKey(unsigned red, unsigned green, unsigned blue) {
  return red << 16 | green << 8 | blue;
}

// The channel c of alpha a laid over black.
inline uint8_t overBlack(unsigned c, unsigned a) {
  return static_cast<uint8_t>((c * a + 127) / 255);
}

}  // namespace veldrix
