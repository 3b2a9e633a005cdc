#include "host/posix_host.h"

#include <dirent.h>
#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "dos/command_tail.h"
#include "dos/dos_names.h"
#include "host/iconv_code_page.h"
#include "host/posix_errors.h"

namespace veldrix {

namespace {

// --- The terminal ---
//
// While standard input is a terminal the run keeps its echo off (Quiet), so that keys typed
// during a conversion wait unseen for the next prompt, and the prompt reads keys in raw mode
// (Raw). The modes found at the start come back on every way out and while the process is
// stopped. Shared with the signal handlers, hence plain globals.
enum TerminalMode { kQuiet, kRaw };
struct termios foundModes;
volatile sig_atomic_t terminalManaged = 0;  // standard input is a terminal the run looks after
volatile sig_atomic_t modesApplied = 0;     // the terminal holds the run's modes
volatile sig_atomic_t wantedMode = kQuiet;

// A background job must not change the modes: that would stop it (SIGTTOU) and change them under
// the shell. A terminal that is not the controlling one has no foreground to wait for.
bool inForeground() {
  pid_t foreground = tcgetpgrp(STDIN_FILENO);
  return foreground < 0 || foreground == getpgrp();
}

// Puts the run's modes on the terminal, taking the modes to restore first when the terminal
// does not hold the run's modes yet (at the start, and after a stop).
void applyModes() {
  if (!terminalManaged || !inForeground()) return;
  int savedErrno = errno;
  if (modesApplied || tcgetattr(STDIN_FILENO, &foundModes) == 0) {
    struct termios modes = foundModes;
    modes.c_lflag &= ~(ECHO | ECHONL);
    if (wantedMode == kRaw) {
      modes.c_lflag &= ~(ICANON | ISIG | IEXTEN);
      modes.c_iflag &= ~(ICRNL | INLCR | IGNCR | IXON | ISTRIP | BRKINT);
      modes.c_cc[VMIN] = 1;
      modes.c_cc[VTIME] = 0;
    }
    if (tcsetattr(STDIN_FILENO, TCSANOW, &modes) == 0) modesApplied = 1;
  }
  errno = savedErrno;
}

void restoreModes() {
  int savedErrno = errno;
  if (modesApplied && inForeground()) tcsetattr(STDIN_FILENO, TCSANOW, &foundModes);
  modesApplied = 0;
  errno = savedErrno;
}

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGABRT};

// The signals whose handlers touch the terminal.
sigset_t terminalSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int s : kEndingSignals) sigaddset(&set, s);
  sigaddset(&set, SIGTSTP);
  sigaddset(&set, SIGCONT);
  return set;
}

// Holds those signals back while the run itself changes the terminal.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t held = terminalSignals();
    sigprocmask(SIG_BLOCK, &held, &before_);
  }
  ~SignalsHeld() { sigprocmask(SIG_SETMASK, &before_, nullptr); }

 private:
  sigset_t before_;
};

void restoreAndRaise(int signal) {
  restoreModes();
  ::signal(signal, SIG_DFL);
  raise(signal);
}

// One handler at a time: each holds the others back while it runs.
void catchSignal(int signal, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_flags = SA_RESTART;
  action.sa_mask = terminalSignals();
  sigaction(signal, &action, nullptr);
}

// Ctrl+Z: the terminal gets its own modes back while the process is stopped.
void stopWithModesRestored(int) {
  int savedErrno = errno;
  restoreModes();
  ::signal(SIGTSTP, SIG_DFL);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &stop, nullptr);
  raise(SIGTSTP);
  // Here once continued, or at once when the stop was not allowed (an orphaned process group).
  catchSignal(SIGTSTP, stopWithModesRestored);
  applyModes();
  errno = savedErrno;
}

void continueWithRunModes(int) {
  applyModes();
}

// Installs `handler` unless the signal was ignored when the program started (a job started in
// the background of a shell without job control, or under nohup, keeps ignoring it).
void catchUnlessIgnored(int signal, void (*handler)(int)) {
  struct sigaction current;
  if (sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) return;
  catchSignal(signal, handler);
}

