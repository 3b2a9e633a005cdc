#include "host/win32_host.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <thread>

#include "dos/command_tail.h"
#include "dos/dos_names.h"
#include "host/win32_code_page.h"
#include "host/win32_errors.h"
#include "platform/device_names.h"
#include "platform/win32_handles.h"
#include "platform/win32_wide_text.h"

namespace veldrix {

namespace {

std::u16string wideOfAscii(const std::string& ascii) {
  return std::u16string(ascii.begin(), ascii.end());
}

// --- Names ---

// Whether the last component of a full name is a device name, with or without an extension.
bool namesDevice(const Bytes& fullName) {
  return isDeviceName(splitPath(fullName).back());
}

// The file itself (a symbolic link rather than its target), for its attributes and identity.
HANDLE openForInformation(const std::u16string& name) {
  return CreateFileW(wideChars(name), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                     FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// Whether the open file `file` is kept from being removed: a handle of another program opened
// it without sharing its deletion (FILE_SHARE_DELETE), or its rights (or its folder's) grant
// this program no deletion. The program's own handles share everything. A probe that fails for
// any other reason counts as well: a file that is not cut and then removed loses nothing.
bool keptFromRemoval(HANDLE file) {
  ScopedHandle probe(ReOpenFile(file, DELETE, kShareAll, 0));
  return !probe.isValid();
}

// Whether another program holds the file `name` open (to read, write or delete it): a handle
// that shares nothing finds every other one in its way.
bool heldElsewhere(const std::u16string& name) {
  ScopedHandle probe(CreateFileW(wideChars(name), DELETE, 0, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS,
                                 nullptr));
  if (probe.isValid()) return false;
  return GetLastError() == ERROR_SHARING_VIOLATION;
}

// A name in the long form the system is given ("\\?\C:\..."), as a user may spell it too, is
// the name after the prefix: the program hands every name to the system in that form anyway.
// Only a drive's path has a full name here (not "\\?\UNC\..." nor a volume's GUID).
Bytes withoutLongPrefix(const Bytes& name) {
  const bool drivePath =
      name.size() >= 6 && name.starts_with("\\\\?\\") &&
      ((name[4] >= 'A' && name[4] <= 'Z') || (name[4] >= 'a' && name[4] <= 'z')) && name[5] == ':';
  return drivePath ? name.substr(4) : name;
}

// Handle numbers start after the five that MS-DOS gives every program.
constexpr int kFirstHandle = 5;

}  // namespace

std::unique_ptr<Host> makePlatformHost(int argc, wchar_t** argv, wchar_t** envp) {
  return std::make_unique<Win32Host>(argc, argv, envp);
}

Win32Host::Win32Host(int argc, wchar_t** argv, wchar_t** envp)
    : charset_(std::make_unique<Win32CodePage>()) {
  // The arguments as the C runtime split the command line.
  std::vector<Bytes> arguments;
  for (int i = 1; i < argc; ++i) arguments.push_back(charset_.toInside(utf8FromWideChars(argv[i])));
  tail_ = commandTailOf(arguments);
  for (wchar_t** e = envp; e && *e; ++e) {
    environment_.push_back(charset_.environmentEntryToInside(utf8FromWideChars(*e)));
  }
}

Win32Host::~Win32Host() {
  console_.flush();
  console_.restoreModes();
  unlockDirectory();
  for (const OpenFile& f : files_) {
    if (f.file) CloseHandle(f.file);
  }
}

TimeOfDay Win32Host::timeOfDay() {
  SYSTEMTIME now;
  GetLocalTime(&now);
  return {now.wHour, now.wMinute, now.wSecond, now.wMilliseconds / 10};
}

// Windows keeps no load average: every processor counts as free.
int Win32Host::processorsFree() {
  return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

void Win32Host::exitProcess(int status) {
  console_.flush();
  console_.restoreModes();
  unlockDirectory();
  ExitProcess(static_cast<UINT>(status));
}

// --- Console ---

void Win32Host::pauseBriefly() {
  Sleep(200);
}

int Win32Host::consoleColumns(const Bytes& character) {
  return charset_.terminalColumns(character);
}

// --- Files ---

DosResult<FullName> Win32Host::fullName(const Bytes& name) {
  // A zero byte would end the name early on the system and name another file: no such name.
  if (name.find('\0') != Bytes::npos) return {"", DosStatus::failure(dos::kFileNotFound)};
  DosName parsed = parseDosName(withoutLongPrefix(name));
  char drive = parsed.drive;
  if (drive == 0) {
    std::u16string current(MAX_PATH, u'\0');
    DWORD n = GetCurrentDirectoryW(MAX_PATH, reinterpret_cast<wchar_t*>(current.data()));
    if (n >= MAX_PATH) {
      current.resize(n);
      n = GetCurrentDirectoryW(n, reinterpret_cast<wchar_t*>(current.data()));
    }
    // A current directory without a drive letter (a network share) has none to give.
    if (n < 2 || n > current.size() || current[1] != u':') {
      return {"", DosStatus::failure(dos::kInvalidDrive)};
    }
    drive = static_cast<char>(current[0] & ~0x20);
  }
  if (drive < 'A' || drive > 'Z' || !(GetLogicalDrives() & (1u << (drive - 'A')))) {
    return {"", DosStatus::failure(dos::kInvalidDrive)};
  }
  // The current directory of the drive, as Windows keeps it ("D:" names it).
  std::vector<Bytes> currentDirectory;
  if (!parsed.absolute) {
    const wchar_t driveOnly[] = {static_cast<wchar_t>(drive), L':', 0};
    DWORD size = GetFullPathNameW(driveOnly, 0, nullptr, nullptr);
    std::u16string current(size, u'\0');
    size = GetFullPathNameW(driveOnly, size, reinterpret_cast<wchar_t*>(current.data()), nullptr);
    current.resize(size);
    std::vector<Bytes> pieces = splitPath(charset_.toInside(utf8FromWide(current)));
    for (size_t i = 1; i < pieces.size(); ++i) {
      if (!pieces[i].empty()) currentDirectory.push_back(pieces[i]);
    }
  }
  return {formFullName(parsed, drive, currentDirectory), {}};
}

// The name a full name has for the system, in the long form; nothing when it holds a
// character that names no file.
std::optional<std::u16string> Win32Host::systemName(const Bytes& fullName) {
  std::optional<Bytes> outside = charset_.nameToOutside(fullName);
  if (!outside) return std::nullopt;
  std::optional<std::u16string> wide = wideFromUtf8(*outside);
  if (!wide) return std::nullopt;
  return u"\\\\?\\" + *wide;
}

void* Win32Host::openedFile(int handle) const {
  const size_t index = static_cast<size_t>(handle - kFirstHandle);
  if (handle < kFirstHandle || index >= files_.size()) return nullptr;
  return files_[index].file;
}

// Whether the file `file` is also open under another of the host's handles than `except`.
bool Win32Host::isOpen(void* file, int except) const {
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(file, &info)) return false;
  for (size_t i = 0; i < files_.size(); ++i) {
    BY_HANDLE_FILE_INFORMATION other;
    if (files_[i].file && static_cast<int>(i) + kFirstHandle != except &&
        GetFileInformationByHandle(files_[i].file, &other) &&
        identityOf(info) == identityOf(other)) {
      return true;
    }
  }
  return false;
}

DosResult<int> Win32Host::openFile(const FullName& name, Access access, LinkRule links) {
  if (namesDevice(name.text)) return {-1, DosStatus::failure(dos::kAccessDenied)};
  std::optional<std::u16string> system = systemName(name.text);
  if (!system) return {-1, DosStatus::failure(dos::kFileNotFound)};
  const DWORD wanted = access == Access::ReadWrite   ? GENERIC_READ | GENERIC_WRITE
                       : access == Access::WriteOnly ? GENERIC_WRITE
                                                     : GENERIC_READ;
  // The decision about a symbolic link is taken on the file opened: the link itself first, and
  // only when it is one is it followed or kept as the link.
  HANDLE file = CreateFileW(wideChars(*system), wanted, kShareAll, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return {-1, dosStatusFromWin32(GetLastError(), FileService::Open)};
  }
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(file, &info)) {
    DWORD error = GetLastError();
    CloseHandle(file);
    return {-1, dosStatusFromWin32(error, FileService::Open)};
  }
  bool throughLink = false;
  if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
    CloseHandle(file);
    if (links == LinkRule::Refuse) return {-1, DosStatus::failure(dos::kAccessDenied)};
    throughLink = true;
    file = links == LinkRule::Follow
               ? CreateFileW(wideChars(*system), wanted, kShareAll, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr)
               : CreateFileW(wideChars(*system), FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                             OPEN_EXISTING,
                             FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      return {-1, dosStatusFromWin32(GetLastError(), FileService::Open)};
    }
  }
  // Only plain files on a disk are files here; a read-only file refuses to be written, also
  // where the system would let an administrator write it (wine run as root).
  if (!(throughLink && links == LinkRule::AsLink)) {
    if (throughLink && !GetFileInformationByHandle(file, &info)) info.dwFileAttributes = 0;
    if (GetFileType(file) != FILE_TYPE_DISK ||
        (access != Access::ReadOnly && (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY))) {
      CloseHandle(file);
      return {-1, DosStatus::failure(dos::kAccessDenied)};
    }
  }
  size_t index = 0;
  while (index < files_.size() && files_[index].file) ++index;
  if (index == files_.size()) files_.emplace_back();
  files_[index] = {file, throughLink};
  return {static_cast<int>(index) + kFirstHandle, {}};
}

DosStatus Win32Host::createFile(const FullName& name, LinkRule) {
  if (namesDevice(name.text)) return DosStatus::failure(dos::kAccessDenied);
  std::optional<std::u16string> system = systemName(name.text);
  // As MS-DOS refuses to create a file whose name holds a character no name may hold.
  if (!system) return DosStatus::failure(dos::kPathNotFound);
  // CREATE_NEW: never through a symbolic link, and never over a file that appeared meanwhile
  // (the open that follows decides about such a file).
  HANDLE file = CreateFileW(wideChars(*system), GENERIC_WRITE, kShareAll, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    DWORD error = GetLastError();
    if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) return {};
    return dosStatusFromWin32(error, FileService::Create);
  }
  CloseHandle(file);
  return {};
}

