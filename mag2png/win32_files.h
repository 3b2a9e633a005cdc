// Mag2pngFiles on Windows calls: names in UTF-8 (the command line, taken in UTF-16, as UTF-8)
// through the wide-character calls; failures as the errno values whose texts tell them, as on
// POSIX systems.
#pragma once

#include <string>
#include <vector>

#include "mag2png/files.h"

namespace veldrix {

class Win32Files : public Mag2pngFiles {
 public:
  Win32Files();
  ~Win32Files() override;

  int openForReading(const std::string& path, int& handle) override;
  int openInPlace(const std::string& path, int& handle) override;
  int createTemporary(const std::string& directory, std::string& path, int& handle) override;
  int infoOf(int handle, FileInfo& info) override;
  int infoOfName(const std::string& path, bool followLink, FileInfo& info) override;
  int read(int handle, char* bytes, size_t size, size_t& got) override;
  int readAt(int handle, uint64_t offset, char* bytes, size_t size, size_t& got) override;
  int write(int handle, const char* bytes, size_t size) override;
  int sync(int handle) override;
  int close(int handle) override;
  int rename(const std::string& from, const std::string& to) override;
  int remove(const std::string& path) override;

 private:
  int keep(void* file, int& handle);
  void* fileOf(int handle) const;

  std::vector<void*> files_;  // by handle; the first two are standard input and output
};

}  // namespace veldrix
