// Code page 932 as the C library's iconv converts it, with the columns of a character by wcwidth
// in the current locale.
#pragma once

#include <iconv.h>

#include <memory>
#include <string>

#include "dos/code_page.h"

namespace veldrix {

class IconvCodePage : public CodePage {
 public:
  // The code page when the C library can convert code page 932 both ways; null otherwise.
  static std::unique_ptr<IconvCodePage> open();
  ~IconvCodePage() override;
  IconvCodePage(const IconvCodePage&) = delete;
  IconvCodePage& operator=(const IconvCodePage&) = delete;

  Bytes fromUtf8(const Bytes& character) override;
  Bytes toUtf8(const Bytes& unit) override;
  int columns(char32_t codePoint) override;

 private:
  IconvCodePage(iconv_t toCodePage, iconv_t fromCodePage)
      : toCodePage_(toCodePage), fromCodePage_(fromCodePage) {}

  iconv_t toCodePage_;
  iconv_t fromCodePage_;
};

// The code page for a system whose character set is `codeset` (as nl_langinfo(CODESET) names
// it): the C library's code page 932 when `codeset` names UTF-8, in any spelling ("UTF-8",
// "utf8"); null, so that every byte passes unchanged, for any other character set and when the
// C library has no code page 932.
std::unique_ptr<CodePage> codePageForCodeset(const std::string& codeset);

}  // namespace veldrix
