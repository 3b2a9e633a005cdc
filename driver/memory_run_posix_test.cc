// A conversion on the memory host touches no real file: run in a current directory that is empty
// and that nobody may enter or write, it leaves the directory empty and still converts.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "driver/memory_run.h"
#include "tests/temp_directory.h"
#include "tools/bitmap_builder.h"

namespace veldrix {
namespace {

TEST(MemoryRunPosix, LeavesTheCurrentDirectoryAlone) {
  TempDirectory directory;
  ASSERT_FALSE(directory.path().empty());
  MemoryHost host;
  host.tail = " PIC";
  host.env = {"TMP=C:\\"};
  host.addFile("C:\\PIC.BMP", bmpBytes(randomImage(16, 4, 7)));

  const std::filesystem::path before = std::filesystem::current_path();
  ASSERT_EQ(chdir(directory.path().c_str()), 0);
  ASSERT_EQ(chmod(directory.path().c_str(), 0), 0);
  const int status = runOnMemoryHost(host);
  chmod(directory.path().c_str(), S_IRWXU);
  ASSERT_EQ(chdir(before.c_str()), 0);

  EXPECT_EQ(status, 0) << host.output;
  EXPECT_TRUE(host.hasFile("C:\\PIC.MAG")) << host.output;
  EXPECT_TRUE(directory.entries().empty());
}

}  // namespace
}  // namespace veldrix
