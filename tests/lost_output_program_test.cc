// The built program with a standard output that cannot be written: the run goes on as before,
// and its end names the reason on standard error and turns a status of 0 into 255.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "tests/child_process.h"
#include "tests/temp_directory.h"
#include "tools/bitmap_builder.h"

namespace veldrix {
namespace {

const std::vector<std::string> kEnvironment = {"USER=tester", "PATH=/usr/bin:/bin", "LC_ALL=C"};

// Standard output on the full device: every write fails with ENOSPC.
void outputToFullDevice() {
  int full = open("/dev/full", O_WRONLY);
  if (full < 0 || dup2(full, STDOUT_FILENO) < 0) _exit(126);
  close(full);
}

// Standard output on a pipe that nobody reads any more: every write fails with EPIPE.
void outputToClosedPipe() {
  int ends[2];
  if (pipe(ends) != 0 || dup2(ends[1], STDOUT_FILENO) < 0) _exit(126);
  close(ends[0]);
  close(ends[1]);
}

TEST(LostOutput, TheRunGoesOnAndItsEndSaysWhy) {
  const std::string bitmap = bmpBytes(pictureImage(64, 24, 5));
  TempDirectory reference;
  reference.write("PIC.BMP", bitmap);
  ChildResult made = runProgram(reference.path(), {"pic"}, "", kEnvironment);
  ASSERT_EQ(made.status, 0);
  ASSERT_EQ(made.errors, "");
  const std::string mag = readFile(reference.path() / "PIC.MAG");

  struct Case {
    const char* label;
    std::function<void()> output;
    std::vector<std::string> args;
    std::string input;
    std::string tmp;
    std::string errors;
    std::set<std::string> files;
  };
  const std::string full = "veldrix: standard output: No space left on device\n";
  const std::set<std::string> converted = {"PIC.BMP", "PIC.MAG"};
  const Case cases[] = {
      {"full device", outputToFullDevice, {"pic"}, "", "", full, converted},
      {"closed pipe",
       outputToClosedPipe,
       {"pic"},
       "",
       "",
       "veldrix: standard output: Broken pipe\n",
       converted},
      {"full device, at the prompt", outputToFullDevice, {}, "pic\r\n\r\n", "", full, converted},
      // A failure keeps its status; its report was lost with the rest.
      {"full device, a failure", outputToFullDevice, {"pic"}, "", "nowhere", full, {"PIC.BMP"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TempDirectory dir;
    dir.write("PIC.BMP", bitmap);
    std::vector<std::string> env = kEnvironment;
    env.push_back("TMP=" + c.tmp);
    ChildResult r = runProgram(dir.path(), c.args, c.input, env, c.output);
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.errors, c.errors);
    EXPECT_EQ(dir.entries(), c.files);
    if (c.files.count("PIC.MAG")) {
      EXPECT_TRUE(readFile(dir.path() / "PIC.MAG") == mag) << "the MAG file differs";
    }
  }
}

}  // namespace
}  // namespace veldrix
