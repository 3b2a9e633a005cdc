/*
 * Starts programs with fork and execve and gathers their results. runChild feeds the input and
 * drains both output streams in one poll loop, so that neither process stays blocked on a full
 * pipe, and then reaps the child; runProgram does the same with the built binary put before the
 * arguments. startChild only launches, and its process id has to go to waitForChild to get the
 * exit status. The remaining helpers stand apart: one masks varying text in an output, the other
 * searches the PATH.
 */
#include "tests/child_process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <regex>
#include <sstream>

namespace veldrix {

namespace {

// The strings as the null-terminated array of pointers that execve takes; the strings must
// outlive it.
std::vector<char*> pointersTo(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (auto& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

ChildResult runChild(const std::filesystem::path& directory, const std::vector<std::string>& argv,
                     const std::string& input, const std::vector<std::string>& env,
                     const std::function<void()>& inChild) {
  int in[2], out[2], err[2];
  if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) {
    ADD_FAILURE() << "pipe";
    return {};
  }
  // execve takes pointers to non-const characters, so the const arguments are copied first. The
  // copies live until the function returns, as the pointer arrays need.
  std::vector<std::string> argStrings = argv, envStrings = env;
  std::vector<char*> args = pointersTo(argStrings), envp = pointersTo(envStrings);

  pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], STDIN_FILENO);
    dup2(out[1], STDOUT_FILENO);
    dup2(err[1], STDERR_FILENO);
    // The child must keep no spare pipe ends: with its own copy of in[1] open, its standard input
    // would never reach end of file.
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
    if (chdir(directory.c_str()) != 0) _exit(126);
    // The hook runs after the redirections and the chdir, so it can override both; a relative
    // argv[0] is then looked up from the directory it leaves.
    if (inChild) inChild();
    execve(args[0], args.data(), envp.data());
    _exit(127);
  }
  // Only with the parent's copies of the write ends closed can the reads below see end of file.
  close(in[0]);
  close(out[1]);
  close(err[1]);
  ChildResult r;
  size_t written = 0;
  int inFd = in[1];
  // Non-blocking, so that an input larger than the pipe's free space gives a partial write instead
  // of stopping the parent while the child waits for its output to be read.
  fcntl(inFd, F_SETFL, O_NONBLOCK);
  if (input.empty()) {
    close(inFd);
    inFd = -1;
  }
  bool outOpen = true, errOpen = true;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (outOpen || errOpen) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      ADD_FAILURE() << "the program did not finish; output so far: " << r.output;
      break;
    }
    // A finished stream keeps its place with no events requested, so the indexes given to drain
    // stay valid. The input comes last and is dropped by the count alone. The timeout of 100 ms
    // brings the loop back to the deadline check when nothing happens.
    pollfd fds[3] = {{out[0], static_cast<short>(outOpen ? POLLIN : 0), 0},
                     {err[0], static_cast<short>(errOpen ? POLLIN : 0), 0},
                     {inFd, POLLOUT, 0}};
    if (poll(fds, inFd >= 0 ? 3 : 2, 100) < 0 && errno != EINTR) break;
    char buffer[4096];
    auto drain = [&](int index, int fd, bool& open, std::string& into) {
      if (!open || !(fds[index].revents & (POLLIN | POLLHUP | POLLERR))) return;
      ssize_t n = read(fd, buffer, sizeof buffer);
      if (n > 0) {
        into.append(buffer, static_cast<size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        open = false;
      }
    };
    drain(0, out[0], outOpen, r.output);
    drain(1, err[0], errOpen, r.errors);
    if (inFd >= 0 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP))) {
      ssize_t n = write(inFd, input.data() + written, input.size() - written);
      if (n > 0) written += static_cast<size_t>(n);
      // Closing after the last byte gives the child its end of file; a full pipe or an interrupted
      // call leaves the descriptor open for another try.
      if ((n < 0 && errno != EAGAIN && errno != EINTR) || written == input.size()) {
        close(inFd);
        inFd = -1;
      }
    }
  }
  if (inFd >= 0) close(inFd);
  close(out[0]);
  close(err[0]);
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  // A child ended by a signal, such as the SIGKILL at the deadline, has no exit status and gives
  // -1.
  r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  return r;
}

ChildResult runProgram(const std::filesystem::path& directory, const std::vector<std::string>& args,
                       const std::string& input, const std::vector<std::string>& env,
                       const std::function<void()>& inChild) {
  std::vector<std::string> argv{VELDRIX_BINARY};
  argv.insert(argv.end(), args.begin(), args.end());
  return runChild(directory, argv, input, env, inChild);
}

pid_t startChild(const std::filesystem::path& directory, const std::vector<std::string>& argv,
                 const std::vector<std::string>& env, const std::filesystem::path& outputFile) {
  std::vector<std::string> argStrings = argv, envStrings = env;
  std::vector<char*> args = pointersTo(argStrings), envp = pointersTo(envStrings);
  pid_t pid = fork();
  if (pid == 0) {
    int in = open("/dev/null", O_RDONLY);
    // Opened before the chdir, so a relative outputFile is resolved from the caller's directory.
    int output = open(outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || output < 0 || chdir(directory.c_str()) != 0) _exit(127);
    dup2(in, STDIN_FILENO);
    // Both streams share one open file and so one offset: their texts follow each other instead of
    // overwriting.
    dup2(output, STDOUT_FILENO);
    dup2(output, STDERR_FILENO);
    execve(args[0], args.data(), envp.data());
    _exit(127);
  }
  return pid;
}

int waitForChild(pid_t pid) {
  int status = 0;
  // waitpid would take -1 or 0 as a request for other children, so a failed start is turned away
  // first.
  if (pid <= 0 || waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string masked(const std::string& output) {
  std::string text = std::regex_replace(output, std::regex("\\d\\d:\\d\\d:\\d\\d"), "hh:mm:ss");
  return std::regex_replace(text, std::regex("at address [0-9A-F]{4}:[0-9A-F]{4}\r\n"),
                            "at address ADDR\r\n");
}

std::string straceProgram() {
  std::istringstream path(getenv("PATH") ? getenv("PATH") : "");
  for (std::string dir; std::getline(path, dir, ':');) {
    std::filesystem::path candidate = std::filesystem::path(dir) / "strace";
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return "";
}

}  // namespace veldrix
