// The host layer on a POSIX system: only what calls POSIX. The MS-DOS rules it follows (names,
// the command tail, keys, the carrying of characters) are in dos/, shared with every host. Its
// files: posix_host.cc (the process, the console, the file services on openat and flock),
// posix_lookup.cc (matching a name's components without regard to case), posix_terminal.cc
// (termios and signals), posix_errors.cc (the errno table), iconv_code_page.cc (code page 932).
//
// Names: "\" and "/" both separate directories; a name without a drive is relative to the
// current directory; the drive "C:" is the root directory, with the current directory as its
// current directory, and any other drive does not exist. Names inside the current directory are
// resolved from the process's own current directory (never from a path taken once), directories
// on the way are walked one by one through directory handles, so that no path is ever too long.
// Every component is matched without regard to case: the upper-case spelling first, then the
// spelling as given, and only then the entries of the directory, read once while the directory
// does not change under the run (and once more for a name not looked up at that read that an
// entry may have). A missing file is created with the upper-case spelling of its last
// component. A file without any write permission bit counts as read-only, for everybody.
//
// Character set: inside, the program works in Shift-JIS; when the locale's character set is
// UTF-8, everything that crosses between the program and the system is converted (see
// OutsideCharset): arguments, the environment, names (a new file gets its name in UTF-8, a
// directory entry is matched by its Shift-JIS form), console output and keys.
//
// Console: standard input or output is the console when it is a terminal. While standard input
// is a terminal its echo is off for the whole run, and while keys are read it is in raw mode;
// every way out of the process restores the modes found at the start, and a stop (Ctrl+Z)
// restores them until the run continues. When standard output cannot be written the run goes
// on; its end then names the reason on standard error, and a status of 0 becomes 255.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dos/dos_names.h"
#include "dos/outside_charset.h"
#include "dos/terminal_keys.h"
#include "host/host.h"
#include "host/name_hashes.h"

namespace veldrix {

// Sets the process's LC_CTYPE from the environment (setlocale(LC_CTYPE, "")) and returns the
// name the C library gives its character set (nl_langinfo(CODESET)): "UTF-8" for any UTF-8
// locale, "ANSI_X3.4-1968" for C and POSIX and for a locale that is not installed.
std::string codesetOfLocale();

class PosixHost : public Host {
 public:
  // `outsideCodeset` is the character set of the system around the program, as
  // codesetOfLocale gives it.
  PosixHost(int argc, char** argv, char** envp, const std::string& outsideCodeset);
  ~PosixHost() override;
  PosixHost(const PosixHost&) = delete;
  PosixHost& operator=(const PosixHost&) = delete;

  Bytes commandTail() override { return tail_; }
  std::vector<Bytes> environment() override { return environment_; }
  TimeOfDay timeOfDay() override;
  int processorsFree() override;
  [[noreturn]] void exitProcess(int status) override;

  bool stdinIsConsole() override { return stdinIsTerminal_; }
  bool stdoutIsConsole() override { return stdoutIsTerminal_; }
  void writeOutput(const Bytes& bytes) override;
  void writeErrorLine(const Bytes& line) override;
  void beginKeyInput() override;
  void endKeyInput() override;
  Key readKey() override;
  void flushKeys() override;
  void pauseBriefly() override;
  int consoleColumns(const Bytes& character) override;

  DosResult<FullName> fullName(const Bytes& name) override;
  DosResult<int> openFile(const FullName& name, Access access, LinkRule links) override;
  DosStatus createFile(const FullName& name, LinkRule links) override;
  DosStatus closeFile(int handle) override;
  bool hasNoOtherName(int handle) override;
  DosResult<int32_t> readFile(int handle, char* buffer, int32_t count) override;
  DosResult<int32_t> writeFile(int handle, const char* bytes, int32_t count) override;
  DosResult<int64_t> seekFile(int handle, int64_t offset, SeekFrom from) override;
  DosStatus deleteFile(const FullName& name) override;
  DosStatus findFile(const FullName& name) override;
  void lockDirectory(const FullName& directory) override;
  void unlockDirectory() override;

  // How many times the entries of a directory were read (for tests: lookups that a direct
  // lookup answers read none).
  int directoryReads() const { return directoryReads_; }

