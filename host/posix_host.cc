#include "host/posix_host.h"

#include <fcntl.h>
#include <langinfo.h>
#if defined(__linux__)
#include <sched.h>
#endif
#include <locale.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <thread>

#include "dos/command_tail.h"
#include "dos/dos_names.h"
#include "host/iconv_code_page.h"
#include "host/posix_calls.h"
#include "host/posix_errors.h"
#include "host/posix_terminal.h"

namespace veldrix {

namespace {

bool isReadOnly(const struct stat& st) {
  return (st.st_mode & 0222) == 0;
}

// Whether this process could remove the entry of the file `file` from `directory`: the
// directory lets its entries change (write and search access, not append-only), and when it is
// sticky, the process owns the file or the directory (or is root). Asked of the directory
// without changing it, before a file is cut: a name that cannot be removed keeps its file as it
// was.
bool entryMayBeRemoved(int directory, const struct stat& file) {
  if (faccessat(directory, ".", W_OK | X_OK, AT_EACCESS) != 0) return false;
  struct statx dir;
  if (statx(directory, ".", 0, STATX_MODE | STATX_UID, &dir) != 0) return false;
  if ((dir.stx_attributes_mask & STATX_ATTR_APPEND) && (dir.stx_attributes & STATX_ATTR_APPEND)) {
    return false;
  }
  if (!(dir.stx_mode & S_ISVTX)) return true;
  // Only a sticky directory asks who the process is (each geteuid is a system call).
  const uid_t user = geteuid();
  return user == 0 || user == file.st_uid || user == dir.stx_uid;
}

}  // namespace

PosixHost::Location::Location(Location&& other) noexcept
    : directory(other.directory), entry(std::move(other.entry)), exists(other.exists) {
  other.directory = -1;
}

PosixHost::Location& PosixHost::Location::operator=(Location&& other) noexcept {
  std::swap(directory, other.directory);
  entry = std::move(other.entry);
  exists = other.exists;
  return *this;
}

PosixHost::Location::~Location() {
  if (directory >= 0) close(directory);
}

std::string codesetOfLocale() {
  setlocale(LC_CTYPE, "");
  const char* codeset = nl_langinfo(CODESET);
  return codeset ? codeset : "";
}

std::unique_ptr<Host> makePlatformHost(int argc, char** argv, char** envp) {
  return std::make_unique<PosixHost>(argc, argv, envp, codesetOfLocale());
}

PosixHost::PosixHost(int argc, char** argv, char** envp, const std::string& outsideCodeset)
    : charset_(codePageForCodeset(outsideCodeset)),
      stdinIsTerminal_(isatty(STDIN_FILENO)),
      stdoutIsTerminal_(isatty(STDOUT_FILENO)) {
  std::vector<Bytes> arguments;
  for (int i = 1; i < argc; ++i) arguments.push_back(charset_.toInside(argv[i]));
  tail_ = commandTailOf(arguments);
  for (char** e = envp; e && *e; ++e) environment_.push_back(charset_.environmentEntryToInside(*e));
  // The current directory's name, however long. Names inside it are resolved from the
  // process's own current directory; the name serves only to form full names.
  if (char* cwd = getcwd(nullptr, 0)) {
    if (cwd[0] == '/') {
      for (const Bytes& piece : splitPath(charset_.toInside(cwd))) {
        if (piece.empty()) continue;
        currentDirectoryGiven_.push_back(piece);
        currentDirectoryDos_.push_back(upperCaseName(piece));
      }
    } else {
      currentDirectoryNamed_ = false;
    }
    free(cwd);
  } else {
    currentDirectoryNamed_ = false;
  }
  if (!currentDirectoryNamed_) currentDirectoryDos_ = currentDirectoryGiven_ = {"."};
  takeUpTerminal(stdinIsTerminal_);
}

PosixHost::~PosixHost() {
  writeBytes(output_.flush());
  if (stdinIsTerminal_) releaseTerminal();
  unlockDirectory();
  for (const OpenHandle& h : handles_) close(h.fd);
  if (root_ >= 0) close(root_);
}

TimeOfDay PosixHost::timeOfDay() {
  timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  tm local;
  localtime_r(&now.tv_sec, &local);
  return {local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(now.tv_nsec / 10000000)};
}

int PosixHost::processorsFree() {
  int allowed = static_cast<int>(std::thread::hardware_concurrency());
#if defined(__linux__)
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) allowed = CPU_COUNT(&set);
#endif
  // The load of the last minute: the processes running or waiting to run, this one among them.
  double load = 0;
  if (getloadavg(&load, 1) != 1) load = 0;
  const int busy = static_cast<int>(std::lround(load));
  return std::max(1, allowed - busy);
}

