/*
 * Carries out the program's file operations with POSIX calls, giving back 0 or the errno of the
 * call that failed. A temporary file is made by createTemporary, filled through write, and ends in
 * rename or remove; meanwhile gTemporary points at its name so that the signal handler can unlink
 * it. Those three functions hold the cleanup signals off, so the handler sees name and file in
 * step. removeTemporaryOnSignals has to run before createTemporary for a signal to clean up.
 */
#include "mag2png/posix_files.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "platform/posix_retry.h"

namespace veldrix {

namespace {

// The temporary file's name while it exists under it, for the signal handler.
const char* volatile gTemporary = nullptr;

const int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Uses only calls POSIX allows in a signal handler. Ending by the default action, not by exit,
// lets the parent process see which signal ended the program.
void removeTemporaryAndDie(int signal) {
  if (const char* name = gTemporary) unlink(name);
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(signal, &fallback, nullptr);
  raise(signal);  // delivered, with the default action, once the handler returns
}

// Holds the cleanup signals off while the temporary file's name and its existence may differ.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t set;
    sigemptyset(&set);
    for (int s : kCleanupSignals) sigaddset(&set, s);
    sigprocmask(SIG_BLOCK, &set, &old_);
  }
  // Puts back the mask found at the start rather than unblocking, so a signal the caller had
  // blocked stays blocked.
  ~SignalsHeld() { sigprocmask(SIG_SETMASK, &old_, nullptr); }

 private:
  sigset_t old_;
};

int result(int status) {
  return status < 0 ? errno : 0;
}

FileInfo infoFrom(const struct stat& st) {
  FileInfo info;
  info.type = S_ISREG(st.st_mode)   ? FileInfo::kRegular
              : S_ISDIR(st.st_mode) ? FileInfo::kDirectory
              : S_ISLNK(st.st_mode) ? FileInfo::kLink
                                    : FileInfo::kOther;
  info.size = S_ISREG(st.st_mode) ? static_cast<uint64_t>(st.st_size) : 0;
  info.device = static_cast<uint64_t>(st.st_dev);
  info.inode = static_cast<uint64_t>(st.st_ino);
  return info;
}

}  // namespace