// --- Names ---

bool isReadOnly(const struct stat& st) {
  return (st.st_mode & 0222) == 0;
}

// A lookup that finds nothing: no entry of that name (or none can exist, the name being too
// long for the file system).
bool isMissing(int error) {
  return error == ENOENT || error == ENAMETOOLONG;
}

bool isAscii(const char* text, size_t length) {
  return std::all_of(text, text + length,
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool sameTime(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// openat, made again when a signal interrupted it (an open on a slow or network file system
// can be): an interruption is no reason to fail.
int openAt(int directory, const char* name, int flags, mode_t mode = 0) {
  int fd;
  do {
    fd = openat(directory, name, flags, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// Opens the directory open under `directory` for reading its entries; null, with errno set,
// when it cannot be.
DIR* openEntries(int directory) {
  int fd = openAt(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  DIR* dir = fdopendir(fd);
  if (!dir) {
    int error = errno;
    close(fd);
    errno = error;
  }
  return dir;
}

// Hands every entry of `dir` to `take` (its name and length), in directory order, and closes
// it. 0, or the errno of a read that failed.
template <typename Take>
int takeEntries(DIR* dir, Take take) {
  int error = 0;
  for (;;) {
    errno = 0;
    dirent* entry = readdir(dir);
    if (!entry) {
      // An interrupted read leaves the position where it was: the next read goes on from there.
      if (errno == EINTR) continue;
      error = errno;
      break;
    }
    take(entry->d_name, std::char_traits<char>::length(entry->d_name));
  }
  closedir(dir);
  return error;
}

// Whether a relative name's ".." components climb above the directory it starts from.
bool climbsAboveStart(const std::vector<Bytes>& directories) {
  int depth = 0;
  for (const Bytes& dir : directories) {
    if (dir == ".") continue;
    if (dir == "..") {
      if (depth == 0) return true;
      --depth;
    } else {
      ++depth;
    }
  }
  return false;
}

constexpr size_t kListingsKept = 8;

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

PosixHost::PosixHost(int argc, char** argv, char** envp, const std::string& outsideCodeset)
    : charset_(codePageForCodeset(outsideCodeset)),
      stdinIsTerminal_(isatty(STDIN_FILENO)),
      stdoutIsTerminal_(isatty(STDOUT_FILENO)) {
  std::vector<Bytes> arguments;
  for (int i = 1; i < argc; ++i) arguments.push_back(charset_.toInside(argv[i]));
  tail_ = commandTailOf(arguments);
  // Of the environment the program reads TMP, a name, and USER, text for the MAG header that
  // PC-98 software reads; the other entries are read by nobody and use up no codes either.
  for (char** e = envp; e && *e; ++e) {
    const Bytes entry = *e;
    environment_.push_back(entry.starts_with("TMP=") ? charset_.toInside(entry)
                                                     : charset_.toInsideForHeader(entry));
  }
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
  signal(SIGPIPE, SIG_IGN);
  for (int s : kEndingSignals) catchUnlessIgnored(s, restoreAndRaise);
  if (stdinIsTerminal_) {
    SignalsHeld held;
    catchUnlessIgnored(SIGTSTP, stopWithModesRestored);
    catchSignal(SIGCONT, continueWithRunModes);
    terminalManaged = 1;
    wantedMode = kQuiet;
    applyModes();
  }
}

PosixHost::~PosixHost() {
  writeBytes(output_.flush());
  if (stdinIsTerminal_) {
    SignalsHeld held;
    restoreModes();
    terminalManaged = 0;
  }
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

void PosixHost::exitProcess(int status) {
  writeBytes(output_.flush());
  {
    SignalsHeld held;
    restoreModes();
  }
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

void PosixHost::writeBytes(const Bytes& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // Nowhere to write to: the run goes on, and its end reports the first reason.
      if (outputError_ == 0) outputError_ = n < 0 ? errno : EIO;
      return;
    }
    done += static_cast<size_t>(n);
  }
}

void PosixHost::beginKeyInput() {
  if (!stdinIsTerminal_) return;
  SignalsHeld held;
  wantedMode = kRaw;
  applyModes();
}

void PosixHost::endKeyInput() {
  if (!stdinIsTerminal_) return;
  SignalsHeld held;
  wantedMode = kQuiet;
  applyModes();
}

int PosixHost::StandardInput::readByte() {
  if (next_ < length_) return buffer_[next_++];
  for (;;) {
    ssize_t n = read(STDIN_FILENO, buffer_, sizeof buffer_);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return -1;
    length_ = n;
    next_ = 1;
    return buffer_[0];
  }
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

int PosixHost::rootDirectory() {
  if (root_ < 0) root_ = openAt(AT_FDCWD, "/", O_PATH | O_DIRECTORY | O_CLOEXEC);
  return root_;
}

// Walks the directories of a full name one by one, each matched without regard to case, from
// the process's own current directory for names inside it and from the root for all others.
DosResult<PosixHost::Location> PosixHost::locate(const FullName& fullName) {
  const std::vector<Bytes> pieces = splitPath(fullName.text);  // "C:", directories..., last
  const std::vector<Bytes>& given =
      fullName.given.size() == pieces.size() ? fullName.given : pieces;
  const size_t count = pieces.size();
  Location at;
  size_t next = 1;
  if (count - 1 >= currentDirectoryDos_.size() &&
      std::equal(currentDirectoryDos_.begin(), currentDirectoryDos_.end(), pieces.begin() + 1)) {
    at.directory = AT_FDCWD;
    next += currentDirectoryDos_.size();
  } else {
    int root = rootDirectory();
    if (root < 0) return {{}, dosStatusFromErrno(errno, FileService::FullName)};
    at.directory = dup(root);
    if (at.directory < 0) return {{}, dosStatusFromErrno(errno, FileService::FullName)};
  }
  for (; next + 1 < count; ++next) {
    DosResult<Bytes> entry = matchEntry(at.directory, pieces[next], given[next]);
    if (!entry.ok()) return {{}, entry.status};
    if (entry.value.empty()) return {{}, DosStatus::failure(dos::kPathNotFound)};
    int inner = openAt(at.directory, entry.value.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (inner < 0) return {{}, dosStatusFromErrno(errno, FileService::FullName)};
    if (at.directory >= 0) close(at.directory);
    at.directory = inner;
  }
  if (next >= count || pieces.back().empty()) {
    at.entry = Bytes(1, '.');  // the directory itself
    at.exists = true;
    return {std::move(at), {}};
  }
  DosResult<Bytes> entry = matchEntry(at.directory, pieces.back(), given.back());
  if (!entry.ok()) return {{}, entry.status};
  at.exists = !entry.value.empty();
  if (at.exists) {
    at.entry = entry.value;
  } else if (std::optional<Bytes> name = newEntryName(pieces.back())) {
    at.entry = *name;
  }
  return {std::move(at), {}};
}

// The entry of `directory` that a component (inside) names: the spelling the rules prefer
// (upper case) if it exists, else the spelling as given, else the first entry whose inside
// form differs from it only in case. The entry as spelled on disk; empty when there is none.
// Only the last step reads the directory: once per run while it does not change, and once
// more for a name whose hash is among the entries' but which was not looked up when they were
// read.
DosResult<Bytes> PosixHost::matchEntry(int directory, const Bytes& preferred, const Bytes& given) {
  // A component holding a character that has no outside form names no entry at all.
  const std::optional<Bytes> preferredOnDisk = charset_.nameToOutside(preferred);
  if (!preferredOnDisk) return {"", {}};
  struct stat st;
  if (fstatat(directory, preferredOnDisk->c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    return {*preferredOnDisk, {}};
  }
  if (!isMissing(errno)) return {"", dosStatusFromErrno(errno, FileService::FullName)};
  if (given != preferred && sameNameIgnoringCase(given, preferred)) {
    if (std::optional<Bytes> givenOnDisk = charset_.nameToOutside(given)) {
      if (fstatat(directory, givenOnDisk->c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        return {*givenOnDisk, {}};
      }
      if (!isMissing(errno)) return {"", dosStatusFromErrno(errno, FileService::FullName)};
    }
  }
  DosResult<Listing*> listing = listingOf(directory, preferred);
  if (!listing.ok()) return {"", listing.status};
  if (!listing.value) return {"", {}};
  Listing& entries = *listing.value;
  takeUpKnownEntries(entries);
  auto named = entries.found.find(preferred);
  if (named == entries.found.end()) {
    Wanted wanted{preferred, foldName(preferred).hash, {}};
    if (!entries.hashes.mayHold(wanted.hash)) return {"", {}};
    DosResult<bool> read = readEntriesNamed(directory, wanted);
    if (!read.ok()) return {"", read.status};
    if (!read.value) return {"", {}};
    named = entries.found.emplace(preferred, std::move(wanted.entries)).first;
  }
  for (const Bytes& spelling : named->second) {
    // The entry may have gone since the entries were read (by another process).
    if (fstatat(directory, spelling.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return {spelling, {}};
    if (!isMissing(errno)) return {"", dosStatusFromErrno(errno, FileService::FullName)};
  }
  return {"", {}};
}

// The on-disk name of a new file: the upper-case spelling of its component, as the full name
// holds it, in the outside character set. Nothing when the component has no outside form.
std::optional<Bytes> PosixHost::newEntryName(const Bytes& component) {
  return charset_.nameToOutside(component);
}

// The inside form of an entry read from disk: the entry itself (always so for ASCII), or its
// conversion, kept in `converted`. Nothing when it needs a code not handed out yet.
std::optional<std::string_view> PosixHost::insideForm(const char* entry, size_t length,
                                                      Bytes& converted) {
  if (!charset_.converts() || isAscii(entry, length)) return std::string_view(entry, length);
  std::optional<Bytes> inside = charset_.toInsideIfKnown(Bytes(entry, length));
  if (!inside) return std::nullopt;
  converted = std::move(*inside);
  return std::string_view(converted);
}

// Takes an entry of inside form `inside` into `wanted`'s entries if it is of the name wanted.
void PosixHost::noteIfWanted(Wanted& wanted, const char* entry, size_t length,
                             std::string_view inside, FoldedName folded) {
  if (folded.upperCase || folded.hash != wanted.hash) return;
  if (sameNameIgnoringCase(Bytes(inside), wanted.name)) wanted.entries.emplace_back(entry, length);
}

// Takes an entry read from disk into a listing: its hash into `hashes`, unless its inside form
// is its own upper-case spelling (a direct lookup finds such an entry), or the entry into
// `unknown` while it has no inside form. Gives the inside form (kept in `converted` where it
// differs) and its folding when the hash was taken.
std::optional<PosixHost::ListedEntry> PosixHost::addToListing(Listing& listing,
                                                              NameHashes::Gathering& hashes,
                                                              const char* entry, size_t length,
                                                              Bytes& converted) {
  std::optional<std::string_view> inside = insideForm(entry, length, converted);
  if (!inside) {
    listing.unknown.append(entry, length + 1);
    return std::nullopt;
  }
  FoldedName folded = foldName(inside->data(), inside->size());
  if (folded.upperCase) return std::nullopt;
  hashes.add(folded.hash);
  return ListedEntry{*inside, folded};
}

// Entries that needed a code nobody had may have become names since: codes were handed out.
// Such an entry holds a code that no name had when the entries were read, so no entry read
// with an inside form then is of its name, and every entry of its name waited with it: they
// are kept whole, as the entries of a name looked up, in directory order.
void PosixHost::takeUpKnownEntries(Listing& listing) {
  if (listing.unknown.empty() || listing.codesTried == charset_.codesHandedOut()) return;
  listing.codesTried = charset_.codesHandedOut();
  Bytes waiting;
  waiting.swap(listing.unknown);
  Bytes converted;
  NameHashes::Gathering hashes;
  for (size_t at = 0; at < waiting.size();) {
    const char* entry = waiting.data() + at;
    const size_t length = std::char_traits<char>::length(entry);
    at += length + 1;
    if (std::optional<ListedEntry> listed =
            addToListing(listing, hashes, entry, length, converted)) {
      listing.found[upperCaseName(Bytes(listed->inside))].emplace_back(entry, length);
    }
  }
  if (!hashes.empty()) listing.hashes.add(hashes);
}

// The listing of `directory` if one was read and the directory has not changed since (other
// than by the run's own changes, which the listing follows).
PosixHost::Listing* PosixHost::currentListing(int directory) {
  if (listings_.empty()) return nullptr;
  struct stat st;
  if (fstatat(directory, ".", &st, 0) != 0) return nullptr;
  for (auto listing = listings_.begin(); listing != listings_.end(); ++listing) {
    if (listing->device != st.st_dev || listing->inode != st.st_ino) continue;
    if (sameTime(listing->modified, st.st_mtim)) return &*listing;
    listings_.erase(listing);  // changed under the run: read again when needed
    return nullptr;
  }
  return nullptr;
}

// The listing of `directory`, read once and kept while the directory does not change; a read
// made now keeps the entries of the name `wanted` (upper case, inside) too. Null when the
// directory may be searched but not read: then only direct lookups can find names.
DosResult<PosixHost::Listing*> PosixHost::listingOf(int directory, const Bytes& wanted) {
  if (Listing* current = currentListing(directory)) return {current, {}};
  struct stat st;
  if (fstatat(directory, ".", &st, 0) != 0)
    return {nullptr, dosStatusFromErrno(errno, FileService::FullName)};
  // A directory that has been removed (a removed current directory) holds nothing, ever.
  if (st.st_nlink == 0) return {nullptr, DosStatus::failure(dos::kPathNotFound)};
  DIR* dir = openEntries(directory);
  if (!dir) {
    if (errno == EACCES) return {nullptr, {}};
    return {nullptr, dosStatusFromErrno(errno, FileService::FullName)};
  }
  ++directoryReads_;
  Listing listing;
  listing.device = st.st_dev;
  listing.inode = st.st_ino;
  listing.modified = st.st_mtim;  // taken before reading: a change while reading shows later
  listing.codesTried = charset_.codesHandedOut();
  Wanted named{wanted, foldName(wanted).hash, {}};
  NameHashes::Gathering hashes;
  Bytes converted;
  // "." and ".." are no names: in upper case, they are left out like every such entry.
  int error = takeEntries(dir, [&](const char* entry, size_t length) {
    if (std::optional<ListedEntry> listed =
            addToListing(listing, hashes, entry, length, converted)) {
      noteIfWanted(named, entry, length, listed->inside, listed->folded);
    }
  });
  if (error != 0) return {nullptr, dosStatusFromErrno(error, FileService::FullName)};
  listing.hashes = NameHashes(hashes);
  listing.found.emplace(wanted, std::move(named.entries));
  if (listings_.size() >= kListingsKept) listings_.erase(listings_.begin());
  listings_.push_back(std::move(listing));
  return {&listings_.back(), {}};
}

// Reads the entries of `directory` again for those of `wanted`'s name. False when the
// directory may not be read (then only direct lookups can find names).
DosResult<bool> PosixHost::readEntriesNamed(int directory, Wanted& wanted) {
  DIR* dir = openEntries(directory);
  if (!dir) {
    if (errno == EACCES) return {false, {}};
    return {false, dosStatusFromErrno(errno, FileService::FullName)};
  }
  ++directoryReads_;
  Bytes converted;
  int error = takeEntries(dir, [&](const char* entry, size_t length) {
    std::optional<std::string_view> inside = insideForm(entry, length, converted);
    if (inside) {
      noteIfWanted(wanted, entry, length, *inside, foldName(inside->data(), inside->size()));
    }
  });
  if (error != 0) return {false, dosStatusFromErrno(error, FileService::FullName)};
  return {true, {}};
}

// After the run made or removed `entry` in `directory`: the listing follows the change, so
// that the run's own work never makes it read the directory again. `wasCurrent` tells whether
// the listing was current just before the change.
void PosixHost::noteEntry(int directory, const Bytes& entry, bool added, bool wasCurrent) {
  if (listings_.empty()) return;
  struct stat st;
  if (fstatat(directory, ".", &st, 0) != 0) return;
  auto listing = std::find_if(listings_.begin(), listings_.end(), [&](const Listing& l) {
    return l.device == st.st_dev && l.inode == st.st_ino;
  });
  if (listing == listings_.end()) return;
  if (!wasCurrent) {
    listings_.erase(listing);
    return;
  }
  std::optional<Bytes> inside = charset_.converts() ? charset_.toInsideIfKnown(entry) : entry;
  if (!inside) {
    // Not a name the run made or found (those all have inside forms): read again when needed.
    listings_.erase(listing);
    return;
  }
  listing->modified = st.st_mtim;
  // An entry that waited for a code is among the hashes from here on.
  takeUpKnownEntries(*listing);
  FoldedName folded = foldName(*inside);
  if (folded.upperCase) return;
  auto named = listing->found.find(upperCaseName(*inside));
  if (added) {
    listing->hashes.add(folded.hash);
    if (named != listing->found.end() && std::ranges::count(named->second, entry) == 0) {
      named->second.push_back(entry);
    }
  } else {
    // The entry was there when the run removed it, so one of the hashes is its own.
    listing->hashes.remove(folded.hash);
    if (named != listing->found.end()) std::erase(named->second, entry);
  }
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
  if (!(throughLink && links == LinkRule::AsLink)) {
    struct stat st;
    // Only plain files are files here; a read-only file refuses to be written, even for root.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        (access != Access::ReadOnly && isReadOnly(st))) {
      close(fd);
      return {-1, DosStatus::failure(dos::kAccessDenied)};
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  }
  handles_.push_back({fd, throughLink});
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
  if (known == handles_.end() || known->throughLink) return false;
  struct stat st;
  if (fstat(handle, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1) return false;
  return !isOpen(st, handle);
}

// Whether the file `st` describes is open under one of the host's handles other than `except`.
bool PosixHost::isOpen(const struct stat& st, int except) const {
  for (const OpenHandle& other : handles_) {
    struct stat o;
    if (other.fd != except && fstat(other.fd, &o) == 0 && o.st_dev == st.st_dev &&
        o.st_ino == st.st_ino) {
      return true;
    }
  }
  return false;
}

DosResult<int32_t> PosixHost::readFile(int handle, char* buffer, int32_t count) {
  int32_t done = 0;
  while (done < count) {
    ssize_t n = read(handle, buffer + done, static_cast<size_t>(count - done));
    if (n < 0 && errno == EINTR) continue;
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
    if (here >= 0) {
      do {
        cut = ftruncate(handle, here);
      } while (cut != 0 && errno == EINTR);
    }
    if (cut != 0) return {0, dosStatusFromErrno(errno, FileService::Write)};
    return {0, {}};
  }
  int32_t done = 0;
  while (done < count) {
    ssize_t n = write(handle, bytes + done, static_cast<size_t>(count - done));
    if (n < 0 && errno == EINTR) continue;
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
  while (flock(fd, LOCK_EX) != 0 && errno == EINTR) {
  }
  lockedDirectory_ = fd;
}

void PosixHost::unlockDirectory() {
  if (lockedDirectory_ >= 0) close(lockedDirectory_);
  lockedDirectory_ = -1;
}

}  // namespace veldrix
