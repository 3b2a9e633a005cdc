// Code page 932 for a build without iconv (the web page's converter): two tables written at build
// time by tools/write_code_page_table from the build machine's iconv, the same converter the
// native program asks (host/iconv_code_page.h). Every character and every unit is in them, so
// this code page answers exactly as iconv does, and the page carries, converts and decodes names
// and text as the native program does.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dos/code_page.h"
#include "dos/utf8.h"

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

class BuiltInCodePage : public CodePage {
 public:
  Bytes fromUtf8(const Bytes& character) override;
  Bytes toUtf8(const Bytes& unit) override;
  // Nothing of the page asks: it has no terminal to show text on (the memory host keeps the
  // program's output). One column for every character.
  int columns(char32_t) override { return 1; }
};

}  // namespace veldrix
