// Mag2pngFiles over files held in memory, for the tests and the fuzz target: regular files, FIFOs
// (read as streams, a few bytes a call), directories, standard input and output, scratch files
// (no name, gone when closed, on a disk of a room that can be set), and any one call made to
// fail. It also keeps the calls made, so that a sweep can fail each in turn.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "mag2png/files.h"

namespace veldrix {

class MemoryMag2pngFiles : public Mag2pngFiles {
 public:
  struct File {
    std::string data;
    bool fifo = false;
    uint64_t inode = 0;
  };

  MemoryMag2pngFiles();
  void add(const std::string& path, const std::string& data, bool fifo = false);
  bool has(const std::string& path) const { return files_.count(path) > 0; }
  const std::string& data(const std::string& path) const { return files_.at(path).data; }
  std::set<std::string> names() const;  // every file's path

  std::string standardInput;  // read as a stream
  std::string standardOutput;
  std::set<std::string> directories = {"."};

  // The calls made, by name, in order; call number `failingCall` (1 for the first) gives
  // `failure` instead of doing anything.
  std::vector<std::string> calls;
  size_t failingCall = 0;
  int failure = 0;
  size_t streamChunk = 61;  // the most a read of a FIFO or standard input gives
  // Where scratch files are made (one of `directories` for them to be made), the bytes they may
  // hold together before a write fails with ENOSPC, and the most they held at once.
  std::string scratchDirectory = ".";
  uint64_t scratchRoom = UINT64_MAX;
  uint64_t largestScratch = 0;
  size_t scratchFilesMade = 0;

  // The handles open but standard input and output (a failing close still lets its go).
  size_t openHandles() const { return open_.size() - 2; }

  int openForReading(const std::string& path, int& handle) override;
  int openInPlace(const std::string& path, int& handle) override;
  int createTemporary(const std::string& directory, std::string& path, int& handle) override;
  int createScratch(std::string& directory, int& handle) override;
  int infoOf(int handle, FileInfo& info) override;
  int infoOfName(const std::string& path, bool followLink, FileInfo& info) override;
  int read(int handle, char* bytes, size_t size, size_t& got) override;
  int readAt(int handle, uint64_t offset, char* bytes, size_t size, size_t& got) override;
  int write(int handle, const char* bytes, size_t size) override;
  int writeAt(int handle, uint64_t offset, const char* bytes, size_t size) override;
  int sync(int handle) override;
  int close(int handle) override;
  int rename(const std::string& from, const std::string& to) override;
  int remove(const std::string& path) override;

 private:
  struct Open {
    std::string path;  // empty for standard input and output and for a scratch file
    uint64_t position = 0;
    bool scratch = false;
    std::string scratchData;
  };
  bool failsNow(const char* call);
  int openAs(const std::string& path, int& handle);
  std::string* contents(Open& open);
  uint64_t scratchHeld() const;

  std::map<std::string, File> files_;
  std::map<int, Open> open_;
  uint64_t nextInode_ = 10;
  int nextHandle_ = 3;
  int temporaries_ = 0;
};

}  // namespace veldrix
