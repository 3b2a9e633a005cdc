// mag2png with files that are not regular ones and with large pictures: a PNG name that is a
// device, a FIFO or a symbolic link, standard input and output, a FIFO as the MAG file, the
// memory a picture of the widest rows takes, a stream kept in a scratch file, and the signals
// that end it while it writes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "tests/child_process.h"
#include "tests/fake_run.h"
#include "tests/png_reader.h"
#include "tests/temp_directory.h"
#include "tools/bitmap_builder.h"

#if defined(__SANITIZE_ADDRESS__)
#define VELDRIX_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VELDRIX_SANITIZED 1
#endif
#endif

namespace veldrix {
namespace {

namespace fs = std::filesystem;

const std::vector<std::string> kEnvironment = {"PATH=/usr/bin:/bin", "LC_ALL=C"};

ChildResult mag2png(const fs::path& directory, const std::vector<std::string>& args,
                    const std::string& input = "", const std::function<void()>& inChild = nullptr) {
  std::vector<std::string> argv{MAG2PNG_BINARY};
  argv.insert(argv.end(), args.begin(), args.end());
  return runChild(directory, argv, input, kEnvironment, inChild);
}

const TestImage& picture() {
  static const TestImage image = pictureImage(64, 24, 4);
  return image;
}

Bytes pictureMag() {
  MemoryHost host;
  host.tail = " PIC";
  host.addFile("C:\\PIC.BMP", bmpBytes(picture()));
  runProgram(host);
  return host.fileData("C:\\PIC.MAG");
}

void expectPicture(const std::string& png, const std::string& what) {
  ReadPng back = readPng(png);
  ASSERT_TRUE(back.ok) << what << ": " << back.error;
  EXPECT_EQ(back.width, picture().width) << what;
  EXPECT_TRUE(back.pixels == picture().pixels) << what;
}

bool isFifo(const fs::path& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
}

// A picture `width` pixels wide (a multiple of 8, 16 colours) of one unit, 12 34, repeated: in
// the top row every unit but the first copies its left neighbour, every row below copies the
// row above. Flag A of the rows below the second is all zero.
Bytes wideMag(int width, int height) {
  const size_t flagBytes = static_cast<size_t>(width) / 8;
  Bytes flagA((flagBytes * height + 7) / 8, '\0');
  for (size_t bit = 0; bit < 2 * flagBytes; ++bit)
    flagA[bit / 8] |= static_cast<char>(0x80 >> bit % 8);
  flagA.resize(flagA.size() + flagA.size() % 2, '\0');
  Bytes flagB = "\x01" + Bytes(flagBytes - 1, '\x11') + "\x45" + Bytes(flagBytes - 1, '\x55');
  const Bytes pixels = "\x12\x34";
  Bytes header(32, '\0');
  auto put = [&](size_t at, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) header[at + i] = static_cast<char>(v >> (8 * i) & 0xFF);
  };
  put(8, static_cast<uint32_t>(width - 1), 2);
  put(10, static_cast<uint32_t>(height - 1), 2);
  const uint32_t a = 80, b = a + static_cast<uint32_t>(flagA.size());
  const uint32_t p = b + static_cast<uint32_t>(flagB.size());
  put(12, a, 4);
  put(16, b, 4);
  put(20, static_cast<uint32_t>(flagB.size()), 4);
  put(24, p, 4);
  put(28, 2, 4);
  return "MAKI02  WIDE\x1A" + header + Bytes(48, '\x77') + flagA + flagB + pixels;
}

std::vector<uint8_t> wideRow(int width) {
  std::vector<uint8_t> row;
  for (int x = 0; x < width; ++x) row.push_back(static_cast<uint8_t>(x % 4 + 1));
  return row;
}

TEST(Mag2pngOutputs, NamesThatAreNoRegularFileAreWrittenInPlace) {
  TempDirectory dir;
  dir.write("PIC.MAG", pictureMag());

  // A FIFO: the PNG comes out of it, and it stays a FIFO. It is held open for reading here, so
  // the program can open it; the PNG fits in its buffer.
  ASSERT_EQ(mkfifo((dir.path() / "FIFO.PNG").c_str(), 0644), 0);
  int reader = open((dir.path() / "FIFO.PNG").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  ChildResult r = mag2png(dir.path(), {"PIC.MAG", "FIFO.PNG"});
  EXPECT_EQ(r.status, 0) << r.errors;
  std::string fromFifo;
  char buffer[4096];
  for (ssize_t n; (n = read(reader, buffer, sizeof buffer)) > 0;) fromFifo.append(buffer, n);
  close(reader);
  expectPicture(fromFifo, "through a FIFO");
  EXPECT_TRUE(isFifo(dir.path() / "FIFO.PNG"));

  // "-": standard output.
  r = mag2png(dir.path(), {"PIC.MAG", "-"});
  EXPECT_EQ(r.status, 0) << r.errors;
  expectPicture(r.output, "on standard output");

  // A symbolic link to a PNG file: the file it leads to is written, the link stays. One that
  // leads nowhere is replaced by the PNG file, as a free name is.
  dir.write("old.png", "an older picture");
  fs::create_symlink("old.png", dir.path() / "LINK.PNG");
  fs::create_symlink("nowhere.png", dir.path() / "DANGLING.PNG");
  EXPECT_EQ(mag2png(dir.path(), {"PIC.MAG", "LINK.PNG"}).status, 0);
  EXPECT_TRUE(fs::is_symlink(dir.path() / "LINK.PNG"));
  expectPicture(readFile(dir.path() / "old.png"), "through a link");
  EXPECT_EQ(mag2png(dir.path(), {"PIC.MAG", "DANGLING.PNG"}).status, 0);
  EXPECT_FALSE(fs::is_symlink(dir.path() / "DANGLING.PNG"));
  expectPicture(readFile(dir.path() / "DANGLING.PNG"), "over a link that leads nowhere");
  EXPECT_EQ(dir.entries(),
            (std::set<std::string>{"PIC.MAG", "FIFO.PNG", "old.png", "LINK.PNG", "DANGLING.PNG"}))
      << "no temporary file";
}

// Devices made in the test's own folder, with the numbers of the null device and of the full
// one (which fails every write with "No space left on device").
TEST(Mag2pngOutputs, DevicesStayDevices) {
  TempDirectory dir;
  dir.write("PIC.MAG", pictureMag());
  if (mknod((dir.path() / "NULL.PNG").c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0 ||
      mknod((dir.path() / "FULL.PNG").c_str(), S_IFCHR | 0666, makedev(1, 7)) != 0) {
    GTEST_SKIP() << "device nodes cannot be made here (not root)";
  }
  struct Case {
    const char* name;
    int status;
    std::string errors;
  };
  const Case cases[] = {
      {"NULL.PNG", 0, ""},
      {"FULL.PNG", 1, "mag2png: FULL.PNG: cannot write (No space left on device)\n"},
  };
  for (const Case& c : cases) {
    ChildResult r = mag2png(dir.path(), {"PIC.MAG", c.name});
    EXPECT_EQ(r.status, c.status) << c.name;
    EXPECT_EQ(r.errors, c.errors) << c.name;
    struct stat st;
    ASSERT_EQ(lstat((dir.path() / c.name).c_str(), &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode)) << c.name << " is no longer a device";
  }
  EXPECT_EQ(dir.entries(), (std::set<std::string>{"PIC.MAG", "NULL.PNG", "FULL.PNG"}));
}

TEST(Mag2pngInputs, StandardInputAndFifosAreReadAsStreams) {
  const Bytes mag = pictureMag();
  TempDirectory dir;
  ChildResult r = mag2png(dir.path(), {"-"}, mag);  // a filter: standard output
  EXPECT_EQ(r.status, 0) << r.errors;
  expectPicture(r.output, "from standard input");
  r = mag2png(dir.path(), {"-", "OUT.PNG"}, mag);
  EXPECT_EQ(r.status, 0) << r.errors;
  expectPicture(readFile(dir.path() / "OUT.PNG"), "from standard input to a file");
  // A file cut short in its pixel data is told as it is when the whole file is read at once.
  r = mag2png(dir.path(), {"-", "CUT.PNG"}, mag.substr(0, mag.size() - 1));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.errors,
            "mag2png: -: offsets past the end (the pixel data does not fit in the file)\n");
  EXPECT_FALSE(fs::exists(dir.path() / "CUT.PNG"));

  // A FIFO, written here as the program reads it; a picture larger than a FIFO's buffer.
  const Bytes wide = wideMag(4096, 2048);
  ASSERT_GT(wide.size(), 70000u);
  ASSERT_EQ(mkfifo((dir.path() / "IN.MAG").c_str(), 0644), 0);
  std::thread writer([&] {
    int fd = open((dir.path() / "IN.MAG").c_str(), O_WRONLY);
    if (fd < 0) return;
    for (size_t done = 0; done < wide.size();) {
      ssize_t n = write(fd, wide.data() + done, wide.size() - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    close(fd);
  });
  r = mag2png(dir.path(), {"IN.MAG", "WIDE.PNG"});
  // Should the program not have opened the FIFO, this lets the writer go.
  int unblock = open((dir.path() / "IN.MAG").c_str(), O_RDONLY | O_NONBLOCK);
  writer.join();
  close(unblock);
  EXPECT_EQ(r.status, 0) << r.errors;
  ReadPng png = readPng(readFile(dir.path() / "WIDE.PNG"));
  ASSERT_TRUE(png.ok) << png.error;
  EXPECT_EQ(png.height, 2048);
  const std::vector<uint8_t> row = wideRow(4096);
  EXPECT_TRUE(std::equal(row.begin(), row.end(), png.pixels.end() - 4096));
}

void limitData(rlim_t bytes) {
  struct rlimit limit = {bytes, bytes};
  if (setrlimit(RLIMIT_DATA, &limit) != 0) _exit(126);
}

// The widest picture (65536 pixels) in 16 MiB of data: the rows are decoded and written one by
// one (the whole picture at once took over 96 MiB).
TEST(Mag2pngMemory, TheWidestPictureFitsIn16MiB) {
#ifdef VELDRIX_SANITIZED
  GTEST_SKIP() << "the sanitizers' own memory is counted too";
#endif
  TempDirectory dir;
  dir.write("WIDE.MAG", wideMag(65536, 1024));
  ChildResult r = mag2png(dir.path(), {"WIDE.MAG"}, "", [] { limitData(16 << 20); });
  ASSERT_EQ(r.status, 0) << r.errors;
  ReadPng png = readPng(readFile(dir.path() / "WIDE.PNG"));
  ASSERT_TRUE(png.ok) << png.error;
  EXPECT_EQ(png.width, 65536);
  EXPECT_EQ(png.height, 1024);
  const std::vector<uint8_t> row = wideRow(65536);
  EXPECT_TRUE(std::equal(row.begin(), row.end(), png.pixels.begin()));
  EXPECT_TRUE(std::equal(row.begin(), row.end(), png.pixels.end() - 65536));
}

// A stream is read as it comes: what lies behind every section's reader is let go. A picture of
// 16 MiB of pixel data (flag A all zero, so flag B is never read) from standard input in 16 MiB.
TEST(Mag2pngMemory, AStreamIsNotKeptWhole) {
#ifdef VELDRIX_SANITIZED
  GTEST_SKIP() << "the sanitizers' own memory is counted too";
#endif
  const int width = 65536, height = 512;
  Bytes mag = wideMag(width, height);
  const size_t flagA = static_cast<size_t>(width) / 8 * height / 8;
  const size_t header = 13 + 32 + 48;
  Bytes pixels(static_cast<size_t>(width) / 2 * height, '\0');
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<char>(i * 7 % 251);
  std::string literal = mag.substr(0, header) + Bytes(flagA, '\0') + pixels;
  auto put32 = [&](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) literal[13 + at + i] = static_cast<char>(v >> (8 * i) & 0xFF);
  };
  put32(16, static_cast<uint32_t>(80 + flagA));  // flag B, empty
  put32(20, 0);
  put32(24, static_cast<uint32_t>(80 + flagA));
  put32(28, static_cast<uint32_t>(pixels.size()));
  TempDirectory dir;
  // Should the program end before it has read all, the rest cannot be written to it.
  struct sigaction ignore {
  }, old{};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &old);
  ChildResult r = mag2png(dir.path(), {"-", "OUT.PNG"}, literal, [] { limitData(16 << 20); });
  sigaction(SIGPIPE, &old, nullptr);
  ASSERT_EQ(r.status, 0) << r.errors;
  ReadPng png = readPng(readFile(dir.path() / "OUT.PNG"));
  ASSERT_TRUE(png.ok) << png.error;
  EXPECT_EQ(png.height, height);
  EXPECT_EQ(png.pixels[2 * (pixels.size() - 1)], static_cast<uint8_t>(pixels.back()) >> 4);
}

// A header text of 64 MiB, with and without its end byte, from standard input and from a FIFO in
// 16 MiB: the bytes behind the header reader are let go before the header's end is found. Both
// inputs are a FIFO written here as the program reads it (as standard input, or by its name), so
// that the file is made a piece at a time and never held whole.
TEST(Mag2pngMemory, AHeaderTextOfAnyLengthIsNotKept) {
#ifdef VELDRIX_SANITIZED
  GTEST_SKIP() << "the sanitizers' own memory is counted too";
#endif
  const Bytes mag = wideMag(4096, 64);
  const size_t textBytes = size_t{64} << 20;
  struct Case {
    const char* label;
    bool standardInput;
    bool textEnds;  // the header text ends with 0x1A, and the picture follows
  };
  const Case cases[] = {
      {"standard input, no end byte", true, false},
      {"FIFO, no end byte", false, false},
      {"standard input, a picture after the text", true, true},
      {"FIFO, a picture after the text", false, true},
  };
  // Should the program end before it has read all, the rest cannot be written to it.
  struct sigaction ignore {
  }, old{};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &old);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TempDirectory dir;
    const fs::path fifo = dir.path() / "IN.MAG";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    std::thread writer([&] {
      int fd = open(fifo.c_str(), O_WRONLY);
      if (fd < 0) return;
      auto put = [fd](const Bytes& bytes) {
        for (size_t done = 0; done < bytes.size();) {
          ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
          if (n <= 0) return false;
          done += static_cast<size_t>(n);
        }
        return true;
      };
      bool going = put("MAKI02");
      const Bytes piece(size_t{1} << 16, 'x');
      for (size_t done = 0; going && done < textBytes; done += piece.size()) going = put(piece);
      if (going && c.textEnds) put(mag.substr(6));  // from the rest of its header text on
      close(fd);
    });
    const std::string input = c.standardInput ? "-" : "IN.MAG";
    ChildResult r = mag2png(dir.path(), {input, "OUT.PNG"}, "", [&] {
      if (c.standardInput) {
        const int fd = open(fifo.c_str(), O_RDONLY);
        if (fd < 0 || dup2(fd, STDIN_FILENO) < 0) _exit(126);
        close(fd);
      }
      limitData(16 << 20);
    });
    // Should the program not have opened the FIFO, this lets the writer go.
    int unblock = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    writer.join();
    close(unblock);
    if (!c.textEnds) {
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.errors, "mag2png: " + input +
                              ": truncated header (the header text has no end byte 0x1A)\n");
      EXPECT_FALSE(fs::exists(dir.path() / "OUT.PNG"));
      continue;
    }
    ASSERT_EQ(r.status, 0) << r.errors;
    ReadPng png = readPng(readFile(dir.path() / "OUT.PNG"));
    ASSERT_TRUE(png.ok) << png.error;
    EXPECT_EQ(png.width, 4096);
    EXPECT_EQ(png.height, 64);
    const std::vector<uint8_t> row = wideRow(4096);
    EXPECT_TRUE(std::equal(row.begin(), row.end(), png.pixels.end() - 4096));
  }
  sigaction(SIGPIPE, &old, nullptr);
}

