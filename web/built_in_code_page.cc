/*
 * Answers both conversions by binary search in the two generated tables. A character is looked up
 * by its code point and a unit by its key. Input of the wrong shape and input with no entry both
 * give empty bytes.
 */
#include "web/built_in_code_page.h"

#include <algorithm>

namespace veldrix {

namespace {

// The entry of `key` in a table sorted by key, or nullptr.
const CodePageEntry* find(const CodePageEntry* table, size_t size, uint32_t key) {
  const CodePageEntry* end = table + size;
  const CodePageEntry* at = std::lower_bound(
      table, end, key, [](const CodePageEntry& e, uint32_t k) { return e.key < k; });
  return at != end && at->key == key ? at : nullptr;
}

}  // namespace

Bytes BuiltInCodePage::fromUtf8(const Bytes& character) {
  char32_t c = singleCodePoint(character);
  if (c == kNoCodePoint) return "";
  const CodePageEntry* entry = find(kCodePageFromUtf8, kCodePageFromUtf8Size, c);
  if (!entry) return "";
  Bytes form;
  // The count in the high half ends the loop, not the value, so a zero byte is kept: 0x282A0 gives
  // 0x82 then 0xA0, and 0x10000 gives one zero byte.
  for (uint32_t k = entry->value >> 16; k > 0; --k) {
    form += static_cast<char>(entry->value >> (8 * (k - 1)) & 0xFF);
  }
  return form;
}

Bytes BuiltInCodePage::toUtf8(const Bytes& unit) {
  if (unit.empty() || unit.size() > 2) return "";
  const CodePageEntry* entry = find(kCodePageToUtf8, kCodePageToUtf8Size, codePageKey(unit));
  return entry ? utf8Of(entry->value) : "";
}

}  // namespace veldrix