void PosixHost::exitProcess(int status) {
  writeBytes(output_.flush());
  restoreTerminal();
  unlockDirectory();
  // Console lines were lost: the run went on to its end, and says so now.
  if (outputError_ != 0) {
    const std::string line =
        std::string("veldrix: standard output: ") + std::strerror(outputError_) + "\n";
    ssize_t ignored = write(STDERR_FILENO, line.data(), line.size());
    (void)ignored;
    if (status == 0) status = 255;
  }
  _exit(status);
}

void PosixHost::writeOutput(const Bytes& bytes) {
  writeBytes(output_.convert(bytes));
}

void PosixHost::writeErrorLine(const Bytes& line) {
  ConsoleOutputConverter converter(charset_);
  const Bytes text = converter.convert(line) + converter.flush() + "\n";
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = write(STDERR_FILENO, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // nowhere to tell it: the exit status still does
    done += static_cast<size_t>(n);
  }
}

void PosixHost::writeBytes(const Bytes& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = retryOnInterrupt(
        [&] { return write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done); });
    if (n <= 0) {
      // Nowhere to write to: the run goes on, and its end reports the first reason.
      if (outputError_ == 0) outputError_ = n < 0 ? errno : EIO;
      return;
    }
    done += static_cast<size_t>(n);
  }
}

void PosixHost::beginKeyInput() {
  if (stdinIsTerminal_) setKeyInputMode(true);
}

void PosixHost::endKeyInput() {
  if (stdinIsTerminal_) setKeyInputMode(false);
}

int PosixHost::StandardInput::readByte() {
  if (next_ < length_) return buffer_[next_++];
  ssize_t n = retryOnInterrupt([&] { return read(STDIN_FILENO, buffer_, sizeof buffer_); });
  if (n <= 0) return -1;
  length_ = n;
  next_ = 1;
  return buffer_[0];
}

bool PosixHost::StandardInput::byteWithin(int milliseconds) {
  if (next_ < length_) return true;
  pollfd p{STDIN_FILENO, POLLIN, 0};
  return poll(&p, 1, milliseconds) > 0;
}

Key PosixHost::readKey() {
  writeBytes(output_.flush());  // all that was written is shown while a key is awaited
  return keys_.readKey();
}

void PosixHost::flushKeys() {
  if (!stdinIsTerminal_) return;
  input_.clear();
  keys_.clear();
  tcflush(STDIN_FILENO, TCIFLUSH);
}

void PosixHost::pauseBriefly() {
  timespec pause{0, 200 * 1000 * 1000};
  nanosleep(&pause, nullptr);
}

int PosixHost::consoleColumns(const Bytes& character) {
  return charset_.terminalColumns(character);
}

DosResult<FullName> PosixHost::fullName(const Bytes& name) {
  // A zero byte would end the name early on the host and name another file: no such name.
  if (name.find('\0') != Bytes::npos) return {{}, DosStatus::failure(dos::kFileNotFound)};
  DosName parsed = parseDosName(name);
  if (parsed.drive != 0 && parsed.drive != 'C') return {{}, DosStatus::failure(dos::kInvalidDrive)};
  // Above a current directory that has no name there is nothing that a full name could name.
  if (!parsed.absolute && !currentDirectoryNamed_ && climbsAboveStart(parsed.directories)) {
    return {{}, DosStatus::failure(dos::kPathNotFound)};
  }
  return {formFullName(parsed, 'C', currentDirectoryGiven_), {}};
}