// Feeds `bytes` into the FIFO `fifo` as the program reads it, from a thread of its own; join()
// lets the writer go should the program not have opened the FIFO.
class FifoWriter {
 public:
  FifoWriter(const fs::path& fifo, const Bytes& bytes) : fifo_(fifo) {
    thread_ = std::thread([this, &bytes] {
      int fd = open(fifo_.c_str(), O_WRONLY);
      if (fd < 0) return;
      for (size_t done = 0; done < bytes.size();) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
      }
      close(fd);
    });
  }
  void join() {
    int unblock = open(fifo_.c_str(), O_RDONLY | O_NONBLOCK);
    thread_.join();
    close(unblock);
  }

 private:
  fs::path fifo_;
  std::thread thread_;
};

// The width and height a PNG file's header gives.
std::pair<uint32_t, uint32_t> pngSize(const std::string& png) {
  auto at = [&](size_t i) {
    uint32_t v = 0;
    for (size_t k = i; k < i + 4 && k < png.size(); ++k) v = v << 8 | static_cast<uint8_t>(png[k]);
    return v;
  };
  return {at(16), at(20)};
}

// Flag A comes before flag B and the pixel data, and a stream cannot be read twice: the whole
// of flag A must be kept before the first row can be decoded. For a picture of the widest rows
// and 20,480 rows it is 20 MiB (for the largest picture 64 MiB), more than the 16 MiB of data the
// program has here (a picture no larger, so that each run stays well within runChild's time): from
// standard input and from a FIFO it goes to the scratch file in TMPDIR, which is empty again
// afterwards, and the PNG is the one the file given by name gives.
TEST(Mag2pngMemory, AStreamThatMustBeKeptGoesToAScratchFile) {
#ifdef VELDRIX_SANITIZED
  GTEST_SKIP() << "the sanitizers' own memory is counted too";
#endif
  const int width = 65536, height = 20480;
  const Bytes mag = wideMag(width, height);
  ASSERT_GT(mag.size(), size_t{20} << 20);
  TempDirectory dir;
  dir.write("BIG.MAG", mag);
  const fs::path scratch = dir.path() / "scratch";
  fs::create_directory(scratch);
  std::vector<std::string> env = kEnvironment;
  env.push_back("TMPDIR=" + scratch.string());
  auto run = [&](const std::vector<std::string>& args, const std::string& input) {
    std::vector<std::string> argv{MAG2PNG_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    return runChild(dir.path(), argv, input, env, [] { limitData(16 << 20); });
  };
  ChildResult r = run({"BIG.MAG", "NAME.PNG"}, "");
  ASSERT_EQ(r.status, 0) << r.errors;
  const std::string png = readFile(dir.path() / "NAME.PNG");
  EXPECT_EQ(pngSize(png), std::make_pair(uint32_t{width}, uint32_t{height}));

  // Should the program end before it has read all, the rest cannot be written to it.
  struct sigaction ignore {
  }, old{};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &old);
  r = run({"-", "STDIN.PNG"}, mag);
  EXPECT_EQ(r.status, 0) << r.errors;
  EXPECT_TRUE(readFile(dir.path() / "STDIN.PNG") == png) << "from standard input";

  ASSERT_EQ(mkfifo((dir.path() / "FIFO.MAG").c_str(), 0644), 0);
  FifoWriter writer(dir.path() / "FIFO.MAG", mag);
  r = run({"FIFO.MAG", "FIFO.PNG"}, "");
  writer.join();
  sigaction(SIGPIPE, &old, nullptr);
  EXPECT_EQ(r.status, 0) << r.errors;
  EXPECT_TRUE(readFile(dir.path() / "FIFO.PNG") == png) << "from a FIFO";

  EXPECT_TRUE(entriesOf(scratch).empty()) << "nothing is left in TMPDIR";
  EXPECT_EQ(dir.entries(), (std::set<std::string>{"BIG.MAG", "FIFO.MAG", "NAME.PNG", "STDIN.PNG",
                                                  "FIFO.PNG", "scratch"}));
}

