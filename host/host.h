// The host layer: everything the program asks of the operating system, in the shape MS-DOS
// offers it. The rest of the program talks to MS-DOS through this one interface only; a POSIX
// implementation runs it on Linux, and a fake one lets tests produce every disk condition.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace veldrix {

// Names, answers and file contents are byte strings (Shift-JIS text).
using Bytes = std::string;

// Error codes as the MS-DOS file services return them, and as the extended error reports them.
namespace dos {
constexpr int kOk = 0;
constexpr int kInvalidFunction = 1;
constexpr int kFileNotFound = 2;
constexpr int kPathNotFound = 3;
constexpr int kNoFreeHandle = 4;
constexpr int kAccessDenied = 5;
constexpr int kInvalidHandle = 6;
constexpr int kInvalidDrive = 15;
constexpr int kNoMoreFiles = 18;
// Critical conditions (what the critical-error handler would have been asked about).
constexpr int kWriteProtected = 19;
constexpr int kUnknownUnit = 20;
constexpr int kDriveNotReady = 21;
constexpr int kDataError = 23;
constexpr int kSeekError = 25;
constexpr int kUnknownMedia = 26;
constexpr int kSectorNotFound = 27;
constexpr int kWriteFault = 29;
constexpr int kReadFault = 30;
constexpr int kGeneralFailure = 31;
constexpr int kSharingViolation = 32;
constexpr int kLockViolation = 33;
constexpr int kCannotMakeEntry = 82;
// The call was failed by the critical-error handler; the extended error names the condition.
constexpr int kFailedOnCritical = 83;
}  // namespace dos

// The outcome of a file service: `code` is what the call returned, `extended` what the
// extended-error call would then report (for most failures the same number).
struct DosStatus {
  int code = dos::kOk;
  int extended = dos::kOk;
  bool ok() const { return code == dos::kOk; }
  static DosStatus failure(int code) { return {code, code}; }
  static DosStatus critical(int condition) { return {dos::kFailedOnCritical, condition}; }
};

template <typename T>
struct DosResult {
  T value{};
  DosStatus status;
  bool ok() const { return status.ok(); }
};

enum class Access { ReadWrite, WriteOnly, ReadOnly };

// What a symbolic link as the last component of a name does when the name is opened. Files in a
// shared work directory are opened with Refuse, so that nobody can point them at a file of the
// user's. AsLink opens the link itself, never its target: for a handle that is only ever closed,
// never read or written (an Output slot), so that nothing done with it reaches another file.
enum class LinkRule { Follow, Refuse, AsLink };

enum class SeekFrom { Start, Current, End };

struct TimeOfDay {
  int hour = 0;  // 0 to 23
  int minute = 0;
  int second = 0;
  int hundredths = 0;
};

// The columns of the PC-98 screen that `character` takes (one character of the program's text:
// a single byte, or the two bytes of a double-byte character): two for a double-byte character,
// none for a control byte, one for any other byte.
inline int screenColumns(const Bytes& character) {
  if (character.size() >= 2) return 2;
  return !character.empty() && static_cast<unsigned char>(character[0]) >= 0x20 ? 1 : 0;
}

// One key from the console, or one byte from a redirected standard input.
struct Key {
  enum Kind {
    Char,  // `byte` was typed (always this kind when standard input is redirected)
    Left,
    Right,
    Home,
    End,
    Backspace,
    Delete,
    Escape,
    Enter,
    Break,       // Ctrl+C
    Ignored,     // a key the line editor has no use for
    EndOfInput,  // redirected standard input has no more bytes
  };
  Kind kind = Ignored;
  unsigned char byte = 0;
};

class Host {
 public:
  virtual ~Host() = default;

  // --- Process ---
  // The command tail: the text after the program name, as MS-DOS keeps it (a leading blank when
  // there is anything at all), without the carriage return that ends it.
  virtual Bytes commandTail() = 0;
  // The environment block, entry by entry ("NAME=value"), in its order.
  virtual std::vector<Bytes> environment() = 0;
  virtual TimeOfDay timeOfDay() = 0;
  // Ends the process; restores whatever the host changed for the run (terminal modes, locks).
  [[noreturn]] virtual void exitProcess(int status) = 0;

  // --- Console ---
  virtual bool stdinIsConsole() = 0;
  virtual bool stdoutIsConsole() = 0;
  // Writes bytes to standard output, unchanged and unbuffered.
  virtual void writeOutput(const Bytes& bytes) = 0;
  // Between these two calls keys are read one by one without echo (a terminal in raw mode).
  virtual void beginKeyInput() = 0;
  virtual void endKeyInput() = 0;
  virtual Key readKey() = 0;
  virtual void flushKeys() = 0;
  virtual void pauseBriefly() = 0;
  // The columns of the console's terminal that `character` takes, which may be fewer than the
  // PC-98 screen gives it (never more): a terminal that shows a character carried in a
  // double-byte code (such as "é") in one column. The program still wraps its lines by the
  // PC-98 screen's columns, and places the cursor by these.
  virtual int consoleColumns(const Bytes& character) { return screenColumns(character); }

  // --- Files ---
  // The full name of `name` (drive, directories from the root, last component; letters in upper
  // case), resolved against the current drive and directory without touching the disk beyond
  // what that needs. Fails with kInvalidDrive for a drive that does not exist.
  virtual DosResult<Bytes> fullName(const Bytes& name) = 0;
  // Opens an existing file. Names given to the file services are full names.
  virtual DosResult<int> openFile(const Bytes& name, Access access, LinkRule links) = 0;
  // Creates the file empty, with normal attributes, and releases its handle at once.
  virtual DosStatus createFile(const Bytes& name, LinkRule links) = 0;
  virtual DosStatus closeFile(int handle) = 0;
  // Whether the file open under `handle` is known by no other name: a plain file with one name,
  // opened by that name (not through a symbolic link, and not a link opened AsLink), and not open
  // under another handle. Only such a file may be cut to length 0 when its Output slot closes;
  // cutting any other would empty a file that lives on under another name.
  virtual bool hasNoOtherName(int handle) = 0;
  virtual DosResult<int32_t> readFile(int handle, char* buffer, int32_t count) = 0;
  // Writes at the file pointer. As in MS-DOS, a write of 0 bytes cuts the file at the pointer.
  // A full disk shows as fewer bytes accepted than asked, not as an error.
  virtual DosResult<int32_t> writeFile(int handle, const char* bytes, int32_t count) = 0;
  virtual DosResult<int64_t> seekFile(int handle, int64_t offset, SeekFrom from) = 0;
  virtual DosStatus deleteFile(const Bytes& name) = 0;
  // Looks for `name` among the normal files (read-only ones included) of its directory.
  virtual DosStatus findFile(const Bytes& name) = 0;
  // Holds an exclusive lock on a directory, waiting while another process holds it; released by
  // unlockDirectory or the end of the process. Best effort: a directory that cannot be opened
  // is simply not locked.
  virtual void lockDirectory(const Bytes& directory) = 0;
  virtual void unlockDirectory() = 0;
};

}  // namespace veldrix
