#include "host/iconv_code_page.h"

#include <wchar.h>

namespace veldrix {

namespace {

const iconv_t kNoConversion = reinterpret_cast<iconv_t>(-1);

// All of `text` through the conversion `cd`; empty when any of it does not convert exactly.
// Used for one character at a time, which is at most 4 bytes in either character set.
Bytes convertWhole(iconv_t cd, const Bytes& text) {
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char buffer[16];
  char* in = const_cast<char*>(text.data());
  size_t inLeft = text.size();
  char* out = buffer;
  size_t outLeft = sizeof buffer;
  // A count above 0 means the C library put something in place of a character it lacks.
  if (iconv(cd, &in, &inLeft, &out, &outLeft) != 0 || inLeft != 0) return "";
  if (iconv(cd, nullptr, nullptr, &out, &outLeft) != 0) return "";
  return Bytes(buffer, static_cast<size_t>(out - buffer));
}

bool namesUtf8(const std::string& codeset) {
  std::string name;  // letters and digits only, in lower case: "UTF-8", "utf8" and "UTF_8" alike
  for (char c : codeset) {
    if (c >= 'A' && c <= 'Z') name += static_cast<char>(c - 'A' + 'a');
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) name += c;
  }
  return name == "utf8";
}

}  // namespace

std::unique_ptr<IconvCodePage> IconvCodePage::open() {
  iconv_t to = iconv_open("CP932", "UTF-8");
  iconv_t from = iconv_open("UTF-8", "CP932");
  if (to != kNoConversion && from != kNoConversion) {
    return std::unique_ptr<IconvCodePage>(new IconvCodePage(to, from));
  }
  if (to != kNoConversion) iconv_close(to);
  if (from != kNoConversion) iconv_close(from);
  return nullptr;
}

IconvCodePage::~IconvCodePage() {
  iconv_close(toCodePage_);
  iconv_close(fromCodePage_);
}

Bytes IconvCodePage::fromUtf8(const Bytes& character) {
  return convertWhole(toCodePage_, character);
}

Bytes IconvCodePage::toUtf8(const Bytes& unit) {
  return convertWhole(fromCodePage_, unit);
}

int IconvCodePage::columns(char32_t codePoint) {
  return wcwidth(static_cast<wchar_t>(codePoint));
}

std::unique_ptr<CodePage> codePageForCodeset(const std::string& codeset) {
  // Without the C library's code page 932 nothing can be converted faithfully: bytes pass.
  if (!namesUtf8(codeset)) return nullptr;
  return IconvCodePage::open();
}

}  // namespace veldrix
