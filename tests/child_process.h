// A program as a child process, with standard input, output and error on pipes, for the tests
// that run the built (or installed) programs.
#pragma once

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

}  // namespace veldrix
