// Code page 932 as a table of the few characters the tests of the character-set boundary need,
// each chosen for one decision of the carrying policy; the host's own code page is not asked.
#pragma once

#include <map>
#include <memory>

#include "dos/code_page.h"
#include "dos/outside_charset.h"

namespace veldrix {

inline const Bytes kA = "\xE3\x81\x82", kAInside = "\x82\xA0";      // あ
inline const Bytes kHyo = "\xE8\xA1\xA8", kHyoInside = "\x95\x5C";  // 表: second byte 0x5C
inline const Bytes kHalfA = "\xEF\xBD\xB1", kHalfAInside = "\xB1";  // ｱ: a single byte
inline const Bytes kYen = "\xC2\xA5";          // ¥: its form 0x5C comes back as "\"
inline const Bytes kWave = "\xE3\x80\x9C";     // 〜: its form comes back as ～
inline const Bytes kPrivate = "\xEE\x80\x80";  // U+E000: its form is in the user-defined area
inline const Bytes kEAcute = "\xC3\xA9";       // é: not in the code page at all
inline const Bytes kAccent = "\xCC\x81";       // a combining accent, which takes no column
inline const Bytes kLost = "\xF9\xFC";

class TableCodePage : public CodePage {
 public:
  Bytes fromUtf8(const Bytes& character) override { return find(kFrom, character); }
  Bytes toUtf8(const Bytes& unit) override { return find(kTo, unit); }
  int columns(char32_t codePoint) override {
    if (codePoint == 0x3042) return 2;  // あ
    if (codePoint == 0x301) return 0;
    return 1;
  }

 private:
  static Bytes find(const std::map<Bytes, Bytes>& table, const Bytes& key) {
    auto found = table.find(key);
    return found == table.end() ? "" : found->second;
  }
  const std::map<Bytes, Bytes> kFrom{{kA, kAInside}, {kHyo, kHyoInside},  {kHalfA, kHalfAInside},
                                     {kYen, "\x5C"}, {kWave, "\x81\x60"}, {kPrivate, "\xF0\x40"}};
  const std::map<Bytes, Bytes> kTo{{kAInside, kA},
                                   {kHyoInside, kHyo},
                                   {kHalfAInside, kHalfA},
                                   {"\x81\x60", "\xEF\xBD\x9E"},
                                   {"\xF0\x40", kPrivate}};
};

inline OutsideCharset tableCharset() {
  return OutsideCharset(std::make_unique<TableCodePage>());
}

}  // namespace veldrix