DosResult<int> PosixHost::openFile(const FullName& name, Access access, LinkRule links) {
  DosResult<Location> at = locate(name);
  if (!at.ok()) return {-1, at.status};
  const Location& file = at.value;
  if (file.entry.empty()) return {-1, DosStatus::failure(dos::kFileNotFound)};
  int flags = O_CLOEXEC | O_NONBLOCK;
  flags |= access == Access::ReadWrite ? O_RDWR : access == Access::WriteOnly ? O_WRONLY : O_RDONLY;
  // The decision about a symbolic link is taken on the open itself: with O_NOFOLLOW a link
  // fails with ELOOP, and only then is it followed or opened as the link.
  bool throughLink = false;
  int fd = openAt(file.directory, file.entry.c_str(), flags | O_NOFOLLOW);
  if (fd < 0 && errno == ELOOP && links != LinkRule::Refuse) {
    throughLink = true;
    fd = links == LinkRule::Follow
             ? openAt(file.directory, file.entry.c_str(), flags)
             : openAt(file.directory, file.entry.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
  }
  if (fd < 0) return {-1, dosStatusFromErrno(errno, FileService::Open)};
  bool removable = false;
  struct stat st;
  if (fstat(fd, &st) != 0) {
    close(fd);
    return {-1, DosStatus::failure(dos::kAccessDenied)};
  }
  if (!(throughLink && links == LinkRule::AsLink)) {
    // Only plain files are files here; a read-only file refuses to be written, even for root.
    if (!S_ISREG(st.st_mode) || (access != Access::ReadOnly && isReadOnly(st))) {
      close(fd);
      return {-1, DosStatus::failure(dos::kAccessDenied)};
    }
    // The status flags the file was opened with, less O_NONBLOCK (the access mode and the
    // other open flags in them are ignored here).
    fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    removable = access != Access::ReadOnly && entryMayBeRemoved(file.directory, st);
  }
  handles_.push_back({fd, throughLink, removable, st.st_dev, st.st_ino});
  return {fd, {}};
}

DosStatus PosixHost::createFile(const FullName& name, LinkRule) {
  DosResult<Location> at = locate(name);
  if (!at.ok()) return at.status;
  const Location& file = at.value;
  // As MS-DOS refuses to create a file whose name holds a character no name may hold.
  if (file.entry.empty()) return DosStatus::failure(dos::kPathNotFound);
  bool wasCurrent = currentListing(file.directory) != nullptr;
  // O_EXCL: never through a symbolic link, and never over a file that appeared meanwhile
  // (the open that follows decides about such a file).
  int fd =
      openAt(file.directory, file.entry.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
  if (fd < 0) return errno == EEXIST ? DosStatus{} : dosStatusFromErrno(errno, FileService::Create);
  close(fd);
  noteEntry(file.directory, file.entry, true, wasCurrent);
  return {};
}

DosStatus PosixHost::closeFile(int handle) {
  auto known = std::find_if(handles_.begin(), handles_.end(),
                            [handle](const OpenHandle& h) { return h.fd == handle; });
  if (known != handles_.end()) handles_.erase(known);
  if (close(handle) != 0 && errno != EINTR) return dosStatusFromErrno(errno, FileService::Close);
  return {};
}

bool PosixHost::hasNoOtherName(int handle) {
  auto known = std::find_if(handles_.begin(), handles_.end(),
                            [handle](const OpenHandle& h) { return h.fd == handle; });
  if (known == handles_.end() || known->throughLink || !known->removable) return false;
  struct stat st;
  if (fstat(handle, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1) return false;
  return !isOpen(st, handle);
}

// Whether the file `st` describes is open under one of the host's handles other than `except`.
bool PosixHost::isOpen(const struct stat& st, int except) const {
  for (const OpenHandle& other : handles_) {
    if (other.fd != except && other.device == st.st_dev && other.inode == st.st_ino) return true;
  }
  return false;
}

DosResult<int32_t> PosixHost::readFile(int handle, char* buffer, int32_t count) {
  int32_t done = 0;
  while (done < count) {
    ssize_t n = retryOnInterrupt(
        [&] { return read(handle, buffer + done, static_cast<size_t>(count - done)); });
    if (n < 0) return {done, dosStatusFromErrno(errno, FileService::Read)};
    if (n == 0) break;
    done += static_cast<int32_t>(n);
  }
  return {done, {}};
}

DosResult<int32_t> PosixHost::writeFile(int handle, const char* bytes, int32_t count) {
  if (count == 0) {
    off_t here = lseek(handle, 0, SEEK_CUR);
    int cut = -1;
    if (here >= 0) cut = retryOnInterrupt([&] { return ftruncate(handle, here); });
    if (cut != 0) return {0, dosStatusFromErrno(errno, FileService::Write)};
    return {0, {}};
  }
  int32_t done = 0;
  while (done < count) {
    ssize_t n = retryOnInterrupt(
        [&] { return write(handle, bytes + done, static_cast<size_t>(count - done)); });
    if (n < 0 && (errno == ENOSPC || errno == EDQUOT || errno == EFBIG)) break;  // disk full
    if (n < 0) return {done, dosStatusFromErrno(errno, FileService::Write)};
    if (n == 0) break;
    done += static_cast<int32_t>(n);
  }
  return {done, {}};
}

DosResult<int64_t> PosixHost::seekFile(int handle, int64_t offset, SeekFrom from) {
  int whence = from == SeekFrom::Start ? SEEK_SET : from == SeekFrom::Current ? SEEK_CUR : SEEK_END;
  off_t at = lseek(handle, static_cast<off_t>(offset), whence);
  if (at < 0) return {0, dosStatusFromErrno(errno, FileService::Seek)};
  return {static_cast<int64_t>(at), {}};
}

DosStatus PosixHost::deleteFile(const FullName& name) {
  DosResult<Location> at = locate(name);
  if (!at.ok()) return at.status;
  const Location& file = at.value;
  if (file.entry.empty()) return DosStatus::failure(dos::kFileNotFound);
  struct stat st;
  if (fstatat(file.directory, file.entry.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
      S_ISREG(st.st_mode)) {
    if (isReadOnly(st)) return DosStatus::failure(dos::kAccessDenied);
    // A file open in a slot under another name (a bitmap that is a symbolic link to this name)
    // would be gone with its last name: refused, as MS-DOS refuses to delete an open file.
    if (st.st_nlink == 1 && isOpen(st)) return {dos::kAccessDenied, dos::kSharingViolation};
  }
  bool wasCurrent = currentListing(file.directory) != nullptr;
  if (unlinkat(file.directory, file.entry.c_str(), 0) != 0) {
    return dosStatusFromErrno(errno, FileService::Delete);
  }
  noteEntry(file.directory, file.entry, false, wasCurrent);
  return {};
}

DosStatus PosixHost::findFile(const FullName& name) {
  DosResult<Location> at = locate(name);
  if (!at.ok()) return at.status;
  if (at.value.entry.empty()) return DosStatus::failure(dos::kFileNotFound);
  struct stat st;
  if (fstatat(at.value.directory, at.value.entry.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    return isMissing(errno) ? DosStatus::failure(dos::kFileNotFound)
                            : dosStatusFromErrno(errno, FileService::Find);
  }
  if (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)) return {};
  return DosStatus::failure(dos::kNoMoreFiles);
}

void PosixHost::lockDirectory(const FullName& directory) {
  unlockDirectory();
  DosResult<Location> at = locate(directory);
  if (!at.ok() || at.value.entry.empty()) return;
  int fd = openAt(at.value.directory, at.value.entry.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  retryOnInterrupt([&] { return flock(fd, LOCK_EX); });
  lockedDirectory_ = fd;
}

void PosixHost::unlockDirectory() {
  if (lockedDirectory_ >= 0) close(lockedDirectory_);
  lockedDirectory_ = -1;
}

}  // namespace veldrix
