// Code page 932 as the system around the program knows it. The carrying policy of the boundary
// (OutsideCharset) asks it about one character at a time; each platform answers with its own
// converter: the C library's iconv on POSIX systems (host/iconv_code_page.h), and on Windows the
// system's own conversion, told to put no look-alike in place of a character it lacks.
#pragma once

#include "dos/dos_types.h"

namespace veldrix {

class CodePage {
 public:
  virtual ~CodePage() = default;

  // The code page 932 bytes of one whole UTF-8 character; empty when the system has no form for
  // it, or would only put something in its place.
  virtual Bytes fromUtf8(const Bytes& character) = 0;
  // The UTF-8 form of one unit of code page 932 (a single byte, or a lead byte and its second
  // byte); empty when the system has none.
  virtual Bytes toUtf8(const Bytes& unit) = 0;
  // The columns a terminal of the system gives the character `codePoint`; 0 or less for one
  // that takes none.
  virtual int columns(char32_t codePoint) = 0;
};

}  // namespace veldrix