// Mounts a tmpfs of 256 KiB on `directory` in a mount namespace of the child's own, so that it
// goes with the child; exits with 77 where that cannot be done (not root).
void fullDiskOn(const fs::path& directory) {
  if (unshare(CLONE_NEWNS) != 0 ||
      mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
      mount("veldrix-full-scratch", directory.c_str(), "tmpfs", 0, "size=256k") != 0) {
    _exit(77);
  }
}

// A scratch file that cannot be made or written: one line that names its directory and says
// why, status 1, the older PNG file kept and no file left.
TEST(Mag2pngScratch, AScratchDirectoryThatFailsIsOneLine) {
  const Bytes mag = wideMag(65536, 8192);  // 8 MiB of flag A, 4 MiB beyond what memory keeps
  struct Case {
    const char* label;
    std::string tmpdir;  // under the test's directory
    bool full;
    std::string errors;  // after "mag2png: " and TMPDIR
  };
  const Case cases[] = {
      {"no such directory", "missing", false,
       ": cannot make a scratch file (No such file or directory)\n"},
      {"a full disk", "full", true, ": cannot write the scratch file (No space left on device)\n"},
  };
  struct sigaction ignore {
  }, old{};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &old);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TempDirectory dir;
    dir.write("OUT.PNG", "an older picture");
    const fs::path tmpdir = dir.path() / c.tmpdir;
    if (c.full) fs::create_directory(tmpdir);
    std::vector<std::string> env = kEnvironment;
    env.push_back("TMPDIR=" + tmpdir.string());
    ChildResult r = runChild(dir.path(), {MAG2PNG_BINARY, "-", "OUT.PNG"}, mag, env, [&] {
      if (c.full) fullDiskOn(tmpdir);
    });
    if (r.status == 77) {
      sigaction(SIGPIPE, &old, nullptr);
      GTEST_SKIP() << "no tmpfs can be mounted here (not root)";
    }
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.errors, "mag2png: " + tmpdir.string() + c.errors);
    EXPECT_EQ(readFile(dir.path() / "OUT.PNG"), "an older picture");
    std::set<std::string> entries = {"OUT.PNG"};
    if (c.full) entries.insert(c.tmpdir);
    EXPECT_EQ(dir.entries(), entries);
    if (c.full) {
      EXPECT_TRUE(entriesOf(tmpdir).empty());
    }
  }
  sigaction(SIGPIPE, &old, nullptr);
}

