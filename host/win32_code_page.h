// Code page 932 through the conversions of Windows (MultiByteToWideChar, WideCharToMultiByte),
// for the character-set boundary (OutsideCharset): one character of outside text (UTF-8) to its
// bytes in code page 932 and back. Never a best-fit mapping: a character that code page 932 lacks
// has no form there (é does not become "e", nor ¥ "\"), so that the boundary carries it instead.
#pragma once

#include "dos/code_page.h"

namespace veldrix {

class Win32CodePage : public CodePage {
 public:
  Bytes fromUtf8(const Bytes& character) override;
  Bytes toUtf8(const Bytes& unit) override;
  // The cells a Windows console gives the character: two for the wide characters of East Asian
  // scripts (and emoji), none for combining marks, one for any other.
  int columns(char32_t codePoint) override;
};

}  // namespace veldrix
