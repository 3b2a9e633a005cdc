#include "mag2png/win32_files.h"

#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cwchar>

#include "platform/device_names.h"
#include "platform/win32_handles.h"
#include "platform/win32_wide_text.h"

namespace veldrix {

namespace {

// A name for the wide-character calls, a lone surrogate kept as it is. Bytes that stand for no
// UTF-16 text (never a name from the command line, which comes in UTF-16) give the empty name,
// which names no file.
std::wstring wide(const std::string& utf8) {
  return wideCharsFromUtf8(utf8).value_or(std::wstring());
}

// The errno value whose text tells the reason of a Windows error.
int errnoOf(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH: return ENOENT;
    case ERROR_FILENAME_EXCED_RANGE: return ENAMETOOLONG;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT: return EACCES;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return EEXIST;
    case ERROR_DIRECTORY: return ENOTDIR;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return ENOSPC;
    case ERROR_TOO_MANY_OPEN_FILES: return EMFILE;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return ENOMEM;
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA: return EPIPE;
    default: return EIO;
  }
}

int lastError() {
  return errnoOf(GetLastError());
}

// A name of a device (COM1.png) is refused, as veldrix refuses it: never opened, looked at,
// renamed over or removed.
bool namesDevice(const std::string& path) {
  return isDeviceName(lastComponentOf(path));
}

// The temporary file's name, as the system takes it, while the file exists under it; for the
// handler of console events, which runs on a thread of its own. The lock keeps the name and the
// file's existence together. Never destroyed: an event may come while the process ends.
SRWLOCK temporaryLock = SRWLOCK_INIT;
std::wstring* const gTemporary = new std::wstring;

class TemporaryHeld {
 public:
  TemporaryHeld() { AcquireSRWLockExclusive(&temporaryLock); }
  ~TemporaryHeld() { ReleaseSRWLockExclusive(&temporaryLock); }
  TemporaryHeld(const TemporaryHeld&) = delete;
  TemporaryHeld& operator=(const TemporaryHeld&) = delete;
};

BOOL WINAPI removeTemporaryAndEnd(DWORD event) {
  if (!Win32Files::removeTemporaryForEvent(event, true)) return FALSE;
  // The record stays locked: the conversion cannot rename the file away, or make another one,
  // before the process is gone.
  ExitProcess(Win32Files::kEndedByConsoleEvent);
}

FileInfo infoFrom(HANDLE file, DWORD attributes) {
  FileInfo info;
  BY_HANDLE_FILE_INFORMATION known;
  const DWORD type = GetFileType(file);
  if (type != FILE_TYPE_DISK || !GetFileInformationByHandle(file, &known)) {
    // A pipe or a console: no number of a file; one of its own, so that it is no other file.
    info.device = ~uint64_t{0};
    info.inode = reinterpret_cast<uintptr_t>(file);
    return info;
  }
  attributes = attributes ? attributes : known.dwFileAttributes;
  info.type = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) ? FileInfo::kLink
              : (attributes & FILE_ATTRIBUTE_DIRECTORY)   ? FileInfo::kDirectory
                                                          : FileInfo::kRegular;
  if (info.type == FileInfo::kRegular) {
    info.size = (static_cast<uint64_t>(known.nFileSizeHigh) << 32) | known.nFileSizeLow;
  }
  const FileIdentity identity = identityOf(known);
  info.device = identity.volume;
  info.inode = identity.index;
  return info;
}

}  // namespace

void Win32Files::removeTemporaryOnConsoleEvents() {
  SetConsoleCtrlHandler(removeTemporaryAndEnd, TRUE);
}

bool Win32Files::removeTemporaryForEvent(unsigned long event, bool holdOn) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT: break;
    default: return false;
  }
  AcquireSRWLockExclusive(&temporaryLock);
  // Opened with FILE_SHARE_DELETE: it goes while still open, at the latest when the process
  // ends and its handles are closed.
  if (!gTemporary->empty()) DeleteFileW(gTemporary->c_str());
  gTemporary->clear();
  if (!holdOn) ReleaseSRWLockExclusive(&temporaryLock);
  return true;
}

