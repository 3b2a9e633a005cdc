// console_event: starts a program in this console and delivers a console event to it the way
// Windows does, for the whole-program tests of the Windows build under wine (wine in a terminal
// raises Ctrl+C but neither Ctrl+Break nor the closing of the window).
//
//   console_event [--log FILE] [--output-mode HEX] EVENT WHEN PROGRAM [ARGUMENT...]
//
// EVENT is the event's number (0 Ctrl+C, 1 Ctrl+Break, 2 close, 5 logoff, 6 shutdown), or
// "none" to let the program end by itself (the keys of a terminal, say). The event is
// delivered once WHEN holds: "modes", the console's input or output mode differs from the one
// found at the start (the program has set its own); "file:PATTERN", a file matching PATTERN
// exists. Windows delivers an event by starting a thread in the process at the system's control
// routine with the event as its argument; so does this program. It prints the console's modes
// before the program starts, once WHEN holds and after the program ends, and the program's exit
// status:
//
//   modes before: INPUT OUTPUT
//   modes during: INPUT OUTPUT
//   status: STATUS
//   modes after: INPUT OUTPUT
//
// in hexadecimal ("none" for the modes without a console). It ends with status 0, or 1 when
// something failed (with a line that says what). --output-mode first sets the console's output
// mode to HEX, before the modes are taken. --log writes the same lines to FILE too: on the screen
// the program's own output, its cursor moved by the line editor, may land in the middle of one.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

struct Modes {
  DWORD input = 0, output = 0;
  bool console = false;
  bool operator==(const Modes& other) const {
    return console == other.console && input == other.input && output == other.output;
  }
};

Modes consoleModes() {
  Modes m;
  m.console = GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &m.input) &&
              GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &m.output);
  return m;
}

FILE* gLog = nullptr;

// One line of the report, on standard output and in the log.
void report(const char* line) {
  std::fputs(line, stdout);
  std::fflush(stdout);
  if (gLog) {
    std::fputs(line, gLog);
    std::fflush(gLog);
  }
}

void printModes(const char* when, const Modes& m) {
  char line[64];
  if (m.console) {
    std::snprintf(line, sizeof line, "modes %s: %lx %lx\n", when, m.input, m.output);
  } else {
    std::snprintf(line, sizeof line, "modes %s: none\n", when);
  }
  report(line);
}

int fail(const char* what) {
  std::printf("console_event: %s (error %lu)\n", what, GetLastError());
  std::fflush(stdout);
  return 1;
}

// The command line of the program: its arguments quoted as the C runtime splits them.
std::wstring commandLine(int argc, wchar_t** argv) {
  std::wstring line;
  for (int i = 0; i < argc; ++i) {
    if (i > 0) line += L' ';
    line += L'"';
    size_t backslashes = 0;
    for (const wchar_t* c = argv[i]; *c; ++c) {
      if (*c == L'\\') {
        ++backslashes;
        continue;
      }
      line.append(*c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
      backslashes = 0;
      line += *c;
    }
    line.append(2 * backslashes, L'\\');
    line += L'"';
  }
  return line;
}

bool fileExists(const wchar_t* pattern) {
  WIN32_FIND_DATAW found;
  HANDLE find = FindFirstFileW(pattern, &found);
  if (find == INVALID_HANDLE_VALUE) return false;
  FindClose(find);
  return true;
}

// This program outlives a Ctrl+C of the console, which reaches every process in it.
BOOL WINAPI outlive(DWORD) {
  return TRUE;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc > 2 && std::wcscmp(argv[1], L"--log") == 0) {
    gLog = _wfopen(argv[2], L"w");
    if (!gLog) return fail("cannot make the log");
    argc -= 2;
    argv += 2;
  }
  if (argc > 2 && std::wcscmp(argv[1], L"--output-mode") == 0) {
    if (!SetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), std::wcstoul(argv[2], nullptr, 16))) {
      return fail("cannot set the output mode");
    }
    argc -= 2;
    argv += 2;
  }
  if (argc < 4) {
    std::fputs(
        "usage: console_event [--log FILE] [--output-mode HEX] EVENT WHEN PROGRAM [ARGUMENT...]\n",
        stderr);
    return 2;
  }
  const bool none = std::wcscmp(argv[1], L"none") == 0;
  const DWORD event = none ? 0 : static_cast<DWORD>(std::wcstoul(argv[1], nullptr, 10));
  const std::wstring when = argv[2];
  SetConsoleCtrlHandler(outlive, TRUE);

  const Modes before = consoleModes();
  printModes("before", before);
  std::wstring line = commandLine(argc - 3, argv + 3);
  STARTUPINFOW start{};
  start.cb = sizeof start;
  PROCESS_INFORMATION child{};
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &start,
                      &child)) {
    return fail("cannot start the program");
  }
  CloseHandle(child.hThread);

  // Waits until the program is where the event should reach it, or has ended. The program sets
  // the input mode and then the output mode, so a change of one is followed by a wait until
  // neither has changed for a while (on a busy machine the second may come much later).
  constexpr int kSettledPolls = 30;  // of 10 ms each
  Modes during = before;
  int settled = -1;  // polls without a change since the first change, -1 before it
  while (WaitForSingleObject(child.hProcess, 10) == WAIT_TIMEOUT) {
    if (when == L"modes") {
      const Modes now = consoleModes();
      if (settled < 0 && now == before) continue;
      settled = now == during ? settled + 1 : 0;
      during = now;
      if (settled >= kSettledPolls) break;
    } else if (when.starts_with(L"file:") && fileExists(when.c_str() + 5)) {
      break;
    }
  }
  printModes("during", consoleModes());
  if (!none) {
    // The control routine lies in a system library that every process has at the same address.
    HMODULE system = GetModuleHandleW(L"kernelbase.dll");
    FARPROC routine = system ? GetProcAddress(system, "CtrlRoutine") : nullptr;
    if (!routine) return fail("no control routine");
    HANDLE thread = CreateRemoteThread(
        child.hProcess, nullptr, 0,
        reinterpret_cast<LPTHREAD_START_ROUTINE>(reinterpret_cast<void*>(routine)),
        reinterpret_cast<void*>(static_cast<uintptr_t>(event)), 0, nullptr);
    if (!thread) return fail("cannot deliver the event");
    CloseHandle(thread);
  }

  WaitForSingleObject(child.hProcess, INFINITE);
  DWORD status = 0;
  GetExitCodeProcess(child.hProcess, &status);
  CloseHandle(child.hProcess);
  char statusLine[32];
  std::snprintf(statusLine, sizeof statusLine, "status: %lx\n", status);
  report(statusLine);
  printModes("after", consoleModes());
  return 0;
}
