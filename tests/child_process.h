// The built programs as child processes, for the tests that run build/veldrix, mag2png or an
// installed copy: with standard input, output and error on pipes (runChild, runProgram), or
// started to run beside others with their output going into a file (startChild).
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace veldrix {

struct ChildResult {
  int status = -1;  // the exit status, or -1 when the child did not exit normally
  std::string output;
  std::string errors;
};

// Runs argv[0] (a path) with the arguments after it in `directory`, with exactly the
// environment `env`, feeding `input` to its standard input. `inChild`, when given, runs in the
// child just before the program starts (to set a limit, change the current directory and the
// like). Gives up after a generous deadline rather than hanging.
ChildResult runChild(const std::filesystem::path& directory, const std::vector<std::string>& argv,
                     const std::string& input, const std::vector<std::string>& env,
                     const std::function<void()>& inChild = nullptr);

// build/veldrix with `args`, as runChild runs it.
ChildResult runProgram(const std::filesystem::path& directory, const std::vector<std::string>& args,
                       const std::string& input, const std::vector<std::string>& env,
                       const std::function<void()>& inChild = nullptr);

// Starts argv[0] in `directory` with exactly the environment `env`, standard input from
// /dev/null, standard output and error into `outputFile`; returns its process id without
// waiting (-1 when it could not be started).
pid_t startChild(const std::filesystem::path& directory, const std::vector<std::string>& argv,
                 const std::vector<std::string>& env, const std::filesystem::path& outputFile);

// Waits for a child that startChild started: its exit status, or -1.
int waitForChild(pid_t pid);

// The program's output with what varies from run to run masked: the time stamps ("hh:mm:ss")
// and the failure report's address ("ADDR"); everything else must match byte for byte.
std::string masked(const std::string& output);

// strace from the PATH (tools/run_tests.sh installs it), for the tests that inject failing
// system calls; empty when there is none.
std::string straceProgram();

}  // namespace veldrix