Win32Files::Win32Files() {
  files_ = {GetStdHandle(STD_INPUT_HANDLE), GetStdHandle(STD_OUTPUT_HANDLE)};
}

Win32Files::~Win32Files() {
  for (size_t i = 2; i < files_.size(); ++i) {
    if (files_[i]) CloseHandle(files_[i]);
  }
}

int Win32Files::keep(void* file, int& handle) {
  if (file == INVALID_HANDLE_VALUE) {
    handle = -1;
    return lastError();
  }
  auto free = std::find(files_.begin() + 2, files_.end(), nullptr);
  if (free == files_.end()) free = files_.insert(files_.end(), nullptr);
  *free = file;
  handle = static_cast<int>(free - files_.begin());
  return 0;
}

void* Win32Files::fileOf(int handle) const {
  if (handle < 0 || static_cast<size_t>(handle) >= files_.size()) return nullptr;
  return files_[static_cast<size_t>(handle)];
}

int Win32Files::openForReading(const std::string& path, int& handle) {
  if (namesDevice(path)) {
    handle = -1;
    return EACCES;
  }
  // Backup semantics: a directory opens too, so that the caller can tell what it is.
  return keep(CreateFileW(wide(path).c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                          FILE_FLAG_BACKUP_SEMANTICS, nullptr),
              handle);
}

int Win32Files::openInPlace(const std::string& path, int& handle) {
  if (namesDevice(path)) {
    handle = -1;
    return EACCES;
  }
  HANDLE file = CreateFileW(wide(path).c_str(), GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file != INVALID_HANDLE_VALUE && GetFileType(file) == FILE_TYPE_DISK) SetEndOfFile(file);
  return keep(file, handle);
}

int Win32Files::createTemporary(const std::string& directory, std::string& path, int& handle) {
  const char last = directory.empty() ? '\\' : directory.back();
  const std::string prefix =
      directory + (last == '\\' || last == '/' || last == ':' ? "" : "\\") + ".mag2png-";
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, "%08lx%02x",
                  static_cast<unsigned long>(GetTickCount() ^ GetCurrentProcessId()), attempt);
    path = prefix + suffix;
    const std::wstring name = wide(path);
    HANDLE file;
    DWORD error = 0;
    {
      TemporaryHeld held;
      file = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr, CREATE_NEW,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
      if (file != INVALID_HANDLE_VALUE) {
        *gTemporary = name;
      } else {
        error = GetLastError();
      }
    }
    if (file != INVALID_HANDLE_VALUE) return keep(file, handle);
    if (error != ERROR_FILE_EXISTS) {
      path.clear();
      handle = -1;
      return errnoOf(error);
    }
  }
  path.clear();
  return EEXIST;
}

int Win32Files::createScratch(std::string& directory, int& handle) {
  handle = -1;
  directory.clear();
  std::wstring folder(MAX_PATH + 1, L'\0');
  DWORD length = GetTempPathW(static_cast<DWORD>(folder.size()), folder.data());
  if (length > folder.size()) {
    folder.resize(length);
    length = GetTempPathW(static_cast<DWORD>(folder.size()), folder.data());
  }
  if (length == 0 || length > folder.size()) return length == 0 ? lastError() : ENAMETOOLONG;
  folder.resize(length);  // it ends with a backslash
  // Named for the messages as a folder is written: no backslash at the end but a drive's.
  const bool root = folder.size() <= 3 || folder.compare(folder.size() - 2, 1, L":") == 0;
  directory = utf8FromWideChars(root ? folder : folder.substr(0, folder.size() - 1));
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    wchar_t suffix[32];
    std::swprintf(suffix, sizeof suffix / sizeof suffix[0], L"mag2png-scratch-%08lx%02x",
                  static_cast<unsigned long>(GetTickCount() ^ GetCurrentProcessId()), attempt);
    HANDLE file =
        CreateFileW((folder + suffix).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                    FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file != INVALID_HANDLE_VALUE) return keep(file, handle);
    if (GetLastError() != ERROR_FILE_EXISTS) return lastError();
  }
  return EEXIST;
}

