// The host layer: everything the program asks of the operating system, in the shape MS-DOS
// offers it. The rest of the program talks to MS-DOS through this one interface only; the POSIX
// host runs it on Linux, the Win32 host on Windows, and the memory host in memory (the browser
// page, the tests).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "dos/dos_names.h"
#include "dos/dos_types.h"
#include "dos/shift_jis.h"

namespace veldrix {

// The nine file services, as fault injection and the errno table tell them apart.
enum class FileService { FullName, Open, Create, Close, Read, Write, Seek, Delete, Find };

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
  // How many processors the program could keep busy at this moment: those it may run on, less
  // the machine's load; at least 1. A host that cannot tell (the memory host) says 1.
  virtual int processorsFree() { return 1; }

  // --- Console ---
  virtual bool stdinIsConsole() = 0;
  virtual bool stdoutIsConsole() = 0;
  // Writes bytes to standard output, unchanged and unbuffered.
  virtual void writeOutput(const Bytes& bytes) = 0;
  // Writes one line of text (without its line end) to standard error, converted as console text
  // is, with the platform's line end: how the program tells a usage error.
  virtual void writeErrorLine(const Bytes& line) = 0;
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
  // case, with the spellings as given beside), resolved against the current drive and directory
  // without touching the disk beyond what that needs. Fails with kInvalidDrive for a drive that
  // does not exist.
  virtual DosResult<FullName> fullName(const Bytes& name) = 0;
  // Opens an existing file. Names given to the file services are full names, as fullName gives
  // them; nothing of one call is remembered for another.
  virtual DosResult<int> openFile(const FullName& name, Access access, LinkRule links) = 0;
  // Creates the file empty, with normal attributes, and releases its handle at once.
  virtual DosStatus createFile(const FullName& name, LinkRule links) = 0;
  virtual DosStatus closeFile(int handle) = 0;
  // Whether the file open under `handle` is known by no other name: a plain file with one name,
  // opened by that name (not through a symbolic link, and not a link opened AsLink), not open
  // under another handle, and a name that can be removed: in a directory that lets this program
  // change its entries, and not held open by another program that keeps it from being removed.
  // Only such a file may be cut to length 0 when its Output slot closes; cutting any other would
  // empty a file that lives on under another name, or stays as it is when its removal fails.
  virtual bool hasNoOtherName(int handle) = 0;
  virtual DosResult<int32_t> readFile(int handle, char* buffer, int32_t count) = 0;
  // Writes at the file pointer. As in MS-DOS, a write of 0 bytes cuts the file at the pointer.
  // A full disk shows as fewer bytes accepted than asked, not as an error.
  virtual DosResult<int32_t> writeFile(int handle, const char* bytes, int32_t count) = 0;
  virtual DosResult<int64_t> seekFile(int handle, int64_t offset, SeekFrom from) = 0;
  virtual DosStatus deleteFile(const FullName& name) = 0;
  // Looks for `name` among the normal files (read-only ones included) of its directory.
  virtual DosStatus findFile(const FullName& name) = 0;
  // Holds an exclusive lock on a directory, waiting while another process holds it; released by
  // unlockDirectory or the end of the process. Best effort: a directory that cannot be opened
  // is simply not locked.
  virtual void lockDirectory(const FullName& directory) = 0;
  virtual void unlockDirectory() = 0;
};

// The host of the platform the program is built for, from the arguments and the environment as
// its main receives them: the POSIX host in the character set of the locale (posix_host.cc), the
// Win32 host from wmain's UTF-16 (win32_host.cc). A build defines only its own.
std::unique_ptr<Host> makePlatformHost(int argc, char** argv, char** envp);
std::unique_ptr<Host> makePlatformHost(int argc, wchar_t** argv, wchar_t** envp);

}  // namespace veldrix
