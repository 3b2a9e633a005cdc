// The character set of the system around the program, and the conversion at every boundary
// between that system and the program.
//
// Inside, the program works in Shift-JIS: code page 932 as the PC-98 used it, where a byte in
// 0x81-0x9F or 0xE0-0xFC starts a double-byte character. When the locale's character set is
// UTF-8 the host converts everything that crosses between the two: arguments, environment
// values, names, console output and keys. In any other locale (C, POSIX, a Shift-JIS locale)
// every byte passes as it is. What code page 932 holds the system's own converter says (a
// CodePage); what is done with the characters it lacks is decided here, the same on every host.
//
// From UTF-8 to Shift-JIS:
// - ASCII stays ASCII.
// - A character that code page 932 has becomes its one or two bytes there, provided those
//   bytes convert back into the same character. The CodePage decides both ways.
// - Everything else is carried inside as one of code page 932's user-defined double-byte
//   characters (lead bytes 0xF0 to 0xF9): a character code page 932 lacks (ß, é, emoji), one
//   whose code page 932 form stands for another character (¥ would come back as "\", 〜 as ～),
//   a private-use character that code page 932 itself keeps in its user-defined area, and each
//   byte that is not part of valid UTF-8, on its own. The codes are handed out for the run in
//   the order the characters first appear, and turn back into exactly the same bytes on the
//   way out. So, while codes last, every outside byte string survives the trip in and out
//   unchanged, and no outside byte ever becomes the second byte of a double-byte character it
//   was not part of.
// - Of the 1880 user-defined codes the first 1879 are handed out. The last, 0xF9FC, stands for
//   every character that comes after they are all taken: a lost character. A name holding it
//   names no file (nameToOutside refuses it), and the console shows it as U+FFFD.
//
// Not safe for use from more than one thread.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "dos/code_page.h"
#include "dos/dos_types.h"

namespace veldrix {

class OutsideCharset {
 public:
  // Converts between UTF-8 outside and code page 932 inside by `codePage`; without one (a
  // system whose character set is not UTF-8) every byte passes unchanged.
  explicit OutsideCharset(std::unique_ptr<CodePage> codePage);
  OutsideCharset(const OutsideCharset&) = delete;
  OutsideCharset& operator=(const OutsideCharset&) = delete;

  bool converts() const { return converts_; }

  // --- Outside to inside ---
  // Names, arguments, the value of TMP, typed text: hands out user-defined codes as needed.
  Bytes toInside(const Bytes& outside);
  // A directory entry, to be matched against names the program holds: no new codes are handed
  // out. Nothing when the entry needs a code nobody has, since then no name the program holds
  // can be the entry.
  std::optional<Bytes> toInsideIfKnown(const Bytes& outside);
  // The value of USER, for the header of the MAG file that PC-98 software reads: what would be
  // carried in a user-defined code becomes "?" instead (one per character or invalid byte).
  Bytes toInsideForHeader(const Bytes& outside);
  // An entry of the environment block ("NAME=value"). Of the environment the program reads TMP,
  // a name, and USER, text for the MAG header that PC-98 software reads: TMP is converted as a
  // name, every other entry as header text, so that entries nobody reads use up no codes.
  Bytes environmentEntryToInside(const Bytes& entry);

  // --- Inside to outside ---
  // A name for the system; nothing when it holds a lost character. Bytes that do not convert
  // pass as they are.
  std::optional<Bytes> nameToOutside(const Bytes& inside);
  // Console text; a lost character becomes U+FFFD, bytes that do not convert pass as they are.
  Bytes textToOutside(const Bytes& inside);

  // The columns a UTF-8 terminal gives `character` (one character of inside text: a single byte,
  // or the two bytes of a double-byte character), as the code page tells them; never more than
  // screenColumns gives it. Without conversion the same as screenColumns.
  int terminalColumns(const Bytes& character);

  // How many user-defined codes have been handed out so far: a directory entry that
  // toInsideIfKnown gave nothing for may be known once this has grown.
  int codesHandedOut() const { return static_cast<int>(carried_.size()); }

  static constexpr int kCarriedCodes = 1879;

 private:
  enum class Carry { Assign, KnownOnly, Question };

  std::optional<Bytes> convertIn(const Bytes& outside, Carry carry);
  std::optional<Bytes> insidePiece(const Bytes& piece, Carry carry);
  const Bytes& directForm(const Bytes& character);
  const Bytes& decodedUnit(const Bytes& unit);
  Bytes convertOut(const Bytes& inside, bool& lost);
  Bytes unitToOutside(const Bytes& unit, bool& lost);

  friend class ConsoleInputConverter;

  std::unique_ptr<CodePage> codePage_;
  bool converts_ = false;
  std::map<Bytes, int> carriedCode_;  // outside bytes of a carried character or invalid byte
  std::vector<Bytes> carried_;        // the same, by code number
  std::unordered_map<Bytes, Bytes> directForms_;  // the code page's answers, empty for "none"
  std::unordered_map<Bytes, Bytes> decodedUnits_;
};

// Console output written in pieces: a lead byte that ends a piece waits for the next piece.
class ConsoleOutputConverter {
 public:
  explicit ConsoleOutputConverter(OutsideCharset& charset) : charset_(charset) {}
  // The outside bytes for what the pieces so far complete.
  Bytes convert(const Bytes& inside);
  // The waiting lead byte, on its own (before the process ends, or input is awaited).
  Bytes flush();

 private:
  OutsideCharset& charset_;
  Bytes waiting_;
};

// Console input arriving byte by byte: a character's bytes are gathered until it is complete,
// then its inside bytes are delivered (one key each).
class ConsoleInputConverter {
 public:
  explicit ConsoleInputConverter(OutsideCharset& charset) : charset_(charset) {}
  // The inside bytes that this outside byte completes; none while a character is unfinished.
  Bytes convert(unsigned char outsideByte);
  bool holdsPartialCharacter() const { return !partial_.empty(); }
  // Ends an unfinished character: each of its bytes becomes a unit of its own (at the end of
  // input, or when a terminal sends nothing more).
  Bytes flush();
  // Forgets an unfinished character (keys thrown away before a prompt).
  void clear() { partial_.clear(); }

 private:
  Bytes drain(bool atEnd);

  OutsideCharset& charset_;
  Bytes partial_;
};

}  // namespace veldrix
