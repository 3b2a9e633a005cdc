// The built program with one system call failing, injected by strace: every call in turn that
// opens a file or directory, reads a directory's entries or cuts a file, with the errors a busy
// or locked-down system gives. An interrupted call is made again; no free handle and access
// denied keep their reasons wherever they are met.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/child_process.h"
#include "tests/temp_directory.h"
#include "tools/bitmap_builder.h"

namespace veldrix {
namespace {

namespace fs = std::filesystem;

const std::vector<std::string> kEnvironment = {"USER=tester", "PATH=/usr/bin:/bin", "LC_ALL=C",
                                               "TMP=work"};

// A conversion with its work files in a folder of the current directory.
struct Conversion {
  TempDirectory dir;
  Conversion() {
    dir.write("PIC.BMP", bmpBytes(pictureImage(64, 24, 5)));
    fs::create_directory(dir.path() / "work");
  }
  ChildResult run(const std::vector<std::string>& straceOptions) const {
    std::vector<std::string> argv{straceProgram(), "-qq"};
    argv.insert(argv.end(), straceOptions.begin(), straceOptions.end());
    argv.insert(argv.end(), {VELDRIX_BINARY, "pic"});
    return runChild(dir.path(), argv, "", kEnvironment);
  }
};

// A call of the program's own: its system call and its number among the calls of that name.
struct Call {
  std::string name;
  int number;
  std::string line;  // as strace shows it
};

// The calls of the given names that the conversion makes for its files, in order: the opens of
// names that are not absolute (those are the loader's and the C library's) and every other call.
std::vector<Call> programCalls(const std::vector<std::string>& names) {
  TempDirectory logs;
  const fs::path log = logs.path() / "calls";
  std::string trace = "trace=" + names[0];
  for (size_t i = 1; i < names.size(); ++i) trace += "," + names[i];
  Conversion conversion;
  ChildResult r = conversion.run({"-o", log.string(), "-e", trace});
  EXPECT_EQ(r.status, 0) << r.output << r.errors;
  std::vector<Call> calls;
  std::map<std::string, int> counts;
  std::istringstream lines(readFile(log));
  for (std::string line; std::getline(lines, line);) {
    const std::string name = line.substr(0, line.find('('));
    if (std::find(names.begin(), names.end(), name) == names.end()) continue;
    const int number = ++counts[name];
    if (name == "openat" && line.find(", \"/") != std::string::npos) continue;
    calls.push_back({name, number, line});
  }
  return calls;
}

// The time stamps vary from run to run.
std::string masked(const std::string& output) {
  return std::regex_replace(output, std::regex("\\d\\d:\\d\\d:\\d\\d"), "hh:mm:ss");
}

// Whether `output` ends with the failure report of `message`.
bool endsWithReport(const std::string& output, const std::string& message) {
  return std::regex_search(output, std::regex("\r\n" + message +
                                              " in module VELDRIX  at address "
                                              "[0-9A-F]{4}:[0-9A-F]{4}\r\n$"));
}

class InjectedErrors : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(straceProgram().empty()) << "strace is needed (tools/run_tests.sh installs it)";
    Conversion conversion;
    clean_ = conversion.run({"-o", "/dev/null"});
    ASSERT_EQ(clean_.status, 0) << clean_.output;
    cleanMag_ = readFile(conversion.dir.path() / "PIC.MAG");
    ASSERT_TRUE(cleanMag_.starts_with("MAKI02"));
  }

  // Runs the conversion with `call` failing with `error`. An empty `message`: the run must end
  // exactly as without the failure; otherwise it may also end with the report of `message`.
  // Gives whether it ended with the report.
  bool runsAsExpected(const Call& call, const std::string& error, const std::string& message) {
    SCOPED_TRACE(error + " in " + call.line);
    Conversion conversion;
    ChildResult r = conversion.run(
        {"-o", "/dev/null", "-e", "trace=" + call.name, "-e",
         "inject=" + call.name + ":error=" + error + ":when=" + std::to_string(call.number)});
    if (!message.empty() && r.status == 255 && endsWithReport(r.output, message)) return true;
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(masked(r.output), masked(clean_.output));
    EXPECT_TRUE(readFile(conversion.dir.path() / "PIC.MAG") == cleanMag_) << "the MAG file differs";
    EXPECT_EQ(conversion.dir.entries("work"), std::set<std::string>{});
    return false;
  }

  ChildResult clean_;
  std::string cleanMag_;
};

TEST_F(InjectedErrors, AnInterruptedCallIsMadeAgain) {
  const std::vector<Call> calls = programCalls({"openat", "getdents64", "ftruncate"});
  for (const char* name : {"openat", "getdents64", "ftruncate"}) {
    EXPECT_TRUE(std::any_of(calls.begin(), calls.end(), [&](const Call& c) {
      return c.name == name;
    })) << name;
  }
  for (const Call& call : calls) runsAsExpected(call, "EINTR", "");
}

TEST_F(InjectedErrors, NoFreeHandleAndAccessDeniedKeepTheirReasons) {
  const std::vector<Call> calls = programCalls({"openat"});
  struct Case {
    const char* error;
    const char* message;
  };
  for (const Case& c :
       {Case{"EMFILE", "Too many files"}, Case{"EACCES", "Path/File access error"}}) {
    int reports = 0;
    for (const Call& call : calls) reports += runsAsExpected(call, c.error, c.message);
    // Most opens stop the run; those that may fail (the lock of the work directory, a weaker
    // access) end it as without the failure.
    EXPECT_GT(reports, static_cast<int>(calls.size()) / 2) << c.error;
  }
}

}  // namespace
}  // namespace veldrix
