#include "host/posix_host.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <ctime>

#include "host/dos_names.h"

namespace veldrix {

namespace {

// The terminal settings found at the start, restored on every way out of raw mode.
struct termios savedTerminal;
volatile sig_atomic_t terminalIsRaw = 0;

void restoreTerminal() {
  if (terminalIsRaw) {
    tcsetattr(STDIN_FILENO, TCSANOW, &savedTerminal);
    terminalIsRaw = 0;
  }
}

void restoreAndRaise(int signal) {
  restoreTerminal();
  ::signal(signal, SIG_DFL);
  raise(signal);
}

Bytes joinPath(const Bytes& directory, const Bytes& name) {
  return directory == "/" ? "/" + name : directory + "/" + name;
}

// The entry of `directory` that `component` names: an exact match first, then one that differs
// only in case. Empty when there is none.
Bytes matchEntry(const Bytes& directory, const Bytes& component) {
  struct stat st;
  if (lstat(joinPath(directory, component).c_str(), &st) == 0) return component;
  Bytes found;
  if (DIR* dir = opendir(directory.c_str())) {
    while (dirent* entry = readdir(dir)) {
      if (sameNameIgnoringCase(entry->d_name, component)) {
        found = entry->d_name;
        break;
      }
    }
    closedir(dir);
  }
  return found;
}

bool isReadOnly(const struct stat& st) {
  return (st.st_mode & 0222) == 0;
}

}  // namespace

PosixHost::PosixHost(int argc, char** argv, char** envp) {
  for (int i = 1; i < argc; ++i) tail_ += Bytes(" ") + argv[i];
  for (char** e = envp; e && *e; ++e) environment_.emplace_back(*e);
  stdinIsTerminal_ = isatty(STDIN_FILENO);
  stdoutIsTerminal_ = isatty(STDOUT_FILENO);
  char cwd[PATH_MAX];
  currentDirectoryHost_ = getcwd(cwd, sizeof cwd) ? cwd : "/";
  for (const Bytes& piece : splitPath(currentDirectoryHost_)) {
    if (!piece.empty()) currentDirectoryDos_.push_back(upperCaseName(piece));
  }
  signal(SIGPIPE, SIG_IGN);
  for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) signal(s, restoreAndRaise);
}

TimeOfDay PosixHost::timeOfDay() {
  timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  tm local;
  localtime_r(&now.tv_sec, &local);
  return {local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(now.tv_nsec / 10000000)};
}

void PosixHost::exitProcess(int status) {
  restoreTerminal();
  unlockDirectory();
  _exit(status);
}

void PosixHost::writeOutput(const Bytes& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // nowhere to write to; the run goes on
    done += static_cast<size_t>(n);
  }
}

void PosixHost::beginKeyInput() {
  if (!stdinIsTerminal_ || terminalIsRaw) return;
  if (tcgetattr(STDIN_FILENO, &savedTerminal) != 0) return;
  struct termios raw = savedTerminal;
  raw.c_lflag &= ~(ICANON | ECHO | ISIG | IEXTEN);
  raw.c_iflag &= ~(ICRNL | INLCR | IGNCR | IXON | ISTRIP | BRKINT);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  terminalIsRaw = 1;
  tcsetattr(STDIN_FILENO, TCSANOW, &raw);
}

void PosixHost::endKeyInput() {
  restoreTerminal();
}

int PosixHost::readInputByte() {
  if (inputNext_ < inputLength_) return inputBuffer_[inputNext_++];
  for (;;) {
    ssize_t n = read(STDIN_FILENO, inputBuffer_, sizeof inputBuffer_);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return -1;
    inputLength_ = n;
    inputNext_ = 1;
    return inputBuffer_[0];
  }
}

bool PosixHost::inputWaiting(int milliseconds) {
  if (inputNext_ < inputLength_) return true;
  pollfd p{STDIN_FILENO, POLLIN, 0};
  return poll(&p, 1, milliseconds) > 0;
}

Key PosixHost::readKey() {
  if (stdinIsTerminal_) return readTerminalKey();
  int b = readInputByte();
  if (b < 0) return {Key::EndOfInput, 0};
  return {Key::Char, static_cast<unsigned char>(b)};
}

