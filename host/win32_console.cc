#include "host/win32_console.h"

#include <windows.h>

#include <algorithm>
#include <string>

#include "platform/win32_wide_text.h"

namespace veldrix {

namespace {

// The modes found at the start, restored on every way out; shared with the handler of console
// events (Ctrl+Break, closing the window), which Windows runs on a thread of its own.
HANDLE consoleInput = INVALID_HANDLE_VALUE;
HANDLE consoleOutput = INVALID_HANDLE_VALUE;
DWORD foundInputMode = 0;
DWORD foundOutputMode = 0;
volatile LONG inputModeChanged = 0;
volatile LONG outputModeChanged = 0;

void restoreConsoleModes() {
  if (InterlockedExchange(&inputModeChanged, 0)) SetConsoleMode(consoleInput, foundInputMode);
  if (InterlockedExchange(&outputModeChanged, 0)) SetConsoleMode(consoleOutput, foundOutputMode);
}

// Ctrl+C while processed input is off is a key on Windows; a console that raises it as an event
// all the same (wine's, in a terminal) gets it back as that key. Any other event ends the process
// after this (the default handler runs next, or Windows ends it at once).
BOOL WINAPI restoreOnConsoleEvent(DWORD event) {
  if (event == CTRL_C_EVENT && inputModeChanged) {
    INPUT_RECORD key{};
    key.EventType = KEY_EVENT;
    key.Event.KeyEvent.bKeyDown = TRUE;
    key.Event.KeyEvent.wRepeatCount = 1;
    key.Event.KeyEvent.wVirtualKeyCode = 'C';
    key.Event.KeyEvent.uChar.UnicodeChar = 0x03;
    key.Event.KeyEvent.dwControlKeyState = LEFT_CTRL_PRESSED;
    DWORD written = 0;
    if (WriteConsoleInputW(consoleInput, &key, 1, &written) && written == 1) return TRUE;
  }
  restoreConsoleModes();
  return FALSE;
}

bool isConsole(HANDLE handle) {
  DWORD mode;
  return handle != INVALID_HANDLE_VALUE && handle != nullptr && GetConsoleMode(handle, &mode);
}

}  // namespace

Win32Console::Win32Console(OutsideCharset& charset) : charset_(charset) {
  consoleInput = GetStdHandle(STD_INPUT_HANDLE);
  consoleOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  stdinIsConsole_ = isConsole(consoleInput);
  stdoutIsConsole_ = isConsole(consoleOutput);
  // Without any console (a program started detached) the system's OEM code page stands for it.
  UINT codePage = GetConsoleOutputCP();
  redirectedShiftJis_ = (codePage != 0 ? codePage : GetOEMCP()) == 932;
  SetConsoleCtrlHandler(restoreOnConsoleEvent, TRUE);
  if (stdinIsConsole_ && GetConsoleMode(consoleInput, &foundInputMode)) {
    DWORD keys = foundInputMode & ~(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT | ENABLE_PROCESSED_INPUT);
    if (SetConsoleMode(consoleInput, keys)) inputModeChanged = 1;
  }
  if (stdoutIsConsole_ && GetConsoleMode(consoleOutput, &foundOutputMode)) {
    // Carriage return and line feed move the cursor (writeConsole does the escape sequences).
    if (!(foundOutputMode & ENABLE_PROCESSED_OUTPUT) &&
        SetConsoleMode(consoleOutput, foundOutputMode | ENABLE_PROCESSED_OUTPUT)) {
      outputModeChanged = 1;
    }
  }
}

void Win32Console::restoreModes() {
  restoreConsoleModes();
}

void Win32Console::write(const Bytes& bytes) {
  if (!stdoutIsConsole_ && redirectedShiftJis_) {
    writeOutside(bytes);
  } else {
    writeOutside(output_.convert(bytes));
  }
}

void Win32Console::flush() {
  if (!redirectedShiftJis_ || stdoutIsConsole_) writeOutside(output_.flush());
}

// Standard error takes the text as standard output would: UTF-16 on a console, else the
// outside bytes (or the inside ones, where redirected output is Shift-JIS).
void Win32Console::writeErrorLine(const Bytes& line) {
  HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
  if (error == nullptr || error == INVALID_HANDLE_VALUE) return;
  const bool console = isConsole(error);
  Bytes text = line;
  if (console || !redirectedShiftJis_) {
    ConsoleOutputConverter converter(charset_);
    text = converter.convert(line) + converter.flush();
  }
  text += "\r\n";
  if (console) {
    const std::u16string wide = displayedWideFromUtf8(text);
    DWORD written = 0;
    WriteConsoleW(error, wideChars(wide), static_cast<DWORD>(wide.size()), &written, nullptr);
    return;
  }
  size_t done = 0;
  while (done < text.size()) {
    DWORD written = 0;
    if (!WriteFile(error, text.data() + done, static_cast<DWORD>(text.size() - done), &written,
                   nullptr) ||
        written == 0) {
      return;  // nowhere to tell it: the exit status still does
    }
    done += written;
  }
}

// Writes outside text: UTF-16 to a console, bytes unchanged to anything else.
void Win32Console::writeOutside(const Bytes& outside) {
  if (outside.empty()) return;
  if (stdoutIsConsole_) {
    writeConsole(displayedWideFromUtf8(outside));
    return;
  }
  size_t done = 0;
  while (done < outside.size()) {
    DWORD written = 0;
    if (!WriteFile(consoleOutput, outside.data() + done, static_cast<DWORD>(outside.size() - done),
                   &written, nullptr) ||
        written == 0) {
      return;
    }
    done += written;
  }
}

// Text for the console, with the few escape sequences the line editor writes (cursor up,
// down, right and left by n, and clearing to the end of the screen or line) carried out by the
// console calls, which every Windows console has.
void Win32Console::writeConsole(const std::u16string& text) {
  size_t plain = 0;  // the start of text not written yet
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != 0x1B || i + 1 >= text.size() || text[i + 1] != u'[') continue;
    size_t end = i + 2;
    int count = 0;
    while (end < text.size() && text[end] >= u'0' && text[end] <= u'9') {
      count = count * 10 + (text[end] - u'0');
      ++end;
    }
    if (end >= text.size()) break;  // not a whole sequence: written as text
    writeConsoleChars(text.substr(plain, i - plain));
    moveConsoleCursor(static_cast<char>(text[end]), count);
    plain = end + 1;
    i = end;
  }
  writeConsoleChars(text.substr(plain));
}

