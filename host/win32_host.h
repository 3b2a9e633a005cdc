// The host layer on Windows.
//
// Names: "\" and "/" both separate directories; drive letters are the system's own, each drive
// with the current directory that Windows keeps for it, and a drive that does not exist fails
// as MS-DOS fails it. The system finds names without regard to case, so a name is handed to it
// as its full name; a file created gets the upper-case spelling of its last component. Names
// reach the system in their long form ("\\?\C:\..."), so that no path is ever too long and no
// component is read as a device: a last component whose base is a device name (CON, PRN, AUX,
// NUL, COM1 to COM9, LPT1 to LPT9) is refused before anything is opened. A file with the
// read-only attribute refuses to be written.
//
// Character set: inside, the program works in Shift-JIS; outside, Windows works in UTF-16.
// Everything that crosses goes through the wide-character calls (arguments, environment, names,
// console) and the character-set boundary (OutsideCharset over code page 932 as Windows
// converts it, never with a best-fit mapping), which carries the characters that code page 932
// lacks in user-defined codes, as on a UTF-8 system. A redirected standard input or output
// holds Shift-JIS, unchanged, when the console's code page is 932, and UTF-8 otherwise.
//
// Console: when standard input is a console, its line input, echo and processed input are off
// for the whole run (keys typed during a conversion wait for the next prompt), and keys come one
// by one from ReadConsoleInputW; output to a console goes through WriteConsoleW, and the cursor
// movements of the line editor through the console calls (no console needs to know escape
// sequences). The modes found at the start come back on every
// way out: the end of the run, a failure, Ctrl+Break, closing the window.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "dos/outside_charset.h"
#include "host/host.h"

namespace veldrix {

class Win32Host : public Host {
 public:
  // The arguments and the environment as wmain receives them.
  Win32Host(int argc, wchar_t** argv, wchar_t** envp);
  ~Win32Host() override;
  Win32Host(const Win32Host&) = delete;
  Win32Host& operator=(const Win32Host&) = delete;

  Bytes commandTail() override { return tail_; }
  std::vector<Bytes> environment() override { return environment_; }
  TimeOfDay timeOfDay() override;
  [[noreturn]] void exitProcess(int status) override;

  bool stdinIsConsole() override { return stdinIsConsole_; }
  bool stdoutIsConsole() override { return stdoutIsConsole_; }
  void writeOutput(const Bytes& bytes) override;
  void writeErrorLine(const Bytes& line) override;
  void beginKeyInput() override {}
  void endKeyInput() override {}
  Key readKey() override;
  void flushKeys() override;
  void pauseBriefly() override;
  int consoleColumns(const Bytes& character) override;

  DosResult<FullName> fullName(const Bytes& name) override;
  DosResult<int> openFile(const FullName& name, Access access, LinkRule links) override;
  DosStatus createFile(const FullName& name, LinkRule links) override;
  DosStatus closeFile(int handle) override;
  bool hasNoOtherName(int handle) override;
  DosResult<int32_t> readFile(int handle, char* buffer, int32_t count) override;
  DosResult<int32_t> writeFile(int handle, const char* bytes, int32_t count) override;
  DosResult<int64_t> seekFile(int handle, int64_t offset, SeekFrom from) override;
  DosStatus deleteFile(const FullName& name) override;
  DosStatus findFile(const FullName& name) override;
  void lockDirectory(const FullName& directory) override;
  void unlockDirectory() override;

 private:
  // A file open under one of the program's handles (a small number, as MS-DOS hands out).
  struct OpenFile {
    void* file = nullptr;      // the Windows handle; null for a number not in use
    bool throughLink = false;  // opened through a symbolic link, or the link itself
  };

  std::optional<std::u16string> systemName(const Bytes& fullName);
  void* openedFile(int handle) const;
  bool isOpen(void* file, int except) const;
  void writeOutside(const Bytes& outside);
  void writeConsole(const std::u16string& text);
  void writeConsoleChars(const std::u16string& text);
  void moveConsoleCursor(char final, int count);
  Key readConsoleKey();
  Key readRedirectedKey();
  int readInputByte();

  OutsideCharset charset_;
  ConsoleOutputConverter output_{charset_};
  ConsoleInputConverter input_{charset_};
  // Redirected standard input and output hold Shift-JIS as it is (the console's code page is
  // 932), or UTF-8.
  bool redirectedShiftJis_ = false;
  Bytes tail_;
  std::vector<Bytes> environment_;
  bool stdinIsConsole_ = false;
  bool stdoutIsConsole_ = false;
  std::vector<OpenFile> files_;
  void* lock_ = nullptr;        // the mutex that stands for the locked directory
  char16_t highSurrogate_ = 0;  // the first half of a character typed, awaiting the second
  Bytes keys_;  // inside bytes of characters typed, or read from a redirected input, not yet read
  size_t keysNext_ = 0;
  unsigned char inputBuffer_[4096];
  unsigned long inputLength_ = 0;
  unsigned long inputNext_ = 0;
  bool inputEnded_ = false;
};

}  // namespace veldrix
