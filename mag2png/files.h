// The file calls mag2png makes, behind one small interface so that the tests can make each of
// them fail in turn: PosixFiles (posix_files.h) for the program, a file system in memory for the
// tests. Every call returns 0, or the reason it failed as an errno value (std::strerror names it).
//
// A stream that must be kept beyond what mag2png holds in memory goes into a scratch file: a file
// without a name, which nothing else can open and which vanishes when it is closed or the process
// ends, however it ends (POSIX: O_TMPFILE, else mkstemp and unlink at once; Windows: a file shared
// with no one, deleted on close). It lies in the platform's directory for such files: TMPDIR when
// it is set and not empty, else /tmp; on Windows the folder GetTempPath gives (TMP, TEMP, ...).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace veldrix {

struct FileInfo {
  enum Type { kRegular, kDirectory, kLink, kOther };  // kOther: a device, a FIFO, a socket
  Type type = kOther;
  uint64_t size = 0;  // of a regular file
  uint64_t device = 0, inode = 0;
};

class Mag2pngFiles {
 public:
  static constexpr int kStandardInput = 0, kStandardOutput = 1;

  virtual ~Mag2pngFiles() = default;
  virtual int openForReading(const std::string& path, int& handle) = 0;
  // Opens an existing file to be written from its start, cut to nothing where that means
  // anything (a regular file).
  virtual int openInPlace(const std::string& path, int& handle) = 0;
  // Makes a new, empty file of a name no other file has in `directory`, with the permissions a
  // new file gets; its path in `path`.
  virtual int createTemporary(const std::string& directory, std::string& path, int& handle) = 0;
  // Makes a scratch file (see above), open for reading and writing; `directory` is where it lies,
  // also when it cannot be made.
  virtual int createScratch(std::string& directory, int& handle) = 0;
  virtual int infoOf(int handle, FileInfo& info) = 0;
  // What `path` names; kLink only when `followLink` is false and it is a symbolic link.
  virtual int infoOfName(const std::string& path, bool followLink, FileInfo& info) = 0;
  // Up to `size` bytes at the handle's position, or at `offset` (a regular file); 0 at the end.
  virtual int read(int handle, char* bytes, size_t size, size_t& got) = 0;
  virtual int readAt(int handle, uint64_t offset, char* bytes, size_t size, size_t& got) = 0;
  virtual int write(int handle, const char* bytes, size_t size) = 0;  // all of them
  // All of them at `offset` of a regular file (a scratch file), the handle's position unchanged.
  virtual int writeAt(int handle, uint64_t offset, const char* bytes, size_t size) = 0;
  virtual int sync(int handle) = 0;
  virtual int close(int handle) = 0;
  virtual int rename(const std::string& from, const std::string& to) = 0;
  virtual int remove(const std::string& path) = 0;
};

}  // namespace veldrix
