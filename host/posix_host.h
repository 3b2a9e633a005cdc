// The host layer on a POSIX system.
//
// Names: "\" and "/" both separate directories; a name without a drive is relative to the
// current directory; the drive "C:" is the root directory, with the current directory as its
// current directory, and any other drive does not exist. Every component is matched against
// the entries of its directory without regard to case (an exact match first); a missing file is
// created with the upper-case spelling of its last component. A file without any write
// permission bit counts as read-only, for everybody.
//
// Console: standard input or output is the console when it is a terminal. While keys are read
// the terminal is in raw mode; every way out of the process restores it.
#pragma once

#include <sys/types.h>

#include "host/host.h"

namespace veldrix {

// What the program was doing when errno was set; the same errno means different things.
enum class FileCall { Open, Create, Read, Write, Seek, Close, Delete, Find };

// The MS-DOS failure reason for an errno value (the one table of the mapping).
DosStatus dosStatusFromErrno(int error, FileCall call);

class PosixHost : public Host {
 public:
  PosixHost(int argc, char** argv, char** envp);

  Bytes commandTail() override { return tail_; }
  std::vector<Bytes> environment() override { return environment_; }
  TimeOfDay timeOfDay() override;
  [[noreturn]] void exitProcess(int status) override;

  bool stdinIsConsole() override { return stdinIsTerminal_; }
  bool stdoutIsConsole() override { return stdoutIsTerminal_; }
  void writeOutput(const Bytes& bytes) override;
  void beginKeyInput() override;
  void endKeyInput() override;
  Key readKey() override;
  void flushKeys() override;
  void pauseBriefly() override;

  DosResult<Bytes> fullName(const Bytes& name) override;
  DosResult<int> openFile(const Bytes& name, Access access, LinkRule links) override;
  DosStatus createFile(const Bytes& name, LinkRule links) override;
  DosStatus closeFile(int handle) override;
  DosResult<int32_t> readFile(int handle, char* buffer, int32_t count) override;
  DosResult<int32_t> writeFile(int handle, const char* bytes, int32_t count) override;
  DosResult<int64_t> seekFile(int handle, int64_t offset, SeekFrom from) override;
  DosStatus deleteFile(const Bytes& name) override;
  DosStatus findFile(const Bytes& name) override;
  void lockDirectory(const Bytes& directory) override;
  void unlockDirectory() override;

  // The host path for a full name: each component matched without regard to case. Fails with
  // path not found when a directory on the way does not exist.
  DosResult<Bytes> hostPath(const Bytes& fullName);

 private:
  int readInputByte();  // -1 at the end of input
  bool inputWaiting(int milliseconds);
  Key readTerminalKey();

  Bytes tail_;
  std::vector<Bytes> environment_;
  bool stdinIsTerminal_;
  bool stdoutIsTerminal_;
  Bytes currentDirectoryHost_;              // the host path of the current directory
  std::vector<Bytes> currentDirectoryDos_;  // its components in upper case
  int lockedDirectory_ = -1;
  unsigned char inputBuffer_[4096];
  ssize_t inputLength_ = 0;
  ssize_t inputNext_ = 0;
};

}  // namespace veldrix
