// Shift-JIS (code page 932) text as a UTF-8 system shows it, converted by the C library, for the
// tests that hold a run in the C locale against the same run in a UTF-8 one.
#pragma once

#include <iconv.h>

#include <string>

namespace veldrix {

// The UTF-8 form of Shift-JIS text; "" when any of it does not convert.
inline std::string shiftJisToUtf8(const std::string& text) {
  iconv_t cd = iconv_open("UTF-8", "CP932");
  if (cd == reinterpret_cast<iconv_t>(-1)) return "";
  std::string out(text.size() * 3 + 1, '\0');
  char* in = const_cast<char*>(text.data());
  size_t inLeft = text.size();
  char* to = out.data();
  size_t outLeft = out.size();
  size_t done = iconv(cd, &in, &inLeft, &to, &outLeft);
  iconv_close(cd);
  if (done != 0 || inLeft != 0) return "";
  out.resize(out.size() - outLeft);
  return out;
}

}  // namespace veldrix
