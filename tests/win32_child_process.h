// Programs of the Windows build started from the Win32 tests: veldrix.exe beside the test
// executable, or the test executable itself, with its standard input and output on pipes, in a
// given folder, with the test's environment and a few entries changed.
#pragma once

#include <windows.h>

#include <cwchar>
#include <cwctype>
#include <string>
#include <vector>

namespace veldrix {

// The program `name` in the folder of the running test executable.
inline std::wstring besideTests(const std::wstring& name) {
  wchar_t self[MAX_PATH];
  DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring path(self, n);
  return path.substr(0, path.find_last_of(L"\\/") + 1) + name;
}

// The running test executable.
inline std::wstring testExecutable() {
  wchar_t self[MAX_PATH];
  DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
  return std::wstring(self, n);
}

class Win32Child {
 public:
  // `environment` entries ("NAME=value") replace the test's entries of the same name, or are
  // added; "NAME=" alone removes the entry.
  // A child started `suspended` waits for resume() before it runs.
  Win32Child(const std::wstring& program, const std::vector<std::wstring>& arguments,
             const std::wstring& folder, const std::vector<std::wstring>& environment,
             bool suspended = false) {
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    HANDLE childInput = nullptr, childOutput = nullptr;
    if (!CreatePipe(&childInput, &input_, &inherited, 0)) return;
    if (!CreatePipe(&output_, &childOutput, &inherited, 0)) return;
    SetHandleInformation(input_, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(output_, HANDLE_FLAG_INHERIT, 0);
    std::wstring commandLine = L"\"" + program + L"\"";
    for (const std::wstring& a : arguments) commandLine += L" \"" + a + L"\"";
    std::wstring block = environmentBlock(environment);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = childInput;
    startup.hStdOutput = childOutput;
    startup.hStdError = childOutput;
    PROCESS_INFORMATION started{};
    const DWORD flags =
        CREATE_UNICODE_ENVIRONMENT | CREATE_NO_WINDOW | (suspended ? CREATE_SUSPENDED : 0);
    if (CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, flags,
                       block.data(), folder.c_str(), &startup, &started)) {
      process_ = started.hProcess;
      thread_ = started.hThread;
      processId_ = started.dwProcessId;
    }
    CloseHandle(childInput);
    CloseHandle(childOutput);
  }
  ~Win32Child() {
    if (process_ && WaitForSingleObject(process_, 0) == WAIT_TIMEOUT) {
      TerminateProcess(process_, 1);
      WaitForSingleObject(process_, INFINITE);
    }
    closeInput();
    if (output_) CloseHandle(output_);
    if (thread_) CloseHandle(thread_);
    if (process_) CloseHandle(process_);
  }
  Win32Child(const Win32Child&) = delete;
  Win32Child& operator=(const Win32Child&) = delete;

  bool started() const { return process_ != nullptr; }
  DWORD processId() const { return processId_; }
  void resume() { ResumeThread(thread_); }
  const std::string& output() const { return text_; }

  // Reads standard output until it holds `text`; false when the output ends first.
  bool readUntil(const std::string& text) {
    while (text_.find(text) == std::string::npos) {
      if (!readSome()) return false;
    }
    return true;
  }
  void closeInput() {
    if (input_) CloseHandle(input_);
    input_ = nullptr;
  }
  // Whether the program is still running after `milliseconds` (the time it is given to end).
  bool runsAfter(DWORD milliseconds) {
    return WaitForSingleObject(process_, milliseconds) == WAIT_TIMEOUT;
  }
  void terminate() {
    TerminateProcess(process_, 1);
    WaitForSingleObject(process_, INFINITE);
  }
  // Reads the rest of the output and waits for the end; the exit status.
  DWORD wait() {
    closeInput();
    while (readSome()) {
    }
    WaitForSingleObject(process_, INFINITE);
    DWORD status = 0;
    GetExitCodeProcess(process_, &status);
    return status;
  }

 private:
  bool readSome() {
    char buffer[4096];
    DWORD n = 0;
    if (!ReadFile(output_, buffer, sizeof buffer, &n, nullptr) || n == 0) return false;
    text_.append(buffer, n);
    return true;
  }

  static std::wstring nameOf(const std::wstring& entry) {
    std::wstring name = entry.substr(0, entry.find(L'=', 1));
    for (wchar_t& c : name) c = static_cast<wchar_t>(towupper(c));
    return name;
  }

  static std::wstring environmentBlock(const std::vector<std::wstring>& changes) {
    std::vector<std::wstring> entries;
    wchar_t* own = GetEnvironmentStringsW();
    for (const wchar_t* e = own; *e; e += wcslen(e) + 1) entries.push_back(e);
    FreeEnvironmentStringsW(own);
    for (const std::wstring& change : changes) {
      const std::wstring name = nameOf(change);
      std::erase_if(entries, [&](const std::wstring& e) { return nameOf(e) == name; });
      if (change.size() > name.size() + 1) entries.push_back(change);
    }
    std::wstring block;
    for (const std::wstring& e : entries) block += e + L'\0';
    return block + L'\0';
  }

  HANDLE process_ = nullptr;
  HANDLE thread_ = nullptr;  // the first thread, for resume()
  DWORD processId_ = 0;
  HANDLE input_ = nullptr;
  HANDLE output_ = nullptr;
  std::string text_;
};

}  // namespace veldrix
