// The host layer on Windows.
//
// Names: "\" and "/" both separate directories; drive letters are the system's own, each drive
// with the current directory that Windows keeps for it, and a drive that does not exist fails
// as MS-DOS fails it. The system finds names without regard to case, so a name is handed to it
// as its full name; a file created gets the upper-case spelling of its last component. Names
// reach the system in their long form ("\\?\C:\..."), so that no path is ever too long and no
// component is read as a device: a last component whose base is a device name (CON, PRN, AUX,
// NUL, COM1 to COM9, LPT1 to LPT9) is refused before anything is opened. A name the user gives
// in that long form, with a drive ("\\?\Z:\PICS\PIC"), is the name after the prefix. A file with
// the read-only attribute refuses to be written.
//
// Character set: inside, the program works in Shift-JIS; outside, Windows works in UTF-16.
// Everything that crosses goes through the wide-character calls (arguments, environment, names,
// console) and the character-set boundary (OutsideCharset over code page 932 as Windows
// converts it, never with a best-fit mapping), which carries the characters that code page 932
// lacks in user-defined codes, as on a UTF-8 system.
//
// Console: standard input and output, a console or redirected, in win32_console.h.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "dos/outside_charset.h"
#include "host/host.h"
#include "host/win32_console.h"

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
  int processorsFree() override;
  [[noreturn]] void exitProcess(int status) override;

  bool stdinIsConsole() override { return console_.stdinIsConsole(); }
  bool stdoutIsConsole() override { return console_.stdoutIsConsole(); }
  void writeOutput(const Bytes& bytes) override { console_.write(bytes); }
  void writeErrorLine(const Bytes& line) override { console_.writeErrorLine(line); }
  void beginKeyInput() override {}
  void endKeyInput() override {}
  Key readKey() override { return console_.readKey(); }
  void flushKeys() override { console_.flushKeys(); }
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

  OutsideCharset charset_;
  Win32Console console_{charset_};
  Bytes tail_;
  std::vector<Bytes> environment_;
  std::vector<OpenFile> files_;
  void* lock_ = nullptr;  // the mutex that stands for the locked directory
};

}  // namespace veldrix