void PosixFiles::removeTemporaryOnSignals() {
  for (int s : kCleanupSignals) {
    struct sigaction action {
    }, old{};
    action.sa_handler = removeTemporaryAndDie;
    sigemptyset(&action.sa_mask);
    // Keeps a second cleanup signal from interrupting the handler.
    for (int other : kCleanupSignals) sigaddset(&action.sa_mask, other);
    if (sigaction(s, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    sigaction(s, &action, nullptr);
  }
}

int PosixFiles::openForReading(const std::string& path, int& handle) {
  handle = retryOnInterrupt([&] { return open(path.c_str(), O_RDONLY | O_CLOEXEC); });
  return result(handle);
}

int PosixFiles::openInPlace(const std::string& path, int& handle) {
  // An open of a FIFO waits for its reader, and a signal may come meanwhile.
  handle = retryOnInterrupt(
      [&] { return open(path.c_str(), O_WRONLY | O_TRUNC | O_NOCTTY | O_CLOEXEC); });
  return result(handle);
}

int PosixFiles::createTemporary(const std::string& directory, std::string& path, int& handle) {
  SignalsHeld held;
  // mkstemp fills in the name's last six characters: each attempt starts from the template.
  handle = retryOnInterrupt([&] {
    temporary_ = directory + "/.mag2png-XXXXXX";
    return mkstemp(temporary_.data());
  });
  if (handle < 0) return errno;
  // From here the handler can remove the file. The pointer goes into temporary_, so that string
  // must stay unchanged until rename or remove clears it.
  gTemporary = temporary_.c_str();
  path = temporary_;
  // mkstemp makes the file for its owner alone; give it the permissions of a new file.
  mode_t mask = umask(0);
  umask(mask);
  // A mask of 022 gives 0644. If this fails the file already exists, with path and handle set, and
  // closing and removing it is left to the caller.
  return result(fchmod(handle, 0666 & ~mask));
}

int PosixFiles::createScratch(std::string& directory, int& handle) {
  const char* chosen = getenv("TMPDIR");
  // An empty TMPDIR counts as unset. The directory is set before anything can fail, so the caller
  // can name it in a message.
  directory = chosen && *chosen ? chosen : "/tmp";
#if defined(O_TMPFILE) && !defined(__EMSCRIPTEN__)
  handle = retryOnInterrupt(
      [&] { return open(directory.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, S_IRUSR | S_IWUSR); });
  if (handle >= 0) return 0;
#endif
  // No file without a name here (or none on this file system): one whose name goes at once.
  SignalsHeld held;
  std::string name;
  handle = retryOnInterrupt([&] {
    name = directory + "/.mag2png-scratch-XXXXXX";
    return mkstemp(name.data());
  });
  if (handle < 0) return errno;
  if (unlink(name.c_str()) != 0) {
    // Saved because close may change errno.
    const int error = errno;
    ::close(handle);
    handle = -1;
    return error;
  }
  return 0;
}

int PosixFiles::infoOf(int handle, FileInfo& info) {
  struct stat st;
  if (fstat(handle, &st) != 0) return errno;
  info = infoFrom(st);
  return 0;
}

int PosixFiles::infoOfName(const std::string& path, bool followLink, FileInfo& info) {
  struct stat st;
  // Only lstat can report a link; stat describes what the link leads to.
  if ((followLink ? stat(path.c_str(), &st) : lstat(path.c_str(), &st)) != 0) return errno;
  info = infoFrom(st);
  return 0;
}

int PosixFiles::read(int handle, char* bytes, size_t size, size_t& got) {
  ssize_t n = retryOnInterrupt([&] { return ::read(handle, bytes, size); });
  if (n < 0) return errno;
  got = static_cast<size_t>(n);
  return 0;
}

int PosixFiles::readAt(int handle, uint64_t offset, char* bytes, size_t size, size_t& got) {
  ssize_t n =
      retryOnInterrupt([&] { return pread(handle, bytes, size, static_cast<off_t>(offset)); });
  if (n < 0) return errno;
  got = static_cast<size_t>(n);
  return 0;
}

int PosixFiles::write(int handle, const char* bytes, size_t size) {
  size_t done = 0;
  while (done < size) {
    ssize_t n = retryOnInterrupt([&] { return ::write(handle, bytes + done, size - done); });
    if (n < 0) return errno;
    // One call may take only part of the bytes: if 60 of 100 went out, the next turn sends 40 from
    // bytes + 60.
    done += static_cast<size_t>(n);
  }
  return 0;
}

int PosixFiles::writeAt(int handle, uint64_t offset, const char* bytes, size_t size) {
  size_t done = 0;
  while (done < size) {
    ssize_t n = retryOnInterrupt([&] {
      return pwrite(handle, bytes + done, size - done, static_cast<off_t>(offset + done));
    });
    if (n < 0) return errno;
    done += static_cast<size_t>(n);
  }
  return 0;
}

int PosixFiles::sync(int handle) {
  return result(fsync(handle));
}

// Not retried after an interrupt: on Linux the descriptor is already released, and its number may
// belong to another file.
int PosixFiles::close(int handle) {
  return result(::close(handle));
}

int PosixFiles::rename(const std::string& from, const std::string& to) {
  SignalsHeld held;
  int status = ::rename(from.c_str(), to.c_str());
  // After a failed rename the name stays registered, so a signal still removes the temporary file.
  if (status == 0 && gTemporary && from == gTemporary) gTemporary = nullptr;
  return result(status);
}

int PosixFiles::remove(const std::string& path) {
  SignalsHeld held;
  int status = unlink(path.c_str());
  if (gTemporary && path == gTemporary) gTemporary = nullptr;
  return result(status);
}

}  // namespace veldrix
