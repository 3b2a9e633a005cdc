// The values the MS-DOS services deal in, shared by every host: byte strings, error codes and
// the outcome of a call, the ways a file is opened, the time of day, and keys.
#pragma once

#include <cstdint>
#include <string>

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
  bool operator==(const Key&) const = default;
};

}  // namespace veldrix