 private:
  // Where a full name lies on the host: a directory handle and the name of the entry in it
  // (the spelling found on disk, or the spelling a new file gets; empty when the last
  // component has no outside form, so that no entry can have it). Owns its handle unless it is
  // the current directory.
  struct Location {
    int directory = -1;
    Bytes entry;
    bool exists = false;
    Location() = default;
    Location(Location&& other) noexcept;
    Location& operator=(Location&& other) noexcept;
    ~Location();
  };

  // What the run knows of the entries of one directory whose spelling a direct lookup of the
  // upper-case spelling would not find, as they were when read, kept up to date with the run's
  // own changes. Entries are matched by their inside (Shift-JIS) form. Of each entry only the
  // hash of its upper-case inside form is kept, which tells that most names have no entry; the
  // entries of the names looked up are kept whole, so that a name is looked for among the
  // entries once. An entry that needs a user-defined code not handed out yet can be no name the
  // run holds; it waits in `unknown` until new codes have been handed out.
  struct Listing {
    dev_t device = 0;
    ino_t inode = 0;
    timespec modified{};  // the directory's time of change when the entries were read
    NameHashes hashes;    // one for each entry
    // For each name looked up (upper case, inside): every entry of that name, as on disk, in
    // directory order. Empty when there is none.
    std::map<Bytes, std::vector<Bytes>> found;
    Bytes unknown;       // entries on disk, each followed by a zero byte
    int codesTried = 0;  // the codes handed out when `unknown` was last looked at
  };

  void writeBytes(const Bytes& bytes);

  DosResult<Location> locate(const FullName& fullName);
  DosResult<Bytes> matchEntry(int directory, const Bytes& preferred, const Bytes& given);
  std::optional<Bytes> newEntryName(const Bytes& component);

  // A name looked for while a directory's entries are read (upper case, inside), and the
  // entries found of that name, in directory order.
  struct Wanted {
    const Bytes& name;
    uint32_t hash;
    std::vector<Bytes> entries;
  };

  std::optional<std::string_view> insideForm(const char* entry, size_t length, Bytes& converted);
  void noteIfWanted(Wanted& wanted, const char* entry, size_t length, std::string_view inside,
                    FoldedName folded);
  // An entry whose hash went into a listing: its inside form and its folding.
  struct ListedEntry {
    std::string_view inside;
    FoldedName folded;
  };
  std::optional<ListedEntry> addToListing(Listing& listing, NameHashes::Gathering& hashes,
                                          const char* entry, size_t length, Bytes& converted);
  void takeUpKnownEntries(Listing& listing);
  DosResult<Listing*> listingOf(int directory, const Bytes& wanted);
  DosResult<bool> readEntriesNamed(int directory, Wanted& wanted);
  Listing* currentListing(int directory);
  void noteEntry(int directory, const Bytes& entry, bool added, bool wasCurrent);
  int rootDirectory();
  bool isOpen(const struct stat& st, int except = -1) const;

  // Standard input, read in blocks.
  class StandardInput : public KeyboardBytes {
   public:
    int readByte() override;
    bool byteWithin(int milliseconds) override;
    void clear() { next_ = length_ = 0; }

   private:
    unsigned char buffer_[4096];
    ssize_t length_ = 0;
    ssize_t next_ = 0;
  };

  OutsideCharset charset_;
  ConsoleOutputConverter output_{charset_};
  Bytes tail_;
  std::vector<Bytes> environment_;
  bool stdinIsTerminal_;
  bool stdoutIsTerminal_;
  StandardInput input_;
  KeyReader keys_{input_, charset_, stdinIsTerminal_};
  // The components of the current directory, in their inside form: in upper case as full names
  // hold them, and as spelled on disk. A current directory that cannot be named is the single
  // component ".", which no full name formed from a name can hold.
  std::vector<Bytes> currentDirectoryDos_;
  std::vector<Bytes> currentDirectoryGiven_;
  bool currentDirectoryNamed_ = true;
  std::vector<Listing> listings_;  // most recently used last
  int directoryReads_ = 0;
  int outputError_ = 0;  // the errno of the first console write that failed
  int root_ = -1;
  struct OpenHandle {
    int fd;
    bool throughLink;  // opened through a symbolic link, or the link itself
    // Opened to be written, by a name that the directory would let this process remove.
    bool removable;
    // The file's identity, taken when it was opened (an open file keeps it), so that asking
    // whether a file is open under another handle costs no system call per handle.
    dev_t device;
    ino_t inode;
  };
  std::vector<OpenHandle> handles_;
  int lockedDirectory_ = -1;
};

}  // namespace veldrix
