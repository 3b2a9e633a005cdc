// Code page 932 for a build without iconv (the web page's converter): two tables written at build
// time by tools/write_code_page_table from the build machine's iconv, the same converter the
// native program asks (host/iconv_code_page.h). Every character and every unit is in them, so
// this code page answers exactly as iconv does, and the page carries, converts and decodes names
// and text as the native program does.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dos/code_page.h"

namespace veldrix {

// One answer of the code page: a character's code point and its bytes, or a unit and the code
// point it stands for. Bytes are kept as a key: their count above their value, byte by byte
// ("\x82\xA0" is 0x282A0).
struct CodePageEntry {
  uint32_t key;
  uint32_t value;
};

// Written at build time, sorted by key: characters by code point, and units.
extern const CodePageEntry kCodePageFromUtf8[];
extern const size_t kCodePageFromUtf8Size;
extern const CodePageEntry kCodePageToUtf8[];
extern const size_t kCodePageToUtf8Size;

// The key of one or two bytes.
inline uint32_t codePageKey(const Bytes& bytes) {
  uint32_t key = 0;
  for (unsigned char b : bytes) key = key << 8 | b;
  return static_cast<uint32_t>(bytes.size()) << 16 | key;
}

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

class BuiltInCodePage : public CodePage {
 public:
  Bytes fromUtf8(const Bytes& character) override;
  Bytes toUtf8(const Bytes& unit) override;
  // Nothing of the page asks: it has no terminal to show text on (the memory host keeps the
  // program's output). One column for every character.
  int columns(char32_t) override { return 1; }
};

}  // namespace veldrix