// The scratch file never has a name: while it holds a part of the stream, TMPDIR shows nothing,
// and a signal that ends the program, SIGKILL too, leaves nothing there.
class Mag2pngScratchSignals : public testing::TestWithParam<int> {};

TEST_P(Mag2pngScratchSignals, LeaveNothingInTmpdir) {
  TempDirectory dir;
  const fs::path scratch = dir.path() / "scratch";
  fs::create_directory(scratch);
  const fs::path fifo = dir.path() / "PIC.MAG";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  const std::string tmpdir = "TMPDIR=" + scratch.string();
  const pid_t pid = fork();
  if (pid == 0) {
    for (int s : {SIGINT, SIGTERM, SIGHUP}) signal(s, SIG_DFL);
    if (chdir(dir.path().c_str()) != 0) _exit(126);
    char* const argv[] = {const_cast<char*>(MAG2PNG_BINARY), const_cast<char*>("PIC.MAG"), nullptr};
    char* const envp[] = {const_cast<char*>("PATH=/usr/bin:/bin"),
                          const_cast<char*>(tmpdir.c_str()), nullptr};
    execve(MAG2PNG_BINARY, argv, envp);
    _exit(127);
  }
  struct sigaction ignore {
  }, old{};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &old);
  const int writer = open(fifo.c_str(), O_WRONLY);
  ASSERT_GE(writer, 0);
  // The header and 6 MiB of flag A: the program keeps 4 MiB in memory, the rest in the scratch
  // file, and waits for more.
  const Bytes mag = wideMag(65536, 8192).substr(0, size_t{6} << 20);
  for (size_t done = 0; done < mag.size();) {
    ssize_t n = write(writer, mag.data() + done, mag.size() - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  // The scratch file, as the program's descriptors show it.
  auto scratchOpen = [&] {
    const fs::path fds = "/proc/" + std::to_string(pid) + "/fd";
    std::error_code error;
    for (const auto& fd : fs::directory_iterator(fds, error)) {
      const std::string target = fs::read_symlink(fd.path(), error).string();
      if (target.rfind(scratch.string() + "/", 0) == 0) return true;
    }
    return false;
  };
  bool open = false;
  for (auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
       !open && std::chrono::steady_clock::now() < deadline;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    open = scratchOpen();
  }
  EXPECT_TRUE(open) << "the scratch file was never made";
  EXPECT_TRUE(entriesOf(scratch).empty()) << "the scratch file has a name";
  kill(pid, GetParam());
  int status = 0;
  waitpid(pid, &status, 0);
  close(writer);
  sigaction(SIGPIPE, &old, nullptr);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == GetParam()) << status;
  EXPECT_TRUE(entriesOf(scratch).empty());
}

