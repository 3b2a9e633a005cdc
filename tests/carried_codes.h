// The user-defined codes of code page 932 in the order the character-set boundary hands them
// out to carried characters: 0xF040 first, the 188 second bytes of each lead byte in turn.
#pragma once

#include <string>

namespace veldrix {

inline std::string carriedCode(int n) {
  int trail = 0x40 + n % 188;
  if (trail >= 0x7F) ++trail;  // 0x7F is no second byte
  return {static_cast<char>(0xF0 + n / 188), static_cast<char>(trail)};
}

}  // namespace veldrix
