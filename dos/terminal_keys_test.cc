// Keys from standard input: the decoding of a terminal's control bytes and escape sequences,
// and the gathering of a character's bytes, over bytes that arrive in bursts as a terminal sends
// them (each burst a key or a paste; between two bursts the terminal is silent).
#include "dos/terminal_keys.h"

#include <gtest/gtest.h>

#include <deque>

#include "tests/carried_codes.h"
#include "tests/table_code_page.h"
#include "tests/table_rows.h"

namespace veldrix {

// gtest shows a key as its kind and byte.
void PrintTo(const Key& key, std::ostream* os) {
  *os << "{" << key.kind << "," << static_cast<int>(key.byte) << "}";
}

namespace {

class Bursts : public KeyboardBytes {
 public:
  explicit Bursts(std::vector<Bytes> bursts) : bursts_(bursts.begin(), bursts.end()) {}
  int readByte() override {
    while (!bursts_.empty() && bursts_.front().empty()) bursts_.pop_front();
    if (bursts_.empty()) return -1;
    auto b = static_cast<unsigned char>(bursts_.front()[0]);
    bursts_.front().erase(0, 1);
    return b;
  }
  // Only the rest of the burst under way is waiting; the next comes later than any wait.
  bool byteWithin(int) override { return !bursts_.empty() && !bursts_.front().empty(); }

 private:
  std::deque<Bytes> bursts_;
};

// The keys that `bursts` give, up to the end of input.
std::vector<Key> keysOf(const std::vector<Bytes>& bursts, bool terminal, OutsideCharset& charset) {
  Bursts bytes(bursts);
  KeyReader reader(bytes, charset, terminal);
  std::vector<Key> keys;
  for (Key key = reader.readKey(); key.kind != Key::EndOfInput; key = reader.readKey()) {
    keys.push_back(key);
  }
  return keys;
}
std::vector<Key> terminalKeys(const std::vector<Bytes>& bursts) {
  OutsideCharset passing(nullptr);
  return keysOf(bursts, true, passing);
}

Key chars(unsigned char byte) {
  return {Key::Char, byte};
}
Key kind(Key::Kind k) {
  return {k, 0};
}

struct KeyCase {
  const char* label;
  std::vector<Bytes> bursts;
  std::vector<Key> keys;
};

TEST(TerminalKeys, ControlBytesAndSequencesBecomeKeys) {
  const KeyCase cases[] = {
      {"letters", {"aZ"}, {chars('a'), chars('Z')}},
      {"break", {"\x03"}, {kind(Key::Break)}},
      {"enter", {"\r", "\n"}, {kind(Key::Enter), kind(Key::Enter)}},
      {"backspace", {"\x7F\x08"}, {kind(Key::Backspace), kind(Key::Backspace)}},
      {"emacs_keys",
       {"\x01\x05\x02\x06\x04"},
       {kind(Key::Home), kind(Key::End), kind(Key::Left), kind(Key::Right), kind(Key::Delete)}},
      {"tab", {"\t"}, {chars('\t')}},
      {"other_control", {"\x07\x1A"}, {kind(Key::Ignored), kind(Key::Ignored)}},
      {"cursor_keys",
       {"\x1B[C", "\x1B[D", "\x1B[H", "\x1B[F", "\x1BOH", "\x1BOF"},
       {kind(Key::Right), kind(Key::Left), kind(Key::Home), kind(Key::End), kind(Key::Home),
        kind(Key::End)}},
      {"tilde_keys",
       {"\x1B[1~", "\x1B[7~", "\x1B[4~", "\x1B[8~", "\x1B[3~", "\x1B[5~"},
       {kind(Key::Home), kind(Key::Home), kind(Key::End), kind(Key::End), kind(Key::Delete),
        kind(Key::Ignored)}},
      // A modifier's parameter runs into the number; the final byte still names the key.
      {"modified_right", {"\x1B[1;5C"}, {kind(Key::Right)}},
      {"unknown_final", {"\x1B[Z"}, {kind(Key::Ignored)}},
      {"escape_alone", {"\x1B", "a"}, {kind(Key::Escape), chars('a')}},
      {"escape_then_key",
       {"\x1B"
        "a"},
       {kind(Key::Escape), chars('a')}},
      {"escape_at_end", {"\x1B"}, {kind(Key::Escape)}},
      {"shift_jis_bytes", {"\x82\xA0"}, {chars(0x82), chars(0xA0)}},
  };
  for (const KeyCase& c : cases) EXPECT_EQ(terminalKeys(c.bursts), c.keys) << c.label;
}

TEST(TerminalKeys, RedirectedInputIsEveryByteAsACharacter) {
  OutsideCharset passing(nullptr);
  EXPECT_EQ(keysOf({"a\x1B[C", "\x03\r"}, false, passing),
            (std::vector<Key>{chars('a'), chars(0x1B), chars('['), chars('C'), chars(0x03),
                              chars('\r')}));
}

// On a UTF-8 system a character's bytes are gathered into its inside bytes. A terminal sends
// them together, so bytes left unfinished when the terminal falls silent are keys of their
// own; a redirected input waits for the rest, however it arrives.
TEST(TerminalKeys, TheBytesOfACharacterAreGathered) {
  struct Case {
    const char* label;
    std::vector<Bytes> bursts;
    bool terminal;
    Bytes typed;
  };
  const Case cases[] = {
      {"whole_terminal", {kA + "x"}, true, kAInside + "x"},
      {"whole_redirected", {kA + "x"}, false, kAInside + "x"},
      {"split_redirected", {kA.substr(0, 2), kA.substr(2)}, false, kAInside},
      {"split_terminal",
       {kA.substr(0, 2), kA.substr(2)},
       true,
       carriedCode(0) + carriedCode(1) + carriedCode(2)},
      {"unfinished_at_end", {kA.substr(0, 1)}, false, carriedCode(0)},
      {"carried_character", {kEAcute + kEAcute}, true, carriedCode(0) + carriedCode(0)},
  };
  for (const Case& c : cases) {
    OutsideCharset charset = tableCharset();
    Bytes typed;
    for (const Key& key : keysOf(c.bursts, c.terminal, charset)) {
      EXPECT_EQ(key.kind, Key::Char) << c.label;
      typed += static_cast<char>(key.byte);
    }
    EXPECT_EQ(typed, c.typed) << c.label;
  }
}

TEST(TerminalKeys, ClearForgetsWhatWasNotTakenYet) {
  OutsideCharset charset = tableCharset();
  Bursts bytes({kA, kEAcute.substr(0, 1), "b"});
  KeyReader reader(bytes, charset, true);
  EXPECT_EQ(reader.readKey(), chars(0x82));
  reader.clear();  // the second byte of the character goes, and so does the unfinished one
  EXPECT_EQ(reader.readKey(), chars(static_cast<unsigned char>(carriedCode(0)[0])));
  reader.clear();
  EXPECT_EQ(reader.readKey(), chars('b'));
  EXPECT_EQ(reader.readKey(), kind(Key::EndOfInput));
}

}  // namespace
}  // namespace veldrix