DosStatus Win32Host::closeFile(int handle) {
  void* file = openedFile(handle);
  if (!file) return DosStatus::failure(dos::kInvalidHandle);
  files_[static_cast<size_t>(handle - kFirstHandle)] = {};
  if (!CloseHandle(file)) return dosStatusFromWin32(GetLastError(), FileService::Close);
  return {};
}

bool Win32Host::hasNoOtherName(int handle) {
  void* file = openedFile(handle);
  if (!file || files_[static_cast<size_t>(handle - kFirstHandle)].throughLink) return false;
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(file, &info) || info.nNumberOfLinks != 1 ||
      (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY))) {
    return false;
  }
  // A file that another program keeps from removal lives on as it is: the removal that follows
  // the cut would fail, and the cut would only have emptied it.
  return !isOpen(file, handle) && !keptFromRemoval(file);
}

DosResult<int32_t> Win32Host::readFile(int handle, char* buffer, int32_t count) {
  void* file = openedFile(handle);
  if (!file) return {0, DosStatus::failure(dos::kInvalidHandle)};
  int32_t done = 0;
  while (done < count) {
    DWORD n = 0;
    if (!ReadFile(file, buffer + done, static_cast<DWORD>(count - done), &n, nullptr)) {
      return {done, dosStatusFromWin32(GetLastError(), FileService::Read)};
    }
    if (n == 0) break;
    done += static_cast<int32_t>(n);
  }
  return {done, {}};
}

