/*
 * Converts single characters between UTF-8 and code page 932, with UTF-16 as the step between, and
 * finds a character's width in fixed tables of ranges. Each conversion asks Windows for the length
 * first, then fills a buffer of that size; an empty result means there is no conversion. Nothing
 * is kept between calls.
 */
#include "host/win32_code_page.h"

#include <windows.h>

#include <iterator>
#include <optional>
#include <string>

#include "platform/wide_text.h"

namespace veldrix {

namespace {

constexpr UINT kShiftJis = 932;

// Both ends belong to the range.
struct Range {
  char32_t first;
  char32_t last;
};

// Characters that take two cells: the wide and full-width ones of East Asian scripts, and emoji.
constexpr Range kWide[] = {
    {0x1100, 0x115F},   {0x2E80, 0x303E},   {0x3041, 0x33FF},   {0x3400, 0x4DBF},
    {0x4E00, 0x9FFF},   {0xA000, 0xA4CF},   {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},
    {0xFE30, 0xFE4F},   {0xFF00, 0xFF60},   {0xFFE0, 0xFFE6},   {0x1F300, 0x1F64F},
    {0x1F900, 0x1F9FF}, {0x20000, 0x2FFFD}, {0x30000, 0x3FFFD},
};

// Characters that take none: combining marks and the zero-width ones.
constexpr Range kZeroWidth[] = {
    {0x0300, 0x036F}, {0x200B, 0x200F}, {0x20D0, 0x20FF}, {0xFE00, 0xFE0F}, {0xFE20, 0xFE2F},
};

bool within(const Range* begin, const Range* end, char32_t c) {
  for (const Range* r = begin; r != end; ++r) {
    if (c >= r->first && c <= r->last) return true;
  }
  return false;
}

}  // namespace

Bytes Win32CodePage::fromUtf8(const Bytes& character) {
  std::optional<std::u16string> wide = wideFromUtf8(character);
  if (!wide || wide->empty()) return "";
  // wchar_t has 16 bits on Windows, so the UTF-16 units are passed without a copy.
  const wchar_t* text = reinterpret_cast<const wchar_t*>(wide->data());
  const int length = static_cast<int>(wide->size());
  BOOL usedDefault = FALSE;
  int n = WideCharToMultiByte(kShiftJis, WC_NO_BEST_FIT_CHARS, text, length, nullptr, 0, nullptr,
                              &usedDefault);
  // A character without a code still gives a positive length, that of the default character put in
  // its place; only usedDefault tells.
  if (n <= 0 || usedDefault) return "";
  Bytes out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(kShiftJis, WC_NO_BEST_FIT_CHARS, text, length, out.data(), n, nullptr,
                      &usedDefault);
  return usedDefault ? "" : out;
}

Bytes Win32CodePage::toUtf8(const Bytes& unit) {
  if (unit.empty()) return "";
  const int length = static_cast<int>(unit.size());
  // The flag makes malformed bytes, such as a lead byte alone, fail with 0 instead of yielding a
  // substitute character.
  int n = MultiByteToWideChar(kShiftJis, MB_ERR_INVALID_CHARS, unit.data(), length, nullptr, 0);
  if (n <= 0) return "";
  std::u16string wide(static_cast<size_t>(n), u'\0');
  MultiByteToWideChar(kShiftJis, MB_ERR_INVALID_CHARS, unit.data(), length,
                      reinterpret_cast<wchar_t*>(wide.data()), n);
  return utf8FromWide(wide);
}

// U+3042 lies in 0x3041-0x33FF and gives 2; half-width U+FF71 lies in no range and gives 1.
int Win32CodePage::columns(char32_t codePoint) {
  if (codePoint < 0x20 || (codePoint >= 0x7F && codePoint < 0xA0)) return 0;
  if (within(std::begin(kZeroWidth), std::end(kZeroWidth), codePoint)) return 0;
  return within(std::begin(kWide), std::end(kWide), codePoint) ? 2 : 1;
}

}  // namespace veldrix