int Win32Files::infoOf(int handle, FileInfo& info) {
  void* file = fileOf(handle);
  if (!file) return EBADF;
  info = infoFrom(file, 0);
  return 0;
}

int Win32Files::infoOfName(const std::string& path, bool followLink, FileInfo& info) {
  if (namesDevice(path)) return EACCES;
  const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (followLink ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
  ScopedHandle file(CreateFileW(wide(path).c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                                OPEN_EXISTING, flags, nullptr));
  if (!file.isValid()) return lastError();
  info = infoFrom(file.get(), 0);
  // A followed link is what it leads to.
  if (followLink && info.type == FileInfo::kLink) info.type = FileInfo::kRegular;
  return 0;
}

int Win32Files::read(int handle, char* bytes, size_t size, size_t& got) {
  void* file = fileOf(handle);
  if (!file) return EBADF;
  DWORD n = 0;
  if (!ReadFile(file, bytes, static_cast<DWORD>(std::min<size_t>(size, 1 << 30)), &n, nullptr)) {
    if (GetLastError() == ERROR_BROKEN_PIPE) {  // the end of a pipe's input
      got = 0;
      return 0;
    }
    return lastError();
  }
  got = n;
  return 0;
}

int Win32Files::readAt(int handle, uint64_t offset, char* bytes, size_t size, size_t& got) {
  void* file = fileOf(handle);
  if (!file) return EBADF;
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  DWORD n = 0;
  if (!ReadFile(file, bytes, static_cast<DWORD>(std::min<size_t>(size, 1 << 30)), &n, &at)) {
    if (GetLastError() == ERROR_HANDLE_EOF) {
      got = 0;
      return 0;
    }
    return lastError();
  }
  got = n;
  return 0;
}

int Win32Files::write(int handle, const char* bytes, size_t size) {
  void* file = fileOf(handle);
  if (!file) return EBADF;
  size_t done = 0;
  while (done < size) {
    DWORD n = 0;
    if (!WriteFile(file, bytes + done, static_cast<DWORD>(std::min<size_t>(size - done, 1 << 30)),
                   &n, nullptr)) {
      return lastError();
    }
    if (n == 0) return EIO;
    done += n;
  }
  return 0;
}

int Win32Files::writeAt(int handle, uint64_t offset, const char* bytes, size_t size) {
  void* file = fileOf(handle);
  if (!file) return EBADF;
  size_t done = 0;
  while (done < size) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset + done);
    at.OffsetHigh = static_cast<DWORD>((offset + done) >> 32);
    DWORD n = 0;
    if (!WriteFile(file, bytes + done, static_cast<DWORD>(std::min<size_t>(size - done, 1 << 30)),
                   &n, &at)) {
      return lastError();
    }
    if (n == 0) return EIO;
    done += n;
  }
  return 0;
}

int Win32Files::sync(int handle) {
  void* file = fileOf(handle);
  if (!file) return EBADF;
  if (GetFileType(file) != FILE_TYPE_DISK) return 0;
  return FlushFileBuffers(file) ? 0 : lastError();
}

int Win32Files::close(int handle) {
  void* file = fileOf(handle);
  if (!file) return EBADF;
  files_[static_cast<size_t>(handle)] = nullptr;
  if (handle < 2) return 0;  // standard input and output stay open for the process
  return CloseHandle(file) ? 0 : lastError();
}

int Win32Files::rename(const std::string& from, const std::string& to) {
  if (namesDevice(from) || namesDevice(to)) return EACCES;
  const std::wstring name = wide(from);
  TemporaryHeld held;
  if (!MoveFileExW(name.c_str(), wide(to).c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return lastError();
  }
  if (name == *gTemporary) gTemporary->clear();
  return 0;
}

int Win32Files::remove(const std::string& path) {
  if (namesDevice(path)) return EACCES;
  const std::wstring name = wide(path);
  TemporaryHeld held;
  const int status = DeleteFileW(name.c_str()) ? 0 : lastError();
  if (name == *gTemporary) gTemporary->clear();
  return status;
}

}  // namespace veldrix