INSTANTIATE_TEST_SUITE_P(EachSignal, Mag2pngScratchSignals, testing::Values(SIGTERM, SIGKILL));

// With less memory than the widest picture's rows need: one line and status 1, no PNG file and
// no temporary file. The limit is the smallest (in steps of 128 KiB) in which a tiny picture
// converts, so the wide one cannot have the more it needs.
TEST(Mag2pngMemory, RunningOutOfMemoryIsOneLineAndStatusOne) {
#ifdef VELDRIX_SANITIZED
  GTEST_SKIP() << "the sanitizers' own memory is counted too";
#endif
  TempDirectory dir;
  dir.write("TINY.MAG", wideMag(8, 1));
  dir.write("WIDE.MAG", wideMag(65536, 32));
  rlim_t limit = 0;
  for (rlim_t tried = 256 << 10; tried <= (64u << 20); tried += 128 << 10) {
    if (mag2png(dir.path(), {"TINY.MAG"}, "", [=] { limitData(tried); }).status == 0) {
      limit = tried;
      break;
    }
  }
  ASSERT_GT(limit, 0u);
  ChildResult r = mag2png(dir.path(), {"WIDE.MAG"}, "", [=] { limitData(limit); });
  EXPECT_EQ(r.status, 1) << r.errors;
  ASSERT_FALSE(r.errors.empty());
  EXPECT_EQ(r.errors.find('\n'), r.errors.size() - 1) << r.errors;
  EXPECT_EQ(r.errors.rfind("mag2png: WIDE.MAG: ", 0), 0u) << r.errors;
  EXPECT_EQ(dir.entries(), (std::set<std::string>{"TINY.MAG", "TINY.PNG", "WIDE.MAG"}));
}