void Win32Console::writeConsoleChars(const std::u16string& text) {
  size_t done = 0;
  while (done < text.size()) {
    DWORD written = 0;
    if (!WriteConsoleW(consoleOutput, wideChars(text) + done,
                       static_cast<DWORD>(text.size() - done), &written, nullptr) ||
        written == 0) {
      return;  // nowhere to write to; the run goes on
    }
    done += written;
  }
}

void Win32Console::moveConsoleCursor(char final, int count) {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!GetConsoleScreenBufferInfo(consoleOutput, &info)) return;
  COORD at = info.dwCursorPosition;
  const int n = count > 0 ? count : 1;
  const SHORT width = info.dwSize.X;
  switch (final) {
    case 'A': at.Y = static_cast<SHORT>(std::max(0, at.Y - n)); break;
    case 'B': at.Y = static_cast<SHORT>(std::min<int>(info.dwSize.Y - 1, at.Y + n)); break;
    case 'C': at.X = static_cast<SHORT>(std::min<int>(width - 1, at.X + n)); break;
    case 'D': at.X = static_cast<SHORT>(std::max(0, at.X - n)); break;
    case 'J':
    case 'K': {
      // From the cursor to the end of the window (J) or of the line (K).
      DWORD cells = static_cast<DWORD>(width - at.X);
      if (final == 'J' && info.srWindow.Bottom > at.Y) {
        cells += static_cast<DWORD>(width) * static_cast<DWORD>(info.srWindow.Bottom - at.Y);
      }
      DWORD done = 0;
      FillConsoleOutputCharacterW(consoleOutput, L' ', cells, at, &done);
      FillConsoleOutputAttribute(consoleOutput, info.wAttributes, cells, at, &done);
      return;
    }
    default: return;
  }
  SetConsoleCursorPosition(consoleOutput, at);
}

