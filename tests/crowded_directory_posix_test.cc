// A whole conversion on the POSIX host in a current directory of many other files, with the
// bitmap's name in lower case: no direct lookup finds the bitmap, nor the files the run makes,
// and the directory's entries are read once for all of them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "driver/conversion_driver.h"
#include "host/posix_host.h"
#include "tests/posix_runs.h"
#include "tests/temp_directory.h"
#include "tools/bitmap_builder.h"

namespace veldrix {
namespace {

// Points a standard stream elsewhere for the life of the object.
class Redirected {
 public:
  Redirected(int stream, const char* path, int flags) : stream_(stream), saved_(dup(stream)) {
    int fd = open(path, flags);
    dup2(fd, stream);
    close(fd);
  }
  ~Redirected() {
    dup2(saved_, stream_);
    close(saved_);
  }

 private:
  int stream_;
  int saved_;
};

TEST(CrowdedDirectory, AConversionReadsTheEntriesOnce) {
  for (const char* codeset : {kCCodeset, "UTF-8"}) {
    TempDirectory dir;
    dir.write("pic.bmp", bmpBytes(pictureImage(64, 24, 5)));
    for (int i = 0; i < 3000; ++i) dir.write("file" + std::to_string(i) + ".txt", "");
    int saved = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    char program[] = "veldrix", image[] = "pic";
    char* argv[] = {program, image, nullptr};
    char* envp[] = {nullptr};  // no TMP: the work files are made here too
    int status = -1, reads = -1;
    {
      Redirected input(STDIN_FILENO, "/dev/null", O_RDONLY);
      Redirected output(STDOUT_FILENO, "/dev/null", O_WRONLY);
      InProcessHost host(2, argv, envp, codeset);
      try {
        run(host);
      } catch (const RunEnded& ended) {
        status = ended.status;
      }
      reads = host.directoryReads();
    }
    EXPECT_EQ(fchdir(saved), 0);
    close(saved);
    EXPECT_EQ(status, 0) << codeset;
    EXPECT_EQ(reads, 1) << codeset;
    EXPECT_EQ(dir.entries().size(), 3002u) << codeset;
    EXPECT_EQ(dir.entries().count("PIC.MAG"), 1u) << codeset;
  }
}

}  // namespace
}  // namespace veldrix
