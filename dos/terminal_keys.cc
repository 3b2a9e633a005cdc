#include "dos/terminal_keys.h"

namespace veldrix {

Key KeyReader::readKey() {
  if (terminal_) return readTerminalKey();
  int b = readInsideByte();
  if (b < 0) return {Key::EndOfInput, 0};
  return {Key::Char, static_cast<unsigned char>(b)};
}

void KeyReader::clear() {
  keys_.clear();
  keysNext_ = 0;
  input_.clear();
}

// The next byte of input as the program reads it: inside bytes, converted from the outside
// bytes as each character is complete. -1 at the end of input.
int KeyReader::readInsideByte() {
  while (keysNext_ >= keys_.size()) {
    keys_.clear();
    keysNext_ = 0;
    // A terminal sends the bytes of a character together: bytes still waiting for the rest of
    // a character when nothing more comes are keys of their own.
    if (terminal_ && input_.holdsPartialCharacter() && !inputWaiting(kSameKeyMilliseconds)) {
      keys_ = input_.flush();
      continue;
    }
    int b = bytes_.readByte();
    if (b < 0) {
      keys_ = input_.flush();
      if (keys_.empty()) return -1;
      continue;
    }
    keys_ = input_.convert(static_cast<unsigned char>(b));
  }
  return static_cast<unsigned char>(keys_[keysNext_++]);
}

bool KeyReader::inputWaiting(int milliseconds) {
  return keysNext_ < keys_.size() || bytes_.byteWithin(milliseconds);
}

// Keys of a terminal: control bytes and the escape sequences of the cursor keys.
Key KeyReader::readTerminalKey() {
  int b = readInsideByte();
  if (b < 0) return {Key::EndOfInput, 0};
  switch (b) {
    case 0x03: return {Key::Break, 0};
    case '\r':
    case '\n': return {Key::Enter, 0};
    case 0x7F:
    case 0x08: return {Key::Backspace, 0};
    case 0x01: return {Key::Home, 0};
    case 0x05: return {Key::End, 0};
    case 0x02: return {Key::Left, 0};
    case 0x06: return {Key::Right, 0};
    case 0x04: return {Key::Delete, 0};
    case '\t': return {Key::Char, '\t'};
    case 0x1B: break;
    default:
      if (b < 0x20) return {Key::Ignored, 0};
      return {Key::Char, static_cast<unsigned char>(b)};
  }
  // Esc alone, or the start of a sequence such as ESC [ C or ESC [ 3 ~.
  if (!inputWaiting(kSameKeyMilliseconds)) return {Key::Escape, 0};
  int introducer = readInsideByte();
  if (introducer != '[' && introducer != 'O') {
    if (introducer >= 0) --keysNext_;  // not a sequence: the byte is a key of its own
    return {Key::Escape, 0};
  }
  int parameter = 0;
  int final = readInsideByte();
  while (final >= 0 && ((final >= '0' && final <= '9') || final == ';')) {
    if (final != ';') parameter = parameter * 10 + (final - '0');
    final = readInsideByte();
  }
  switch (final) {
    case 'C': return {Key::Right, 0};
    case 'D': return {Key::Left, 0};
    case 'H': return {Key::Home, 0};
    case 'F': return {Key::End, 0};
    case '~':
      if (parameter == 1 || parameter == 7) return {Key::Home, 0};
      if (parameter == 4 || parameter == 8) return {Key::End, 0};
      if (parameter == 3) return {Key::Delete, 0};
      return {Key::Ignored, 0};
    default: return {Key::Ignored, 0};
  }
}

}  // namespace veldrix