Key Win32Console::readKey() {
  // All that was written is shown while a key is awaited.
  flush();
  if (keysNext_ < keys_.size()) return {Key::Char, static_cast<unsigned char>(keys_[keysNext_++])};
  if (stdinIsConsole_) return readConsoleKey();
  // Redirected: each byte a key, Shift-JIS as it is, or UTF-8 converted character by character.
  if (redirectedShiftJis_) {
    int b = redirected_.readByte();
    if (b < 0) return {Key::EndOfInput, 0};
    return {Key::Char, static_cast<unsigned char>(b)};
  }
  return redirectedKeys_.readKey();
}

// Keys of the console, as ReadConsoleInputW gives them: the keys the line editor uses by their
// virtual-key codes, characters (typed, or composed by an input method) by their UTF-16 units.
Key Win32Console::readConsoleKey() {
  for (;;) {
    INPUT_RECORD record;
    DWORD n = 0;
    if (!ReadConsoleInputW(consoleInput, &record, 1, &n) || n == 0) return {Key::EndOfInput, 0};
    if (record.EventType != KEY_EVENT) continue;
    const KEY_EVENT_RECORD& key = record.Event.KeyEvent;
    const char16_t unit = static_cast<char16_t>(key.uChar.UnicodeChar);
    // A character entered with Alt and the number pad arrives as Alt is let go.
    const bool composedWithAlt = !key.bKeyDown && key.wVirtualKeyCode == VK_MENU && unit != 0;
    if (!key.bKeyDown && !composedWithAlt) continue;
    switch (key.wVirtualKeyCode) {
      case VK_LEFT: return {Key::Left, 0};
      case VK_RIGHT: return {Key::Right, 0};
      case VK_HOME: return {Key::Home, 0};
      case VK_END: return {Key::End, 0};
      case VK_BACK: return {Key::Backspace, 0};
      case VK_DELETE: return {Key::Delete, 0};
      case VK_ESCAPE: return {Key::Escape, 0};
      case VK_RETURN: return {Key::Enter, 0};
      case VK_SHIFT:
      case VK_CONTROL:
      case VK_CAPITAL:
      case VK_NUMLOCK:
      case VK_SCROLL:
      case VK_LWIN:
      case VK_RWIN: continue;  // no key on their own
      default: break;
    }
    if (unit == 0x03) return {Key::Break, 0};
    if (unit == 0) {
      if (key.wVirtualKeyCode == VK_MENU || key.wVirtualKeyCode == VK_PROCESSKEY) continue;
      return {Key::Ignored, 0};
    }
    if (unit < 0x20 && unit != '\t') return {Key::Ignored, 0};
    if (unit >= 0xD800 && unit <= 0xDBFF) {
      highSurrogate_ = unit;
      continue;
    }
    std::u16string character;
    if (unit >= 0xDC00 && unit <= 0xDFFF && highSurrogate_ != 0) character += highSurrogate_;
    character += unit;
    highSurrogate_ = 0;
    const Bytes inside = charset_.toInside(utf8FromWide(character));
    keys_.clear();
    for (WORD i = 0; i < (key.wRepeatCount > 0 ? key.wRepeatCount : 1); ++i) keys_ += inside;
    keysNext_ = 1;
    return {Key::Char, static_cast<unsigned char>(keys_[0])};
  }
}

int Win32Console::RedirectedInput::readByte() {
  if (next_ < length_) return buffer_[next_++];
  if (ended_) return -1;
  DWORD n = 0;
  if (!ReadFile(consoleInput, buffer_, sizeof buffer_, &n, nullptr) || n == 0) {
    ended_ = true;  // the end, a closed pipe, or nothing to read from
    return -1;
  }
  length_ = n;
  next_ = 1;
  return buffer_[0];
}

void Win32Console::flushKeys() {
  if (!stdinIsConsole_) return;
  FlushConsoleInputBuffer(consoleInput);
  keys_.clear();
  keysNext_ = 0;
  highSurrogate_ = 0;
}

}  // namespace veldrix