DosResult<int32_t> Win32Host::writeFile(int handle, const char* bytes, int32_t count) {
  void* file = openedFile(handle);
  if (!file) return {0, DosStatus::failure(dos::kInvalidHandle)};
  if (count == 0) {
    if (!SetEndOfFile(file)) return {0, dosStatusFromWin32(GetLastError(), FileService::Write)};
    return {0, {}};
  }
  int32_t done = 0;
  while (done < count) {
    DWORD n = 0;
    if (!WriteFile(file, bytes + done, static_cast<DWORD>(count - done), &n, nullptr)) {
      DWORD error = GetLastError();
      if (error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL) break;  // a short write
      return {done, dosStatusFromWin32(error, FileService::Write)};
    }
    if (n == 0) break;
    done += static_cast<int32_t>(n);
  }
  return {done, {}};
}

DosResult<int64_t> Win32Host::seekFile(int handle, int64_t offset, SeekFrom from) {
  void* file = openedFile(handle);
  if (!file) return {0, DosStatus::failure(dos::kInvalidHandle)};
  const DWORD method = from == SeekFrom::Start     ? FILE_BEGIN
                       : from == SeekFrom::Current ? FILE_CURRENT
                                                   : FILE_END;
  LARGE_INTEGER distance, at;
  distance.QuadPart = offset;
  if (!SetFilePointerEx(file, distance, &at, method)) {
    return {0, dosStatusFromWin32(GetLastError(), FileService::Seek)};
  }
  return {at.QuadPart, {}};
}

