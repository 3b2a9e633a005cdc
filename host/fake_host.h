// A host in memory for tests: a small MS-DOS file system on drive C: whose every operation can
// be made to fail with any MS-DOS reason (by file, or by its place among all file-service calls),
// or to run out of disk space after k bytes; a scripted keyboard, captured output, and an exit
// that throws instead of ending the process.
#pragma once

#include <array>
#include <deque>
#include <map>
#include <set>

#include "host/host.h"

namespace veldrix {

// Thrown by FakeHost::exitProcess.
struct ProcessExit {
  int status;
};

class FakeHost : public Host {
 public:
  using Op = FileService;

  // An injected failure: operation `op` on the file `name` (any file when empty) returns
  // `status`, after `skip` such calls have gone through.
  struct Fault {
    Op op;
    Bytes name;
    DosStatus status;
    int skip = 0;
  };

  // An injected failure by moment: the file-service call with this 1-based number (0: none)
  // returns `status`; with `shortWrite`, a write accepts only half the bytes asked instead.
  struct CallFault {
    size_t call = 0;
    DosStatus status;
    bool shortWrite = false;
  };

  struct File {
    Bytes data;
    bool readOnly = false;
    // Another name leads to the same data (a hard link, or a symbolic link that was followed to
    // it): an Output slot must not cut it.
    bool otherName = false;
  };

  FakeHost();

  // --- Set-up and inspection ---
  Bytes tail;
  std::vector<Bytes> env;
  TimeOfDay time{12, 34, 56, 0};
  bool stdinConsole = false;
  bool stdoutConsole = false;
  Bytes output;
  std::deque<Key> keys;                 // EndOfInput once empty
  std::map<Bytes, File> files;          // by full name, "C:\DIR\NAME.EXT"
  std::set<Bytes> directories;          // full names, "C:\" among them
  std::vector<Bytes> currentDirectory;  // components of the current directory of C:
  std::vector<Fault> faults;
  CallFault callFault;
  int64_t diskFree = -1;  // bytes that can still be written; -1 for no limit
  bool keyInputActive = false;
  Bytes lockedDirectory;
  int seeks = 0, reads = 0, writes = 0;
  // Every call of each file service, failed or not, counted by operation.
  std::array<int, 9> calls{};
  int callsOf(Op op) const { return calls[static_cast<size_t>(op)]; }
  int allCalls() const;
  std::vector<Op> fileCalls;  // the same calls, in order

  void type(const Bytes& bytes);  // keys for each byte
  void press(Key::Kind kind) { keys.push_back({kind, 0}); }
  void addDirectory(const Bytes& fullName);  // with every directory above it
  void addFile(const Bytes& fullName, const Bytes& data, bool readOnly = false,
               bool otherName = false);
  bool hasFile(const Bytes& fullName) const { return files.count(fullName) != 0; }
  const Bytes& fileData(const Bytes& fullName) { return files.at(fullName).data; }
  size_t openHandles() const { return handles_.size(); }

  // --- Host ---
  Bytes commandTail() override { return tail; }
  std::vector<Bytes> environment() override { return env; }
  TimeOfDay timeOfDay() override { return time; }
  [[noreturn]] void exitProcess(int status) override;
  bool stdinIsConsole() override { return stdinConsole; }
  bool stdoutIsConsole() override { return stdoutConsole; }
  void writeOutput(const Bytes& bytes) override { output += bytes; }
  void beginKeyInput() override { keyInputActive = true; }
  void endKeyInput() override { keyInputActive = false; }
  Key readKey() override;
  void flushKeys() override {}
  void pauseBriefly() override {}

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
  void lockDirectory(const FullName& directory) override { lockedDirectory = directory.text; }
  void unlockDirectory() override { lockedDirectory.clear(); }

 private:
  struct Handle {
    Bytes name;
    Access access;
    int64_t offset = 0;
  };
  bool injected(Op op, const Bytes& name, DosStatus& status);
  bool directoryExists(const Bytes& fullName) const;

  std::map<int, Handle> handles_;
  int nextHandle_ = 5;
};

}  // namespace veldrix
