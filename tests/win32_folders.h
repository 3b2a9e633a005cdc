// Real folders for the tests of the Win32 host: a fresh folder in the system's temporary folder,
// removed with all it holds at the end, and the small file helpers these tests share.
#pragma once

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/win32_wide_text.h"

namespace veldrix {

inline std::wstring wideOf(const std::string& utf8) {
  return wideCharsFromUtf8(utf8).value();
}

// A name of letters, digits and punctuation only, as bytes (the program's names of such a
// path are the same bytes); empty when it holds anything else.
inline std::string asciiOf(const std::wstring& name) {
  std::string out;
  for (wchar_t c : name) {
    if (c < 0x20 || c > 0x7E) return "";
    out += static_cast<char>(c);
  }
  return out;
}

inline void removeTree(const std::wstring& path) {
  WIN32_FIND_DATAW entry;
  HANDLE find = FindFirstFileW((path + L"\\*").c_str(), &entry);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring name = entry.cFileName;
      if (name == L"." || name == L"..") continue;
      const std::wstring inside = path + L"\\" + name;
      SetFileAttributesW(inside.c_str(), FILE_ATTRIBUTE_NORMAL);
      if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
          !(entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        removeTree(inside);
      } else if (!DeleteFileW(inside.c_str())) {
        RemoveDirectoryW(inside.c_str());
      }
    } while (FindNextFileW(find, &entry));
    FindClose(find);
  }
  RemoveDirectoryW(path.c_str());
}

// The names in a folder, as the system spells them, in order.
inline std::vector<std::wstring> entriesOf(const std::wstring& folder) {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW entry;
  HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &entry);
  if (find == INVALID_HANDLE_VALUE) return names;
  do {
    if (std::wstring(entry.cFileName) != L"." && std::wstring(entry.cFileName) != L"..") {
      names.push_back(entry.cFileName);
    }
  } while (FindNextFileW(find, &entry));
  FindClose(find);
  std::sort(names.begin(), names.end());
  return names;
}

inline bool writeWholeFile(const std::wstring& path, const std::string& bytes) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const bool ok =
      WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
      written == bytes.size();
  CloseHandle(file);
  return ok;
}

// The bytes of a file, opened so that no holder of it can refuse; "<missing>" when it cannot be
// opened at all.
inline std::string readWholeFile(const std::wstring& path) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return "<missing>";
  std::string bytes;
  char buffer[65536];
  DWORD n = 0;
  while (ReadFile(file, buffer, sizeof buffer, &n, nullptr) && n > 0) bytes.append(buffer, n);
  CloseHandle(file);
  return bytes;
}

// A fresh folder in the system's temporary folder, in the long form ("\\?\C:\..."), removed
// with all it holds when the test ends.
class TestFolder {
 public:
  TestFolder() {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    static int made = 0;
    path_ = std::wstring(L"\\\\?\\") + temp + L"veldrix-host-" +
            std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++made);
    CreateDirectoryW(path_.c_str(), nullptr);
  }
  ~TestFolder() { removeTree(path_); }
  TestFolder(const TestFolder&) = delete;
  TestFolder& operator=(const TestFolder&) = delete;

  const std::wstring& path() const { return path_; }
  std::wstring path(const std::wstring& name) const { return path_ + L"\\" + name; }
  // The folder as the program names it: the usual form, without "\\?\".
  std::wstring plain() const { return path_.substr(4); }

 private:
  std::wstring path_;
};

}  // namespace veldrix
