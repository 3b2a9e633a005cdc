// Bytes shown as hexadecimal pairs, for test failure messages.
#pragma once

#include "dos/dos_types.h"

namespace veldrix {

inline Bytes hex(const Bytes& bytes) {
  static const char digits[] = "0123456789ABCDEF";
  Bytes out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
    out += ' ';
  }
  return out;
}

}  // namespace veldrix
