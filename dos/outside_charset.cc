#include "dos/outside_charset.h"

#include <algorithm>

#include "dos/shift_jis.h"

namespace veldrix {

namespace {

// The user-defined area of code page 932: lead bytes 0xF0 to 0xF9, each with the 188 second
// bytes 0x40-0x7E and 0x80-0xFC. Codes are numbered from 0 (0xF040) to 1879 (0xF9FC).
constexpr int kTrailsPerLead = 188;
constexpr int kLostCode = OutsideCharset::kCarriedCodes;  // 0xF9FC
const char kReplacementCharacter[] = "\xEF\xBF\xBD";      // U+FFFD in UTF-8

bool isUserDefinedLead(unsigned char b) {
  return b >= 0xF0 && b <= 0xF9;
}

Bytes userDefinedCode(int number) {
  int trail = 0x40 + number % kTrailsPerLead;
  if (trail >= 0x7F) ++trail;
  return {static_cast<char>(0xF0 + number / kTrailsPerLead), static_cast<char>(trail)};
}

// The number of a user-defined code, or -1 for any other pair of bytes.
int userDefinedNumber(unsigned char lead, unsigned char trail) {
  if (!isUserDefinedLead(lead) || !isTrailByte(trail)) return -1;
  return (lead - 0xF0) * kTrailsPerLead + trail - (trail < 0x80 ? 0x40 : 0x41);
}

// How a byte string begins: with a whole UTF-8 character of `length` bytes, with the first
// bytes of one and nothing more, or with a byte that begins no character. Overlong forms,
// surrogates and values past U+10FFFF are not UTF-8.
struct Utf8Start {
  enum Kind { Whole, Unfinished, Invalid } kind;
  size_t length;
};

Utf8Start utf8Start(const Bytes& bytes, size_t at) {
  unsigned char lead = bytes[at];
  size_t length = lead < 0x80                      ? 1
                  : (lead >= 0xC2 && lead <= 0xDF) ? 2
                  : (lead >= 0xE0 && lead <= 0xEF) ? 3
                  : (lead >= 0xF0 && lead <= 0xF4) ? 4
                                                   : 0;
  if (length == 0) return {Utf8Start::Invalid, 0};
  size_t available = bytes.size() - at;
  for (size_t k = 1; k < length && k < available; ++k) {
    unsigned char b = bytes[at + k], low = 0x80, high = 0xBF;
    if (k == 1) {
      if (lead == 0xE0) low = 0xA0;   // overlong
      if (lead == 0xED) high = 0x9F;  // surrogates
      if (lead == 0xF0) low = 0x90;   // overlong
      if (lead == 0xF4) high = 0x8F;  // past U+10FFFF
    }
    if (b < low || b > high) return {Utf8Start::Invalid, 0};
  }
  return {available >= length ? Utf8Start::Whole : Utf8Start::Unfinished, length};
}

// The value of the whole UTF-8 character of `length` bytes at `at`.
char32_t codePoint(const Bytes& bytes, size_t at, size_t length) {
  static const unsigned char kLeadBits[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
  char32_t value = static_cast<unsigned char>(bytes[at]) & kLeadBits[length];
  for (size_t k = 1; k < length; ++k) value = value << 6 | (bytes[at + k] & 0x3F);
  return value;
}

// A code page 932 form that stands inside as a unit of its own: one byte that is not ASCII and
// no lead byte, or a lead byte and a second byte, outside the user-defined area.
bool isStandardUnit(const Bytes& form) {
  if (form.size() == 1) return static_cast<unsigned char>(form[0]) >= 0x80 && !isLeadByte(form[0]);
  return form.size() == 2 && isLeadByte(form[0]) && !isUserDefinedLead(form[0]) &&
         isTrailByte(form[1]);
}

}  // namespace

OutsideCharset::OutsideCharset(std::unique_ptr<CodePage> codePage)
    : codePage_(std::move(codePage)), converts_(codePage_ != nullptr) {}

Bytes OutsideCharset::toInside(const Bytes& outside) {
  return *convertIn(outside, Carry::Assign);
}

std::optional<Bytes> OutsideCharset::toInsideIfKnown(const Bytes& outside) {
  return convertIn(outside, Carry::KnownOnly);
}

Bytes OutsideCharset::toInsideForHeader(const Bytes& outside) {
  return *convertIn(outside, Carry::Question);
}

Bytes OutsideCharset::environmentEntryToInside(const Bytes& entry) {
  return entry.starts_with("TMP=") ? toInside(entry) : toInsideForHeader(entry);
}

std::optional<Bytes> OutsideCharset::convertIn(const Bytes& outside, Carry carry) {
  if (!converts_) return outside;
  Bytes inside;
  for (size_t i = 0; i < outside.size();) {
    if (static_cast<unsigned char>(outside[i]) < 0x80) {
      inside += outside[i++];
      continue;
    }
    // A byte that begins no whole character is a piece of its own; the bytes after it are
    // looked at afresh.
    Utf8Start start = utf8Start(outside, i);
    size_t length = start.kind == Utf8Start::Whole ? start.length : 1;
    std::optional<Bytes> piece = insidePiece(outside.substr(i, length), carry);
    if (!piece) return std::nullopt;
    inside += *piece;
    i += length;
  }
  return inside;
}

// The inside form of one piece of outside text: a whole UTF-8 character, or one byte that is
// not part of one.
std::optional<Bytes> OutsideCharset::insidePiece(const Bytes& piece, Carry carry) {
  if (static_cast<unsigned char>(piece[0]) < 0x80) return piece;
  if (piece.size() > 1) {
    const Bytes& form = directForm(piece);
    if (!form.empty()) return form;
  }
  if (carry == Carry::Question) return Bytes("?");
  auto found = carriedCode_.find(piece);
  if (found != carriedCode_.end()) return userDefinedCode(found->second);
  if (carry == Carry::KnownOnly) return std::nullopt;
  if (static_cast<int>(carried_.size()) >= kCarriedCodes) return userDefinedCode(kLostCode);
  int number = static_cast<int>(carried_.size());
  carriedCode_.emplace(piece, number);
  carried_.push_back(piece);
  return userDefinedCode(number);
}

// The code page 932 form of a character, when it has one that converts back to the same
// character and is not in the user-defined area; empty otherwise.
const Bytes& OutsideCharset::directForm(const Bytes& character) {
  auto [entry, fresh] = directForms_.try_emplace(character);
  if (fresh) {
    Bytes form = codePage_->fromUtf8(character);
    if (isStandardUnit(form) && codePage_->toUtf8(form) == character) {
      entry->second = form;
    }
  }
  return entry->second;
}

// The UTF-8 form of a unit of code page 932; empty when it has none.
const Bytes& OutsideCharset::decodedUnit(const Bytes& unit) {
  auto [entry, fresh] = decodedUnits_.try_emplace(unit);
  if (fresh) entry->second = codePage_->toUtf8(unit);
  return entry->second;
}

Bytes OutsideCharset::unitToOutside(const Bytes& unit, bool& lost) {
  unsigned char lead = unit[0];
  if (lead < 0x80) return unit;
  if (unit.size() == 2) {
    int number = userDefinedNumber(lead, static_cast<unsigned char>(unit[1]));
    if (number >= 0) {
      if (number < static_cast<int>(carried_.size())) return carried_[number];
      if (number == kLostCode) {
        lost = true;
        return kReplacementCharacter;
      }
      return unit;  // a user-defined code nothing was given: as it is
    }
  }
  const Bytes& decoded = decodedUnit(unit);
  return decoded.empty() ? unit : decoded;
}

Bytes OutsideCharset::convertOut(const Bytes& inside, bool& lost) {
  Bytes outside;
  for (size_t i = 0; i < inside.size();) {
    if (static_cast<unsigned char>(inside[i]) < 0x80) {
      outside += inside[i++];
      continue;
    }
    size_t length = unitLength(inside, i);
    outside += unitToOutside(inside.substr(i, length), lost);
    i += length;
  }
  return outside;
}

std::optional<Bytes> OutsideCharset::nameToOutside(const Bytes& inside) {
  if (!converts_) return inside;
  bool lost = false;
  Bytes outside = convertOut(inside, lost);
  if (lost) return std::nullopt;
  return outside;
}

Bytes OutsideCharset::textToOutside(const Bytes& inside) {
  if (!converts_) return inside;
  bool lost = false;
  return convertOut(inside, lost);
}

int OutsideCharset::terminalColumns(const Bytes& character) {
  int screen = screenColumns(character);
  if (!converts_ || character.empty() || static_cast<unsigned char>(character[0]) < 0x80) {
    return screen;
  }
  Bytes outside = textToOutside(character);
  int columns = 0;
  for (size_t i = 0; i < outside.size();) {
    Utf8Start start = utf8Start(outside, i);
    if (start.kind == Utf8Start::Whole) {
      columns += std::max(codePage_->columns(codePoint(outside, i, start.length)), 0);
      i += start.length;
    } else {
      ++columns;  // a terminal shows a byte that is no character as one U+FFFD
      ++i;
    }
  }
  return std::min(columns, screen);
}

Bytes ConsoleOutputConverter::convert(const Bytes& inside) {
  if (!charset_.converts()) return inside;
  Bytes text = waiting_ + inside;
  waiting_.clear();
  size_t i = 0;
  while (i < text.size() && !(isLeadByte(text[i]) && i + 1 == text.size())) {
    i += unitLength(text, i);
  }
  waiting_ = text.substr(i);
  text.resize(i);
  return charset_.textToOutside(text);
}

Bytes ConsoleOutputConverter::flush() {
  Bytes waiting;
  waiting.swap(waiting_);
  return charset_.textToOutside(waiting);
}

Bytes ConsoleInputConverter::convert(unsigned char outsideByte) {
  if (!charset_.converts()) return Bytes(1, static_cast<char>(outsideByte));
  partial_ += static_cast<char>(outsideByte);
  return drain(false);
}

Bytes ConsoleInputConverter::flush() {
  return drain(true);
}

// The inside bytes of the whole characters gathered, and at the end of everything, of the
// bytes of an unfinished one, each on its own: the same pieces as the whole text would give.
Bytes ConsoleInputConverter::drain(bool atEnd) {
  Bytes inside;
  while (!partial_.empty()) {
    Utf8Start start = utf8Start(partial_, 0);
    if (start.kind == Utf8Start::Unfinished && !atEnd) break;
    size_t length = start.kind == Utf8Start::Whole ? start.length : 1;
    inside += *charset_.insidePiece(partial_.substr(0, length), OutsideCharset::Carry::Assign);
    partial_.erase(0, length);
  }
  return inside;
}

}  // namespace veldrix
