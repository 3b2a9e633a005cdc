// Mag2pngFiles on POSIX calls. The temporary file made last, until it is renamed or removed, is
// also removed when the program is ended by SIGINT, SIGTERM or SIGHUP. The scratch file is made
// with O_TMPFILE, so that it never has a name; where the system or the file system has no such
// files (emscripten's, some file systems), by mkstemp and unlinked at once, the cleanup signals
// held off in between.
#pragma once

#include "mag2png/files.h"

namespace veldrix {

class PosixFiles : public Mag2pngFiles {
 public:
  // Sets the handlers that remove the temporary file on those signals (a signal that is
  // ignored stays ignored).
  static void removeTemporaryOnSignals();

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
  std::string temporary_;  // the name the signal handler removes
};

}  // namespace veldrix
