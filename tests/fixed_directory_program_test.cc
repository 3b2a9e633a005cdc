// The built program with an older MAG file or work file in a directory that does not let the
// user remove it: a directory the user may not write, and a sticky directory where the file is
// another user's. The run fails with the report of a refused removal, and the older file is left
// as it was, not emptied.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>

#include "tests/child_process.h"
#include "tests/temp_directory.h"
#include "tools/bitmap_builder.h"

namespace veldrix {
namespace {

namespace fs = std::filesystem;

const std::vector<std::string> kEnvironment = {"USER=tester", "PATH=/usr/bin:/bin", "LC_ALL=C"};

struct Case {
  const char* label;
  const char* directory;  // "pictures" (beside the bitmap) or "work" (TMP)
  const char* oldFile;
  mode_t mode;     // of that directory
  bool otherUser;  // the older file is another user's: only a test run as root can make it
};

TEST(FixedDirectoryProgram, AnOlderFileThatCannotBeRemovedIsLeftAsItWas) {
  // Root passes every permission check: the program then runs as an ordinary user.
  const bool asRoot = geteuid() == 0;
  const Case cases[] = {
      {"MAG file, directory not writable", "pictures", "PIC.MAG", 0555, false},
      {"work file, directory not writable", "work", "VELDRIX.FLG", 0555, false},
      {"MAG file of another user, sticky directory", "pictures", "PIC.MAG", 01777, true},
      {"work file of another user, sticky directory", "work", "VELDRIX.FLG", 01777, true},
  };
  const std::string oldContents = "an older file, to be kept";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    if (c.otherUser && !asRoot) continue;
    TempDirectory dir;
    umask(022);
    fs::create_directory(dir.path() / "pictures");
    fs::create_directory(dir.path() / "work");
    dir.write("pictures/PIC.BMP", bmpBytes(pictureImage(64, 24, 5)));
    const fs::path old = dir.path() / c.directory / c.oldFile;
    writeFile(old, oldContents);
    ASSERT_EQ(chmod(old.c_str(), 0666), 0);
    // The other user may not reach the build folder: it runs a copy of the program.
    const fs::path program = dir.path() / "veldrix";
    fs::copy_file(VELDRIX_BINARY, program);
    ASSERT_EQ(chmod(program.c_str(), 0755), 0);
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    for (const char* sub : {"pictures", "work"}) {
      ASSERT_EQ(chmod((dir.path() / sub).c_str(), 0777), 0);
    }
    const fs::path fixed = dir.path() / c.directory;
    const std::set<std::string> before = entriesOf(fixed);
    ASSERT_EQ(chmod(fixed.c_str(), c.mode), 0);
    std::vector<std::string> env = kEnvironment;
    env.push_back("TMP=" + (dir.path() / "work").string());
    ChildResult r = runChild(dir.path() / "pictures", {program.string(), "pic"}, "", env, [asRoot] {
      if (asRoot && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(125);
    });
    chmod(fixed.c_str(), 0777);
    if (asRoot && r.status == 125) GTEST_SKIP() << "no other user to run as";
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(masked(r.output),
              "bmp-name:PIC\r\n\r\nPath/File access error in module VELDRIX  at address ADDR\r\n");
    EXPECT_EQ(readFile(old), oldContents);
    EXPECT_EQ(entriesOf(fixed), before);
  }
}

}  // namespace
}  // namespace veldrix
