// veldrix and mag2png started with standard input, output or error closed: a file the program
// opens must never take one of those descriptors.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/child_process.h"
#include "tests/temp_directory.h"
#include "tools/bitmap_builder.h"

namespace veldrix {
namespace {

namespace fs = std::filesystem;

const std::vector<std::string> kEnvironment = {"USER=tester", "PATH=/usr/bin:/bin", "LC_ALL=C"};

std::string describe(const std::vector<int>& closed) {
  std::string text = "closed:";
  for (int fd : closed) text += " " + std::to_string(fd);
  return text;
}

// Closes the descriptors in the child just before the program starts.
std::function<void()> closing(const std::vector<int>& closed) {
  return [closed] {
    for (int fd : closed) close(fd);
  };
}

// The MAG file of `bitmap` from a run with every descriptor open.
std::string referenceMag(const std::string& bitmap) {
  TempDirectory dir;
  dir.write("PIC.BMP", bitmap);
  ChildResult r = runChild(dir.path(), {VELDRIX_BINARY, "pic"}, "", kEnvironment);
  EXPECT_EQ(r.status, 0) << r.output;
  return readFile(dir.path() / "PIC.MAG");
}

TEST(StandardDescriptors, ClosedOnesLeaveTheBitmapAndTheMagAsTheyShouldBe) {
  const std::string bitmap = bmpBytes(pictureImage(64, 24, 5));
  const std::string mag = referenceMag(bitmap);
  ASSERT_TRUE(mag.starts_with("MAKI02"));
  struct Case {
    bool atPrompt;
    std::vector<int> closed;
  };
  const Case cases[] = {
      {false, {0}}, {false, {1}}, {false, {2}}, {false, {0, 1, 2}}, {true, {1}}, {true, {1, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(describe(c.closed) + (c.atPrompt ? ", at the prompt" : ", command line"));
    TempDirectory dir;
    dir.write("PIC.BMP", bitmap);
    std::vector<std::string> argv{VELDRIX_BINARY};
    if (!c.atPrompt) argv.push_back("pic");
    ChildResult r = runChild(dir.path(), argv, c.atPrompt ? "pic\r\n\r\n" : "", kEnvironment,
                             closing(c.closed));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(readFile(dir.path() / "PIC.BMP"), bitmap);
    EXPECT_EQ(readFile(dir.path() / "PIC.MAG"), mag);
    EXPECT_EQ(dir.entries(), (std::set<std::string>{"PIC.BMP", "PIC.MAG"}));
  }
}

// Where descriptor `fd` of process `pid` leads; empty when it is closed.
std::string target(pid_t pid, int fd) {
  std::error_code error;
  fs::path link =
      fs::read_symlink("/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd), error);
  return error ? "" : link.string();
}

// mag2png holds its MAG file open while it reads it: with the MAG file a FIFO, the test looks at
// the program's descriptors while it waits for the bytes.
TEST(StandardDescriptors, ClosedOnesAreTheNullDeviceInMag2png) {
  const std::string mag = referenceMag(bmpBytes(pictureImage(64, 24, 5)));
  ASSERT_TRUE(mag.starts_with("MAKI02"));
  TempDirectory reference;
  reference.write("PIC.MAG", mag);
  ChildResult made = runChild(reference.path(), {MAG2PNG_BINARY, "PIC.MAG"}, "", kEnvironment);
  ASSERT_EQ(made.status, 0) << made.errors;
  const std::string png = readFile(reference.path() / "PIC.PNG");

  for (const std::vector<int>& closed :
       {std::vector<int>{0}, std::vector<int>{1}, std::vector<int>{2}, std::vector<int>{0, 1, 2}}) {
    SCOPED_TRACE(describe(closed));
    TempDirectory dir;
    const fs::path fifo = dir.path() / "PIC.MAG";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    std::string program = MAG2PNG_BINARY, magName = fifo.string(),
                pngName = (dir.path() / "PIC.PNG").string();
    char* argv[] = {program.data(), magName.data(), pngName.data(), nullptr};
    std::vector<std::string> envStrings = kEnvironment;
    std::vector<char*> envp;
    for (std::string& e : envStrings) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
      int null = open("/dev/null", O_RDWR);
      for (int fd = 0; fd <= 2; ++fd) dup2(null, fd);
      if (null > 2) close(null);
      for (int fd : closed) close(fd);
      execve(argv[0], argv, envp.data());
      _exit(127);
    }
    ASSERT_GT(pid, 0);
    // The program's open of the FIFO returns once a writer has it open too; then wait until
    // the program holds it.
    int writer = -1;
    bool holding = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!holding && std::chrono::steady_clock::now() < deadline) {
      if (writer < 0) writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
      for (int fd = 0; fd < 16 && writer >= 0 && !holding; ++fd) {
        holding = target(pid, fd) == magName;
      }
      if (!holding) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(holding);
    for (int fd : closed) EXPECT_EQ(target(pid, fd), "/dev/null") << "descriptor " << fd;
    if (writer >= 0) {
      fcntl(writer, F_SETFL, 0);
      EXPECT_EQ(write(writer, mag.data(), mag.size()), static_cast<ssize_t>(mag.size()));
      close(writer);
    } else {
      kill(pid, SIGKILL);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(readFile(dir.path() / "PIC.PNG"), png);
  }
}

}  // namespace
}  // namespace veldrix
