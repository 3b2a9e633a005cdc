// UTF-8 forms of code points, as the character-set boundary and its tests build and take them
// apart.
#pragma once

#include <cstddef>

#include "dos/dos_types.h"

namespace veldrix {

// The UTF-8 form of a code point.
inline Bytes utf8Of(char32_t c) {
  Bytes s;
  if (c < 0x80) {
    s += static_cast<char>(c);
  } else if (c < 0x800) {
    s += static_cast<char>(0xC0 | c >> 6);
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    s += static_cast<char>(0xE0 | c >> 12);
    s += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    s += static_cast<char>(0xF0 | c >> 18);
    s += static_cast<char>(0x80 | (c >> 12 & 0x3F));
    s += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  }
  return s;
}

constexpr char32_t kNoCodePoint = 0xFFFFFFFF;

// The code point of a text that is exactly one UTF-8 character; kNoCodePoint for any other text
// (overlong forms, surrogates and values past U+10FFFF are no character).
inline char32_t singleCodePoint(const Bytes& text) {
  if (text.empty()) return kNoCodePoint;
  unsigned char lead = text[0];
  size_t length = lead < 0x80 ? 1 : lead < 0xC0 ? 0 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  if (length == 0 || text.size() != length) return kNoCodePoint;
  static const unsigned char kLeadBits[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
  char32_t c = lead & kLeadBits[length];
  for (size_t k = 1; k < length; ++k) {
    if ((text[k] & 0xC0) != 0x80) return kNoCodePoint;
    c = c << 6 | (text[k] & 0x3F);
  }
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF) || utf8Of(c).size() != length) {
    return kNoCodePoint;
  }
  return c;
}

}  // namespace veldrix