// Keys of a terminal: control bytes and the escape sequences of the cursor keys.
Key PosixHost::readTerminalKey() {
  int b = readInputByte();
  if (b < 0) return {Key::EndOfInput, 0};
  switch (b) {
    case 0x03: return {Key::Break, 0};
    case '\r':
    case '\n': return {Key::Enter, 0};
    case 0x7F:
    case 0x08: return {Key::Backspace, 0};
    case 0x01: return {Key::Home, 0};
    case 0x05: return {Key::End, 0};
    case 0x02: return {Key::Left, 0};
    case 0x06: return {Key::Right, 0};
    case 0x04: return {Key::Delete, 0};
    case '\t': return {Key::Char, '\t'};
    case 0x1B: break;
    default:
      if (b < 0x20) return {Key::Ignored, 0};
      return {Key::Char, static_cast<unsigned char>(b)};
  }
  // Esc alone, or the start of a sequence such as ESC [ C or ESC [ 3 ~.
  if (!inputWaiting(50)) return {Key::Escape, 0};
  int introducer = readInputByte();
  if (introducer != '[' && introducer != 'O') {
    if (introducer >= 0) --inputNext_;  // not a sequence: the byte is a key of its own
    return {Key::Escape, 0};
  }
  int parameter = 0;
  int final = readInputByte();
  while (final >= 0 && ((final >= '0' && final <= '9') || final == ';')) {
    if (final != ';') parameter = parameter * 10 + (final - '0');
    final = readInputByte();
  }
  switch (final) {
    case 'C': return {Key::Right, 0};
    case 'D': return {Key::Left, 0};
    case 'H': return {Key::Home, 0};
    case 'F': return {Key::End, 0};
    case '~':
      if (parameter == 1 || parameter == 7) return {Key::Home, 0};
      if (parameter == 4 || parameter == 8) return {Key::End, 0};
      if (parameter == 3) return {Key::Delete, 0};
      return {Key::Ignored, 0};
    default: return {Key::Ignored, 0};
  }
}

void PosixHost::flushKeys() {
  if (!stdinIsTerminal_) return;
  inputNext_ = inputLength_ = 0;
  tcflush(STDIN_FILENO, TCIFLUSH);
}

void PosixHost::pauseBriefly() {
  timespec pause{0, 200 * 1000 * 1000};
  nanosleep(&pause, nullptr);
}

DosResult<Bytes> PosixHost::fullName(const Bytes& name) {
  // A zero byte would end the name early on the host and name another file: no such name.
  if (name.find('\0') != Bytes::npos) return {"", DosStatus::failure(dos::kFileNotFound)};
  DosName parsed = parseDosName(name);
  if (parsed.drive != 0 && parsed.drive != 'C') return {"", DosStatus::failure(dos::kInvalidDrive)};
  return {formFullName(parsed, 'C', currentDirectoryDos_), {}};
}