DosStatus Win32Host::deleteFile(const FullName& name) {
  if (namesDevice(name.text)) return DosStatus::failure(dos::kAccessDenied);
  std::optional<std::u16string> system = systemName(name.text);
  if (!system) return DosStatus::failure(dos::kFileNotFound);
  DWORD attributes = GetFileAttributesW(wideChars(*system));
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    return dosStatusFromWin32(GetLastError(), FileService::Delete);
  }
  std::u16string removed = *system;
  if (!(attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))) {
    if (attributes & FILE_ATTRIBUTE_READONLY) return DosStatus::failure(dos::kAccessDenied);
    ScopedHandle file(openForInformation(*system));
    if (file.isValid()) {
      BY_HANDLE_FILE_INFORMATION info;
      const bool known = GetFileInformationByHandle(file.get(), &info);
      const bool open = known && isOpen(file.get(), -1);
      file.close();
      // A file open in a slot under another name (a bitmap that is a symbolic link to this name)
      // would be gone with its last name: refused, as MS-DOS refuses to delete an open file.
      if (open && info.nNumberOfLinks == 1) return {dos::kAccessDenied, dos::kSharingViolation};
      // One of several names of a file open under another, or a file that another program
      // holds open and lets be removed: Windows takes the name away only once every handle of
      // the file is closed, and until then a new file of that name cannot be made (or the old
      // one would be opened in its place). The name goes at once when the file is first given a
      // name of its own, which it keeps until then. A holder that does not let the file be
      // removed refuses the new name as well (a sharing violation), and the file stays.
      if (open || heldElsewhere(*system)) {
        static int renamed = 0;
        const std::u16string directory = removed.substr(0, removed.find_last_of(u'\\') + 1);
        // A name taken by a file set aside by an earlier process of the same number (still held
        // by its holder) is passed over.
        std::u16string aside;
        do {
          aside =
              directory + wideOfAscii(".veldrix-removed-" + std::to_string(GetCurrentProcessId()) +
                                      "-" + std::to_string(++renamed));
        } while (GetFileAttributesW(wideChars(aside)) != INVALID_FILE_ATTRIBUTES);
        if (!MoveFileExW(wideChars(removed), wideChars(aside), 0)) {
          return dosStatusFromWin32(GetLastError(), FileService::Delete);
        }
        removed = aside;
      }
    }
  }
  if (!DeleteFileW(wideChars(removed))) {
    return dosStatusFromWin32(GetLastError(), FileService::Delete);
  }
  return {};
}

DosStatus Win32Host::findFile(const FullName& name) {
  if (namesDevice(name.text)) return DosStatus::failure(dos::kAccessDenied);
  std::optional<std::u16string> system = systemName(name.text);
  if (!system) return DosStatus::failure(dos::kFileNotFound);
  DWORD attributes = GetFileAttributesW(wideChars(*system));
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    return dosStatusFromWin32(GetLastError(), FileService::Find);
  }
  // A symbolic link counts as the file it stands in for, whatever it leads to.
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return {};
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return DosStatus::failure(dos::kNoMoreFiles);
  return {};
}

// The lock is a named mutex that stands for the directory (its volume and file number): held
// while the run's work files are in it, given up by unlockDirectory or the end of the process.
// A symbolic link or junction stands for the directory it leads to, whose files the run makes.
void Win32Host::lockDirectory(const FullName& directory) {
  unlockDirectory();
  std::optional<std::u16string> system = systemName(directory.text);
  if (!system) return;
  ScopedHandle opened(CreateFileW(wideChars(*system), FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!opened.isValid()) return;
  BY_HANDLE_FILE_INFORMATION info;
  bool known = GetFileInformationByHandle(opened.get(), &info);
  opened.close();
  if (!known || !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return;
  wchar_t mutexName[80];
  swprintf(mutexName, 80, L"Global\\veldrix-directory-%08lx-%08lx%08lx", info.dwVolumeSerialNumber,
           info.nFileIndexHigh, info.nFileIndexLow);
  HANDLE mutex = CreateMutexW(nullptr, FALSE, mutexName);
  if (!mutex) return;
  DWORD waited = WaitForSingleObject(mutex, INFINITE);
  // An abandoned lock (its holder ended without giving it up) is held all the same.
  if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
    CloseHandle(mutex);
    return;
  }
  lock_ = mutex;
}

void Win32Host::unlockDirectory() {
  if (!lock_) return;
  ReleaseMutex(lock_);
  CloseHandle(lock_);
  lock_ = nullptr;
}

}  // namespace veldrix
