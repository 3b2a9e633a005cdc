// A directory of its own under /tmp for one test, removed with all it holds at the end, and the
// small file helpers the tests on the real host share.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace veldrix {

inline std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

inline void writeFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// The names of the entries of a directory, "." and ".." left out.
inline std::set<std::string> entriesOf(const std::filesystem::path& directory) {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(directory)) {
    names.insert(e.path().filename());
  }
  return names;
}

// Removes everything inside the directory open under `directory`, through directory handles, so
// that trees deeper than a path can name go too. Closes the handle.
inline void removeContents(int directory) {
  DIR* dir = fdopendir(directory);
  if (!dir) {
    close(directory);
    return;
  }
  while (dirent* e = readdir(dir)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    if (unlinkat(directory, e->d_name, 0) == 0) continue;
    int inner = openat(directory, e->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (inner < 0) continue;
    removeContents(inner);
    unlinkat(directory, e->d_name, AT_REMOVEDIR);
  }
  closedir(dir);
}

class TempDirectory {
 public:
  TempDirectory() {
    char pattern[] = "/tmp/veldrix-test-XXXXXX";
    path_ = mkdtemp(pattern) ? pattern : "";
  }
  ~TempDirectory() {
    if (path_.empty()) return;
    removeContents(open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    rmdir(path_.c_str());
  }
  TempDirectory(const TempDirectory&) = delete;
  TempDirectory& operator=(const TempDirectory&) = delete;

  const std::filesystem::path& path() const { return path_; }
  void write(const std::string& name, const std::string& bytes) const {
    writeFile(path_ / name, bytes);
  }
  // The names of the entries of the directory, or of its subdirectory `sub`.
  std::set<std::string> entries(const std::string& sub = "") const {
    return entriesOf(path_ / sub);
  }

 private:
  std::filesystem::path path_;
};

}  // namespace veldrix