DosResult<Bytes> PosixHost::hostPath(const Bytes& fullName) {
  std::vector<Bytes> pieces = splitPath(fullName);  // "C:", directories..., last
  Bytes last = pieces.back();
  std::vector<Bytes> directories(pieces.begin() + 1, pieces.end() - 1);
  // Inside the current directory its own host path is used, whatever case its names have.
  Bytes path = "/";
  size_t first = 0;
  if (directories.size() >= currentDirectoryDos_.size() &&
      std::equal(currentDirectoryDos_.begin(), currentDirectoryDos_.end(), directories.begin())) {
    path = currentDirectoryHost_;
    first = currentDirectoryDos_.size();
  }
  for (size_t i = first; i < directories.size(); ++i) {
    Bytes entry = matchEntry(path, directories[i]);
    struct stat st;
    if (entry.empty() || stat(joinPath(path, entry).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
      return {"", DosStatus::failure(dos::kPathNotFound)};
    }
    path = joinPath(path, entry);
  }
  if (last.empty()) return {path, {}};
  Bytes entry = matchEntry(path, last);
  return {joinPath(path, entry.empty() ? last : entry), {}};
}

DosResult<int> PosixHost::openFile(const Bytes& name, Access access, LinkRule links) {
  DosResult<Bytes> path = hostPath(name);
  if (!path.ok()) return {-1, path.status};
  int flags = O_CLOEXEC | O_NONBLOCK | (links == LinkRule::Refuse ? O_NOFOLLOW : 0);
  flags |= access == Access::ReadWrite ? O_RDWR : access == Access::WriteOnly ? O_WRONLY : O_RDONLY;
  int fd = open(path.value.c_str(), flags);
  if (fd < 0) return {-1, dosStatusFromErrno(errno, FileCall::Open)};
  struct stat st;
  // Only plain files are files here; a read-only file refuses to be written, even for root.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
      (access != Access::ReadOnly && isReadOnly(st))) {
    close(fd);
    return {-1, DosStatus::failure(dos::kAccessDenied)};
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return {fd, {}};
}

DosStatus PosixHost::createFile(const Bytes& name, LinkRule) {
  DosResult<Bytes> path = hostPath(name);
  if (!path.ok()) return path.status;
  // O_EXCL: never through a symbolic link, and never over a file that appeared meanwhile
  // (the open that follows decides about such a file).
  int fd = open(path.value.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
  if (fd < 0) return errno == EEXIST ? DosStatus{} : dosStatusFromErrno(errno, FileCall::Create);
  close(fd);
  return {};
}

DosStatus PosixHost::closeFile(int handle) {
  if (close(handle) != 0 && errno != EINTR) return dosStatusFromErrno(errno, FileCall::Close);
  return {};
}

DosResult<int32_t> PosixHost::readFile(int handle, char* buffer, int32_t count) {
  int32_t done = 0;
  while (done < count) {
    ssize_t n = read(handle, buffer + done, static_cast<size_t>(count - done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return {done, dosStatusFromErrno(errno, FileCall::Read)};
    if (n == 0) break;
    done += static_cast<int32_t>(n);
  }
  return {done, {}};
}

DosResult<int32_t> PosixHost::writeFile(int handle, const char* bytes, int32_t count) {
  if (count == 0) {
    off_t here = lseek(handle, 0, SEEK_CUR);
    if (here < 0 || ftruncate(handle, here) != 0) {
      return {0, dosStatusFromErrno(errno, FileCall::Write)};
    }
    return {0, {}};
  }
  int32_t done = 0;
  while (done < count) {
    ssize_t n = write(handle, bytes + done, static_cast<size_t>(count - done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == ENOSPC || errno == EDQUOT || errno == EFBIG)) break;  // disk full
    if (n < 0) return {done, dosStatusFromErrno(errno, FileCall::Write)};
    if (n == 0) break;
    done += static_cast<int32_t>(n);
  }
  return {done, {}};
}

DosResult<int64_t> PosixHost::seekFile(int handle, int64_t offset, SeekFrom from) {
  int whence = from == SeekFrom::Start ? SEEK_SET : from == SeekFrom::Current ? SEEK_CUR : SEEK_END;
  off_t at = lseek(handle, static_cast<off_t>(offset), whence);
  if (at < 0) return {0, dosStatusFromErrno(errno, FileCall::Seek)};
  return {static_cast<int64_t>(at), {}};
}

DosStatus PosixHost::deleteFile(const Bytes& name) {
  DosResult<Bytes> path = hostPath(name);
  if (!path.ok()) return path.status;
  struct stat st;
  if (lstat(path.value.c_str(), &st) == 0 && S_ISREG(st.st_mode) && isReadOnly(st)) {
    return DosStatus::failure(dos::kAccessDenied);
  }
  if (unlink(path.value.c_str()) != 0) return dosStatusFromErrno(errno, FileCall::Delete);
  return {};
}

DosStatus PosixHost::findFile(const Bytes& name) {
  DosResult<Bytes> path = hostPath(name);
  if (!path.ok()) return path.status;
  struct stat st;
  if (lstat(path.value.c_str(), &st) != 0) return DosStatus::failure(dos::kFileNotFound);
  if (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)) return {};
  return DosStatus::failure(dos::kNoMoreFiles);
}

void PosixHost::lockDirectory(const Bytes& directory) {
  unlockDirectory();
  DosResult<Bytes> path = hostPath(directory);
  if (!path.ok()) return;
  int fd = open(path.value.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  while (flock(fd, LOCK_EX) != 0 && errno == EINTR) {
  }
  lockedDirectory_ = fd;
}

void PosixHost::unlockDirectory() {
  if (lockedDirectory_ >= 0) close(lockedDirectory_);
  lockedDirectory_ = -1;
}

}  // namespace veldrix
