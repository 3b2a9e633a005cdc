/*
 * Reads and replaces whole files with POSIX calls and tells whether two names lead to one file.
 * Reading and replacing report failure as false plus the system's text for an errno value, which
 * is saved before any cleanup call can change it. Calls broken off by a signal are repeated in the
 * read and write loops.
 */
#include "mag2png/file_access.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace veldrix {

namespace {

bool failWith(std::string& error, int errorNumber) {
  error = std::strerror(errorNumber);
  return false;
}

// "out/a.png" gives "out", "/a.png" gives "/" and "a.png" gives ".".
std::string directoryOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// write may take only part of the bytes, so the loop goes on from `done`; on false, errno holds
// the reason.
bool writeAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

bool readWholeFile(const std::string& path, std::string& bytes, std::string& error) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return failWith(error, errno);
  struct stat st;
  // A directory can be opened for reading, so it is turned away here.
  if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    close(fd);
    return failWith(error, EISDIR);
  }
  bytes.clear();
  char buffer[65536];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int reason = errno;
      close(fd);
      return failWith(error, reason);
    }
    if (n == 0) break;
    bytes.append(buffer, static_cast<size_t>(n));
  }
  close(fd);
  return true;
}

bool replaceFile(const std::string& path, const std::string& bytes, std::string& error) {
  // The same directory keeps both names on one file system, which rename needs; mkstemp fills in
  // the X's in place.
  std::string temporary = directoryOf(path) + "/.mag2png-XXXXXX";
  int fd = mkstemp(temporary.data());
  if (fd < 0) return failWith(error, errno);
  // mkstemp makes the file for its owner alone; give it the permissions of a new file.
  mode_t mask = umask(0);
  // The mask can only be read by setting it, so it is put back at once.
  umask(mask);
  int reason = 0;
  // With a mask of 027 the mode becomes 0640. fsync comes before the rename so that the name never
  // leads to unsaved data.
  if (fchmod(fd, 0666 & ~mask) != 0 || !writeAll(fd, bytes) || fsync(fd) != 0) reason = errno;
  // close can report a late write error, but an earlier reason is kept.
  if (close(fd) != 0 && reason == 0) reason = errno;
  if (reason == 0 && rename(temporary.c_str(), path.c_str()) != 0) reason = errno;
  if (reason != 0) {
    unlink(temporary.c_str());
    return failWith(error, reason);
  }
  return true;
}

// stat follows symbolic links, so a link and its target count as the same file.
bool sameFile(const std::string& a, const std::string& b) {
  struct stat sa, sb;
  return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

}  // namespace veldrix
