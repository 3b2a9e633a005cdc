// The host in memory: a small MS-DOS file system on drive C: (directories, files, read-only files,
// files known by another name, directories whose entries cannot change), console output captured
// in a byte string, a queue of keys, a clock that is set (or asked through `clock`), and the
// command tail, environment and console flags as plain values. It calls nothing of the platform, so
// it is the host of every build that has no disk of its own (the browser page) and of the tests;
// tests/faulty_host.h adds failures.
//
// How a run ends. The program leaves only through exitProcess, which must not return. The memory
// host first records the status in `exitStatus` and ends key input, then:
//   - calls `exitHook` when one is set; the hook must not return either (a build without
//     exceptions ends the run there, for instance by ending the WebAssembly module's main);
//   - else, in a build with exceptions, throws ProcessExit. runToExit catches it and returns the
//     status, and driver/memory_run.h offers the whole conversion that way:
//     `int status = runOnMemoryHost(host);` then `host.output` and `host.files` hold the rest;
//   - else ends the process with std::exit.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <set>

#include "host/host.h"

namespace veldrix {

// Thrown by MemoryHost::exitProcess when no exit hook is set (builds with exceptions only).
struct ProcessExit {
  int status;
};

class MemoryHost : public Host {
 public:
  struct File {
    Bytes data;
    bool readOnly = false;
    // Another name leads to the same data (a hard link, or a symbolic link that was followed to
    // it): an Output slot must not cut it.
    bool otherName = false;
  };

  // A file open under a handle.
  struct OpenFile {
    Bytes name;  // its full name
    Access access;
    int64_t offset = 0;
  };

  MemoryHost();

  // --- Set-up and inspection ---
  Bytes tail;
  std::vector<Bytes> env;
  TimeOfDay time{12, 34, 56, 0};
  std::function<TimeOfDay()> clock;  // when set, read instead of `time`
  bool stdinConsole = false;
  bool stdoutConsole = false;
  Bytes output;
  Bytes errorOutput;                    // what went to standard error, each line ended by LF
  std::deque<Key> keys;                 // EndOfInput once empty
  std::map<Bytes, File> files;          // by full name, "C:\DIR\NAME.EXT"
  std::set<Bytes> directories;          // full names, "C:\" among them
  std::vector<Bytes> currentDirectory;  // components of the current directory of C:
  bool keyInputActive = false;
  Bytes lockedDirectory;
  // Directories whose entries this program may not change (as a directory the user may not
  // write): no file is created in them or removed from them; their files may still be written.
  std::set<Bytes> fixedDirectories;
  std::function<void(int status)> exitHook;  // must not return (see above)
  int exitStatus = -1;                       // -1 until the program has ended

  void type(const Bytes& bytes);  // keys for each byte
  void press(Key::Kind kind) { keys.push_back({kind, 0}); }
  void addDirectory(const Bytes& fullName);  // with every directory above it
  void addFile(const Bytes& fullName, Bytes data, bool readOnly = false, bool otherName = false);
  bool hasFile(const Bytes& fullName) const { return files.count(fullName) != 0; }
  const Bytes& fileData(const Bytes& fullName) { return files.at(fullName).data; }
  size_t openHandles() const { return handles_.size(); }
  // The file open under `handle`, or nullptr when none is.
  const OpenFile* openedAs(int handle) const;

  // --- Host ---
  Bytes commandTail() override { return tail; }
  std::vector<Bytes> environment() override { return env; }
  TimeOfDay timeOfDay() override { return clock ? clock() : time; }
  [[noreturn]] void exitProcess(int status) override;
  bool stdinIsConsole() override { return stdinConsole; }
  bool stdoutIsConsole() override { return stdoutConsole; }
  void writeOutput(const Bytes& bytes) override { output += bytes; }
  void writeErrorLine(const Bytes& line) override { errorOutput += line + "\n"; }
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
  bool directoryExists(const Bytes& fullName) const;
  bool inFixedDirectory(const Bytes& fullName) const;

  std::map<int, OpenFile> handles_;
  int nextHandle_ = 5;
};

#if defined(__cpp_exceptions)
// Runs `program` on the host to its end and returns the status it ended with (exitHook unset).
int runToExit(MemoryHost& host, const std::function<void(Host&)>& program);
#endif

}  // namespace veldrix
