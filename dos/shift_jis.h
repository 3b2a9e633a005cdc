// Shift-JIS text as the program holds it (code page 932 as the PC-98 used it). Text is a row of
// units: a double-byte character, which is a lead byte and the byte after it whatever that byte
// is, or a single byte. A lead byte with nothing after it is a unit of one byte. Every part of
// the program that walks text walks it by these rules, so that the second byte of a double-byte
// character is never taken for a separator, a letter or a blank.
#pragma once

#include <cstddef>
#include <vector>

#include "dos/dos_types.h"

namespace veldrix {

// The first byte of a double-byte character.
inline bool isLeadByte(unsigned char b) {
  return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

// A byte that can stand second in a double-byte character of code page 932. The unit rule does
// not ask (any byte after a lead byte belongs to it); only the conversion of a unit does.
inline bool isTrailByte(unsigned char b) {
  return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC);
}

// The length of the unit at byte `i` of a text of `length` bytes: 2 when byte `i` is a lead
// byte and a byte follows it, else 1.
inline size_t unitLength(const char* text, size_t length, size_t i) {
  return isLeadByte(static_cast<unsigned char>(text[i])) && i + 1 < length ? 2 : 1;
}
inline size_t unitLength(const Bytes& text, size_t i) {
  return unitLength(text.data(), text.size(), i);
}

// The units of `text`, in order.
std::vector<Bytes> splitUnits(const Bytes& text);

// The columns of the PC-98 screen that `character` takes (one unit of the program's text): two
// for a double-byte character, none for a control byte, one for any other byte.
inline int screenColumns(const Bytes& character) {
  if (character.size() >= 2) return 2;
  return !character.empty() && static_cast<unsigned char>(character[0]) >= 0x20 ? 1 : 0;
}

}  // namespace veldrix
