// The built program as a child process, with standard input and output redirected to pipes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>

#include "tests/child_process.h"
#include "tests/temp_directory.h"
#include "tools/bitmap_builder.h"

namespace veldrix {
namespace {

namespace fs = std::filesystem;

using Result = ChildResult;

// The C locale: every byte passes between the program and the system as it is.
const std::vector<std::string> kEnvironment = {"USER=tester", "PATH=/usr/bin:/bin", "LC_ALL=C"};
const char kProgress[] =
    "hh:mm:ss  make flag pic\r\n"
    "hh:mm:ss  xor flag\r\n"
    "hh:mm:ss  make flag_a flag_b\r\n"
    "hh:mm:ss  make mag\r\n";
const std::set<std::string> kConverted = {"PIC.BMP", "PIC.MAG"};

std::string bitmap(std::optional<int32_t> fileSizeField = std::nullopt) {
  BmpOptions options;
  options.fileSizeField = fileSizeField;
  return bmpBytes(pictureImage(64, 24, 5), options);
}

std::string closingLine(int32_t fileSizeField, int32_t magSize, const std::string& ratio) {
  return "hh:mm:ss  end ( " + std::to_string(fileSizeField) + " \x81\xA8 " +
         std::to_string(magSize) + " [" + ratio + "%] )\r\n";
}

// The size of the MAG file of `bitmap()`, from a first conversion.
int32_t magSize() {
  static int32_t size = [] {
    TempDirectory dir;
    dir.write("PIC.BMP", bitmap());
    Result r = runProgram(dir.path(), {"pic"}, "", kEnvironment);
    EXPECT_EQ(r.status, 0) << r.output;
    std::error_code error;
    return static_cast<int32_t>(fs::file_size(dir.path() / "PIC.MAG", error));
  }();
  return size;
}

TEST(EndToEnd, CommandLineConversion) {
  const int32_t size = magSize();
  ASSERT_GT(size, 127);
  TempDirectory dir;
  dir.write("PIC.BMP", bitmap(4 * size));
  Result r = runProgram(dir.path(), {"pic.bmp"}, "", kEnvironment);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(masked(r.output),
            "bmp-name:PIC\r\n" + std::string(kProgress) + closingLine(4 * size, size, " 25.0"));
  EXPECT_TRUE(std::regex_match(r.output, std::regex("bmp-name:PIC\r\n"
                                                    "(\\d\\d:\\d\\d:\\d\\d  [a-z_ ]+\r\n){4}"
                                                    "\\d\\d:\\d\\d:\\d\\d  end [^\r\n]+\r\n")));
  EXPECT_EQ(r.errors, "");
  EXPECT_EQ(dir.entries(), kConverted);  // the work files are gone
  std::ifstream mag(dir.path() / "PIC.MAG", std::ios::binary);
  std::string header(32, '\0');
  mag.read(header.data(), 32);
  EXPECT_EQ(header, "MAKI02  PC98 tester" + std::string(12, ' ') + " ");
}

TEST(EndToEnd, InteractiveWithRedirectedInput) {
  const int32_t size = magSize();
  ASSERT_GT(size, 127);
  // Host text files end lines with LF; CR LF counts as one line end as well.
  for (const std::string input : {"pic\n\n", "pic\r\n\r\n", "pic\rpic\n\r"}) {
    TempDirectory dir;
    dir.write("PIC.BMP", bitmap(size));
    Result r = runProgram(dir.path(), {}, input, kEnvironment);
    EXPECT_EQ(r.status, 0) << input;
    std::string once = std::string(kProgress) + closingLine(size, size, "100.0");
    std::string expected = input.starts_with("pic\rpic")
                               ? "bmp-name:pic\r\n" + once + "bmp-name:pic\r\n" + once
                               : "bmp-name:pic\r\n" + once;
    EXPECT_EQ(masked(r.output), expected + "bmp-name:\r\n") << input;
    EXPECT_EQ(dir.entries(), kConverted);
  }
}

// A run of the program: its command line, its input and what it must print and end with.
struct RunCase {
  const char* what;
  std::vector<std::string> args;
  std::string input;
  std::string output;
  int status;
};

TEST(EndToEnd, RunsWithoutAConversion) {
  using Case = RunCase;
  const Case cases[] = {
      {"missing bitmap", {"nope.bmp"}, "", "bmp-name:NOPE\r\n", 0},
      {"empty answer", {}, "\n", "bmp-name:\r\n", 0},
      {"blanks-only answer", {}, "   \n", "bmp-name:   \r\n", 0},
      {"redo from start", {}, "a,b\n\n", "bmp-name:a,b\r\n\r\nRedo from start\r\nbmp-name:\r\n", 0},
      {"break",
       {},
       "pi\x03"
       "c\n",
       "bmp-name:pi*Break*",
       0},
      {"dot answer",
       {},
       ".\n",
       "bmp-name:.\r\n\r\nBad file name in module VELDRIX  at address ADDR\r\n",
       255},
      {"dot tail",
       {".bmp"},
       "",
       "bmp-name:\r\n\r\nBad file name in module VELDRIX  at address ADDR\r\n",
       255},
      {"nine bytes",
       {"abcdefghi"},
       "",
       "bmp-name:ABCDEFGHI\r\n\r\nBad file name in module VELDRIX  at address ADDR\r\n",
       255},
      {"no input",
       {},
       "",
       "bmp-name:\r\nInput past end of file in module VELDRIX  at address ADDR\r\n",
       255},
      {"input without line end",
       {},
       "nope",
       "bmp-name:nope\r\nInput past end of file in module VELDRIX  at address ADDR\r\n",
       255},
  };
  for (const Case& c : cases) {
    TempDirectory dir;
    Result r = runProgram(dir.path(), c.args, c.input, kEnvironment);
    EXPECT_EQ(r.status, c.status) << c.what;
    EXPECT_EQ(masked(r.output), c.output) << c.what;
    EXPECT_EQ(r.errors, "") << c.what;
    EXPECT_EQ(dir.entries(), std::set<std::string>{}) << c.what;  // the probe leaves nothing
  }
}

// The cut at the first "." looks only at the last component of the name: a dot in a directory
// name names no other file, from the command line and at the prompt alike.
TEST(EndToEnd, DottedDirectoryNames) {
  const int32_t size = magSize();
  ASSERT_GT(size, 127);
  const std::string converted = std::string(kProgress) + closingLine(size, size, "100.0");
  const std::string badName = "\r\nBad file name in module VELDRIX  at address ADDR\r\n";
  struct Case : RunCase {
    std::set<std::string> top;     // the entries of the directory the program runs in
    std::set<std::string> dotted;  // the entries of sub.d
  };
  const std::set<std::string> untouchedTop = {"PIC.BMP", "SUB.BMP", "sub.d"};
  const std::set<std::string> convertedTop = {"PIC.BMP", "PIC.MAG", "SUB.BMP", "sub.d"};
  const std::set<std::string> convertedInside = {"PIC.BMP", "PIC.MAG"};
  const std::set<std::string> untouchedInside = {"PIC.BMP"};
  const Case cases[] = {
      {{"directory on the command line",
        {"sub.d/pic"},
        "",
        "bmp-name:SUB.D/PIC\r\n" + converted,
        0},
       untouchedTop,
       convertedInside},
      {{"directory at the prompt",
        {},
        "sub.d/pic.bmp\n\n",
        "bmp-name:sub.d/pic.bmp\r\n" + converted + "bmp-name:\r\n",
        0},
       untouchedTop,
       convertedInside},
      {{"backslash at the prompt",
        {},
        "sub.d\\pic\n\n",
        "bmp-name:sub.d\\pic\r\n" + converted + "bmp-name:\r\n",
        0},
       untouchedTop,
       convertedInside},
      {{"current directory on the command line",
        {"./pic.bmp"},
        "",
        "bmp-name:./PIC\r\n" + converted,
        0},
       convertedTop,
       untouchedInside},
      {{"current directory at the prompt",
        {},
        "./pic.bmp\n\n",
        "bmp-name:./pic.bmp\r\n" + converted + "bmp-name:\r\n",
        0},
       convertedTop,
       untouchedInside},
      {{"dot name on the command line", {".x"}, "", "bmp-name:\r\n" + badName, 255},
       untouchedTop,
       untouchedInside},
      {{"dot name in a directory on the command line",
        {"sub.d/.x"},
        "",
        "bmp-name:SUB.D/\r\n" + badName,
        255},
       untouchedTop,
       untouchedInside},
      {{"dot name in a directory at the prompt",
        {},
        "sub.d/.x\n",
        "bmp-name:sub.d/.x\r\n" + badName,
        255},
       untouchedTop,
       untouchedInside},
  };
  for (const Case& c : cases) {
    TempDirectory dir;
    fs::create_directory(dir.path() / "sub.d");
    dir.write("sub.d/PIC.BMP", bitmap(size));
    dir.write("PIC.BMP", bitmap(size));
    dir.write("SUB.BMP", bitmap(size));  // what the cut at a directory's dot used to convert
    Result r = runProgram(dir.path(), c.args, c.input, kEnvironment);
    EXPECT_EQ(r.status, c.status) << c.what;
    EXPECT_EQ(masked(r.output), c.output) << c.what;
    EXPECT_EQ(dir.entries(), c.top) << c.what;
    EXPECT_EQ(dir.entries("sub.d"), c.dotted) << c.what;
    if (c.dotted.count("PIC.MAG")) {
      EXPECT_EQ(readFile(dir.path() / "sub.d" / "PIC.MAG").size(), static_cast<size_t>(size))
          << c.what;
    }
  }
}

// A zero byte typed into a name must not cut the name short on the host: "a<NUL>b/pic" is no
// name, and above all not "a/pic".
TEST(EndToEnd, ZeroByteInANameIsABadFileName) {
  TempDirectory dir;
  fs::create_directory(dir.path() / "a");
  dir.write("a/PIC.BMP", bmpBytes(flatImage(8, 2, 3)));
  Result r = runProgram(dir.path(), {}, std::string("a\0b/pic\n", 8), kEnvironment);
  EXPECT_EQ(r.status, 255);
  EXPECT_NE(r.output.find("Bad file name in module VELDRIX"), std::string::npos) << r.output;
  EXPECT_EQ(dir.entries("a"), std::set<std::string>{"PIC.BMP"});
}

TEST(EndToEnd, FailureAddressIsStableFromRunToRun) {
  TempDirectory dir;
  Result first = runProgram(dir.path(), {}, ".\n", kEnvironment);
  Result second = runProgram(dir.path(), {}, ".\n", kEnvironment);
  EXPECT_EQ(first.status, 255);
  EXPECT_TRUE(
      std::regex_search(first.output, std::regex("at address [0-9A-F]{4}:[0-9A-F]{4}\r\n$")))
      << first.output;
  EXPECT_EQ(first.output, second.output);
}

TEST(EndToEnd, FileSizeFieldOfZero) {
  const int32_t size = magSize();
  ASSERT_GT(size, 127);
  TempDirectory dir;
  dir.write("PIC.BMP", bitmap(0));
  Result r = runProgram(dir.path(), {"PIC"}, "", kEnvironment);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(masked(r.output),
            "bmp-name:PIC\r\n" + std::string(kProgress) + closingLine(0, size, "  ---"));
  EXPECT_EQ(dir.entries(), kConverted);
}

TEST(EndToEnd, WorkFilesInTmp) {
  const int32_t size = magSize();
  ASSERT_GT(size, 127);
  TempDirectory dir;
  fs::create_directory(dir.path() / "work");
  // The same directory named relative to the current one and as a full name on drive C:.
  std::string full = "C:" + (dir.path() / "Work").string();
  std::replace(full.begin(), full.end(), '/', '\\');
  for (const std::string& tmp : {std::string("work"), std::string("WORK\\"), full}) {
    dir.write("PIC.BMP", bitmap(size * 2));
    std::vector<std::string> env = kEnvironment;
    env.push_back("TMP=" + tmp);
    Result r = runProgram(dir.path(), {"pic"}, "", env);
    EXPECT_EQ(r.status, 0) << tmp;
    EXPECT_EQ(masked(r.output),
              "bmp-name:PIC\r\n" + std::string(kProgress) + closingLine(size * 2, size, " 50.0"))
        << tmp;
    EXPECT_EQ(dir.entries("work"), std::set<std::string>{}) << tmp;
    fs::remove(dir.path() / "PIC.MAG");
  }
}

TEST(EndToEnd, WorkDirectoryThatDoesNotExist) {
  TempDirectory dir;
  dir.write("PIC.BMP", bitmap());
  std::vector<std::string> env = kEnvironment;
  env.push_back("TMP=missing");
  Result r = runProgram(dir.path(), {"pic"}, "", env);
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(masked(r.output),
            "bmp-name:PIC\r\n\r\nPath not found in module VELDRIX  at address ADDR\r\n");
  EXPECT_EQ(dir.entries(), std::set<std::string>{"PIC.BMP"});
}

// A relative name always means the process's own current directory, however deep it lies; a
// current directory that cannot be used stops the run, and nothing outside it is touched.
TEST(EndToEnd, CurrentDirectoryDeeperThanPathMax) {
  TempDirectory dir;
  const std::string level(200, 'd');
  int deep = open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  for (int i = 0; i < 25 && deep >= 0; ++i) {  // 5,025 bytes below the temporary directory
    mkdirat(deep, level.c_str(), 0755);
    int inner = openat(deep, level.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    close(deep);
    deep = inner;
  }
  ASSERT_GE(deep, 0);
  const std::string bmp = bitmap(magSize());
  int out = openat(deep, "PIC.BMP", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_EQ(write(out, bmp.data(), bmp.size()), static_cast<ssize_t>(bmp.size()));
  close(out);
  const std::set<std::string> root = entriesOf("/");
  Result r = runProgram(dir.path(), {"pic"}, "", kEnvironment, [deep] {
    if (fchdir(deep) != 0) _exit(126);
  });
  EXPECT_EQ(r.status, 0) << r.output;
  EXPECT_EQ(masked(r.output), "bmp-name:PIC\r\n" + std::string(kProgress) +
                                  closingLine(magSize(), magSize(), "100.0"));
  struct stat st;
  EXPECT_EQ(fstatat(deep, "PIC.MAG", &st, 0), 0);
  EXPECT_EQ(st.st_size, magSize());
  EXPECT_EQ(entriesOf("/"), root);
  close(deep);
}

TEST(EndToEnd, RemovedCurrentDirectory) {
  TempDirectory dir;
  dir.write("PIC.BMP", bitmap());
  fs::create_directory(dir.path() / "gone");
  const std::set<std::string> root = entriesOf("/");
  Result r = runProgram(dir.path() / "gone", {"pic"}, "", kEnvironment, [] {
    if (rmdir("../gone") != 0) _exit(126);
  });
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(masked(r.output),
            "bmp-name:PIC\r\n\r\nPath not found in module VELDRIX  at address ADDR\r\n");
  EXPECT_EQ(entriesOf("/"), root);
  EXPECT_EQ(dir.entries(), std::set<std::string>{"PIC.BMP"});
}

// While the directories of a name are resolved, each failure keeps its own reason.
TEST(EndToEnd, NoFreeHandleIsTooManyFilesWithOrWithoutTmp) {
  TempDirectory dir;
  dir.write("PIC.BMP", bitmap());
  fs::create_directory(dir.path() / "work");
  auto fewHandles = [] {
    // As started from a shell: standard input, output and error, nothing inherited beside.
    for (int fd = STDERR_FILENO + 1; fd < 1024; ++fd) close(fd);
    rlimit limit{5, 5};
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0) _exit(126);
  };
  for (const std::string& tmp :
       {std::string(), std::string("work"), (dir.path() / "work").string()}) {
    std::vector<std::string> env = kEnvironment;
    env.push_back("TMP=" + tmp);
    Result r = runProgram(dir.path(), {"pic"}, "", env, fewHandles);
    EXPECT_EQ(r.status, 255) << tmp;
    EXPECT_EQ(masked(r.output),
              "bmp-name:PIC\r\n\r\nToo many files in module VELDRIX  at address ADDR\r\n")
        << tmp;
  }
}

TEST(EndToEnd, WorkDirectoryThatMayNotBeSearched) {
  TempDirectory dir;
  // Root passes every permission check: the program then runs as an ordinary user.
  const bool asRoot = geteuid() == 0;
  fs::create_directories(dir.path() / "pictures");
  fs::create_directories(dir.path() / "private" / "tmp");
  writeFile(dir.path() / "pictures" / "PIC.BMP", bitmap());
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  ASSERT_EQ(chmod((dir.path() / "pictures").c_str(), 0777), 0);
  ASSERT_EQ(chmod((dir.path() / "private").c_str(), asRoot ? 0700 : 0), 0);
  std::vector<std::string> env = kEnvironment;
  env.push_back("TMP=" + (dir.path() / "private" / "tmp").string());
  // The other user may not reach the build folder (a checkout in a private directory): it runs
  // a copy of the program that lies where it can.
  const fs::path program = dir.path() / "veldrix";
  fs::copy_file(VELDRIX_BINARY, program);
  ASSERT_EQ(chmod(program.c_str(), 0755), 0);
  Result r = runChild(dir.path() / "pictures", {program.string(), "pic"}, "", env, [asRoot] {
    if (asRoot && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(125);
  });
  chmod((dir.path() / "private").c_str(), 0700);
  if (asRoot && r.status == 125) GTEST_SKIP() << "no other user to run as";
  EXPECT_EQ(r.status, 255);
  EXPECT_EQ(masked(r.output),
            "bmp-name:PIC\r\n\r\nPath/File access error in module VELDRIX  at address ADDR\r\n");
  EXPECT_EQ(dir.entries("pictures"), std::set<std::string>{"PIC.BMP"});
}

}  // namespace
}  // namespace veldrix