// A signal that ends the program while it writes the PNG into its temporary file: the MAG file
// is a FIFO that gives the header and stops, so the program waits with the file made.
class Mag2pngSignals : public testing::TestWithParam<int> {};

TEST_P(Mag2pngSignals, RemoveTheTemporaryFile) {
  TempDirectory dir;
  dir.write("PIC.PNG", "an older picture");
  const fs::path fifo = dir.path() / "PIC.MAG";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    for (int s : {SIGINT, SIGTERM, SIGHUP}) signal(s, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    if (chdir(dir.path().c_str()) != 0) _exit(126);
    execl(MAG2PNG_BINARY, MAG2PNG_BINARY, "PIC.MAG", static_cast<char*>(nullptr));
    _exit(127);
  }
  const int writer = open(fifo.c_str(), O_WRONLY);
  ASSERT_GE(writer, 0);
  const Bytes mag = wideMag(64, 512);
  ASSERT_GT(mag.size(), 200u);  // the header and a part of flag A
  ASSERT_EQ(write(writer, mag.data(), 200), 200);
  bool made = false;
  for (auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
       !made && std::chrono::steady_clock::now() < deadline;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    for (const std::string& name : dir.entries()) made = made || name.rfind(".mag2png-", 0) == 0;
  }
  kill(pid, GetParam());
  int status = 0;
  waitpid(pid, &status, 0);
  close(writer);
  EXPECT_TRUE(made) << "the temporary file was never made";
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == GetParam()) << status;
  EXPECT_EQ(dir.entries(), (std::set<std::string>{"PIC.MAG", "PIC.PNG"}));
  EXPECT_EQ(readFile(dir.path() / "PIC.PNG"), "an older picture");
}

INSTANTIATE_TEST_SUITE_P(EachSignal, Mag2pngSignals, testing::Values(SIGINT, SIGTERM, SIGHUP));

}  // namespace
}  // namespace veldrix
