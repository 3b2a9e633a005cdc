// mag2png with one of its opens interrupted by a signal, injected by strace: each open of its
// own files (the MAG file, the new PNG file beside its name) is made again, and the run ends as
// it would without the interruption.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/child_process.h"
#include "tests/fake_run.h"
#include "tests/temp_directory.h"
#include "tools/bitmap_builder.h"

namespace veldrix {
namespace {

namespace fs = std::filesystem;

// LeakSanitizer cannot look for leaks in a process that strace traces: in a sanitizer build it
// would end the run with a fault of its own.
const std::vector<std::string> kEnvironment = {"PATH=/usr/bin:/bin", "LC_ALL=C",
                                               "ASAN_OPTIONS=detect_leaks=0"};

// A MAG file as the converter writes it.
Bytes convertedMag() {
  MemoryHost host;
  host.tail = " PIC";
  host.addFile("C:\\PIC.BMP", bmpBytes(pictureImage(64, 24, 9)));
  RunOutcome outcome = runProgram(host);
  EXPECT_EQ(outcome.status, 0) << outcome.output;
  return host.hasFile("C:\\PIC.MAG") ? host.fileData("C:\\PIC.MAG") : "";
}

// mag2png PIC.MAG OUT.png under strace with the given options, in a fresh directory.
struct Mag2pngRun {
  TempDirectory dir;
  ChildResult result;
  Mag2pngRun(const Bytes& mag, const std::vector<std::string>& straceOptions) {
    dir.write("PIC.MAG", mag);
    std::vector<std::string> argv{straceProgram(), "-qq"};
    argv.insert(argv.end(), straceOptions.begin(), straceOptions.end());
    argv.insert(argv.end(), {MAG2PNG_BINARY, "PIC.MAG", "OUT.png"});
    result = runChild(dir.path(), argv, "", kEnvironment);
  }
};

TEST(Mag2pngInterrupted, AnInterruptedOpenIsMadeAgain) {
  ASSERT_FALSE(straceProgram().empty()) << "strace is needed (tools/run_tests.sh installs it)";
  const Bytes mag = convertedMag();
  ASSERT_TRUE(mag.starts_with("MAKI02"));
  TempDirectory logs;
  const fs::path log = logs.path() / "calls";
  Mag2pngRun clean(mag, {"-o", log.string(), "-e", "trace=openat"});
  ASSERT_EQ(clean.result.status, 0) << clean.result.errors;
  const std::string png = readFile(clean.dir.path() / "OUT.png");
  ASSERT_FALSE(png.empty());
  // The opens of names that are not absolute: the program's own (the loader's are absolute).
  std::vector<int> own;
  std::istringstream lines(readFile(log));
  int number = 0;
  for (std::string line; std::getline(lines, line);) {
    if (!line.starts_with("openat(")) continue;
    ++number;
    if (line.find(", \"/") == std::string::npos) own.push_back(number);
  }
  ASSERT_EQ(own.size(), 2u) << readFile(log);  // PIC.MAG and the new file beside OUT.png
  for (int call : own) {
    SCOPED_TRACE("openat number " + std::to_string(call));
    Mag2pngRun run(mag, {"-o", "/dev/null", "-e", "trace=openat", "-e",
                         "inject=openat:error=EINTR:when=" + std::to_string(call)});
    EXPECT_EQ(run.result.status, 0) << run.result.errors;
    EXPECT_EQ(run.result.errors, "");
    EXPECT_TRUE(readFile(run.dir.path() / "OUT.png") == png) << "the PNG file differs";
    EXPECT_EQ(run.dir.entries(), (std::set<std::string>{"OUT.png", "PIC.MAG"}));
  }
}

}  // namespace
}  // namespace veldrix
