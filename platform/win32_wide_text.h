// The text of Windows' wide-character calls (wchar_t, UTF-16) and UTF-8, through the lossless
// conversion of wide_text.h: a name holding a lone surrogate reaches the system as it was given.
// Header-only.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

#include "platform/wide_text.h"

namespace veldrix {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows' wide characters are UTF-16 units");

inline const wchar_t* wideChars(const std::u16string& text) {
  return reinterpret_cast<const wchar_t*>(text.c_str());
}

inline std::string utf8FromWideChars(std::wstring_view wide) {
  return utf8FromWide(
      std::u16string_view(reinterpret_cast<const char16_t*>(wide.data()), wide.size()));
}

// Nothing when `utf8` holds bytes that stand for no UTF-16 text (wideFromUtf8).
inline std::optional<std::wstring> wideCharsFromUtf8(std::string_view utf8) {
  std::optional<std::u16string> wide = wideFromUtf8(utf8);
  if (!wide) return std::nullopt;
  return std::wstring(reinterpret_cast<const wchar_t*>(wide->data()), wide->size());
}

// Text to be shown, never to name anything: bytes that are no UTF-8 show as U+FFFD, as the
// system's own conversion replaces them.
inline std::u16string displayedWideFromUtf8(std::string_view utf8) {
  if (std::optional<std::u16string> wide = wideFromUtf8(utf8)) return *wide;
  int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::u16string wide(static_cast<size_t>(n), u'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()),
                      reinterpret_cast<wchar_t*>(wide.data()), n);
  return wide;
}

}  // namespace veldrix
