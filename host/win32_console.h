// The console of the Win32 host: standard input and output, a console or redirected.
//
// When standard input is a console, its line input, echo and processed input are off for the
// whole run (keys typed during a conversion wait for the next prompt), and keys come one by one
// from ReadConsoleInputW; output to a console goes through WriteConsoleW, and the cursor
// movements of the line editor through the console calls (no console needs to know escape
// sequences). The modes found at the start come back on every way out: the end of the run, a
// failure, Ctrl+Break, closing the window.
//
// A redirected standard input or output holds Shift-JIS, unchanged, when the console's code
// page is 932, and UTF-8 otherwise; redirected UTF-8 input becomes keys as on a POSIX system
// (KeyReader).
#pragma once

#include <cstddef>

#include "dos/dos_types.h"
#include "dos/outside_charset.h"
#include "dos/terminal_keys.h"

namespace veldrix {

class Win32Console {
 public:
  // Finds the standard handles, sets the console's modes for the run and the handler of
  // console events that restores them.
  explicit Win32Console(OutsideCharset& charset);
  Win32Console(const Win32Console&) = delete;
  Win32Console& operator=(const Win32Console&) = delete;

  bool stdinIsConsole() const { return stdinIsConsole_; }
  bool stdoutIsConsole() const { return stdoutIsConsole_; }
  // Inside bytes to standard output.
  void write(const Bytes& bytes);
  // One line to standard error, converted as output is, ended by CR LF.
  void writeErrorLine(const Bytes& line);
  // Writes what the output's conversion still holds (the start of a character).
  void flush();
  Key readKey();
  void flushKeys();
  // The modes found at the start, back (once; again after this does nothing).
  void restoreModes();

 private:
  // A redirected standard input, read in blocks.
  class RedirectedInput : public KeyboardBytes {
   public:
    int readByte() override;
    bool byteWithin(int) override { return false; }  // no terminal: never asked

   private:
    unsigned char buffer_[4096];
    unsigned long length_ = 0;
    unsigned long next_ = 0;
    bool ended_ = false;
  };

  void writeOutside(const Bytes& outside);
  void writeConsole(const std::u16string& text);
  void writeConsoleChars(const std::u16string& text);
  void moveConsoleCursor(char final, int count);
  Key readConsoleKey();

  OutsideCharset& charset_;
  ConsoleOutputConverter output_{charset_};
  bool stdinIsConsole_ = false;
  bool stdoutIsConsole_ = false;
  // Redirected standard input and output hold Shift-JIS as it is (the console's code page is
  // 932), or UTF-8.
  bool redirectedShiftJis_ = false;
  RedirectedInput redirected_;
  KeyReader redirectedKeys_{redirected_, charset_, false};
  char16_t highSurrogate_ = 0;  // the first half of a character typed, awaiting the second
  Bytes keys_;                  // inside bytes of a character typed (repeated), not yet read
  size_t keysNext_ = 0;
};

}  // namespace veldrix
