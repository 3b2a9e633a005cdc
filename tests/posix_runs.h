// FileSlots and whole runs on the POSIX host inside a test program: a host whose end of the
// process throws, so that the test goes on; and a run in a child process, for the cases that
// have to end the process.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>

#include "fileslots/file_slots.h"
#include "host/posix_host.h"

namespace veldrix {

// The character set of the C locale, as the C library names it: every byte passes unchanged.
inline constexpr char kCCodeset[] = "ANSI_X3.4-1968";

// Thrown by InProcessHost::exitProcess.
struct RunEnded : std::runtime_error {
  explicit RunEnded(int exitStatus)
      : std::runtime_error("the run ended with status " + std::to_string(exitStatus)),
        status(exitStatus) {}
  int status;
};

// The POSIX host, except that ending the process throws RunEnded: a test that fails
// unexpectedly then reports the failure instead of ending the whole test program.
class InProcessHost : public PosixHost {
 public:
  using PosixHost::PosixHost;
  [[noreturn]] void exitProcess(int status) override { throw RunEnded(status); }
};

struct ChildEnd {
  int status = -1;  // exit status, or -1 when the child did not exit normally
  std::string output;
};

// Runs `action` in a child process on file slots over a POSIX host of its own (the program
// name "veldrix", no environment, the character set `codeset` outside), standard input from
// /dev/null and standard output into a pipe; the child ends with status 0 when `action` returns.
inline ChildEnd runSlotsInChild(const std::function<void(FileSlots&)>& action,
                                const std::string& codeset = kCCodeset) {
  ChildEnd end;
  int ends[2];
  if (pipe(ends) != 0) return end;
  std::fflush(stdout);
  pid_t pid = fork();
  if (pid == 0) {
    dup2(ends[1], STDOUT_FILENO);
    close(ends[0]);
    close(ends[1]);
    int null = open("/dev/null", O_RDONLY);
    dup2(null, STDIN_FILENO);
    char program[] = "veldrix";
    char* argv[] = {program, nullptr};
    char* envp[] = {nullptr};
    PosixHost host(1, argv, envp, codeset);
    FileSlots slots(host);
    action(slots);
    _exit(0);
  }
  close(ends[1]);
  char buffer[512];
  for (ssize_t n; (n = read(ends[0], buffer, sizeof buffer)) > 0;) {
    end.output.append(buffer, static_cast<size_t>(n));
  }
  close(ends[0]);
  int status = 0;
  if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) end.status = WEXITSTATUS(status);
  return end;
}

// An absolute POSIX path as an MS-DOS name on drive C: "/tmp/x" is "C:\tmp\x".
inline std::string dosNameOf(const std::filesystem::path& path) {
  std::string name = "C:" + path.string();
  for (char& c : name) {
    if (c == '/') c = '\\';
  }
  return name;
}

}  // namespace veldrix
