// The mag2png program: where the PNG goes, what a good file and each kind of bad one give on the
// console and on disk, and that no half-made PNG file is ever left behind.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>

#include "mag2png/file_names.h"
#include "tests/child_process.h"
#include "tests/fake_run.h"
#include "tests/png_round_trip.h"
#include "tests/temp_directory.h"
#include "tools/bitmap_builder.h"

namespace veldrix {
namespace {

namespace fs = std::filesystem;

const std::vector<std::string> kEnvironment = {"PATH=/usr/bin:/bin", "LC_ALL=C"};

ChildResult mag2png(const fs::path& directory, const std::vector<std::string>& args) {
  std::vector<std::string> argv{MAG2PNG_BINARY};
  argv.insert(argv.end(), args.begin(), args.end());
  return runChild(directory, argv, "", kEnvironment);
}

// A MAG file as the converter writes it.
Bytes convertedMag(const TestImage& image) {
  MemoryHost host;
  host.tail = " PIC";
  host.addFile("C:\\PIC.BMP", bmpBytes(image));
  RunOutcome outcome = runProgram(host);
  EXPECT_EQ(outcome.status, 0) << outcome.output;
  return host.hasFile("C:\\PIC.MAG") ? host.fileData("C:\\PIC.MAG") : "";
}

// Sets the process's umask for one test and puts the old one back.
class Umask {
 public:
  explicit Umask(mode_t mask) : old_(umask(mask)) {}
  ~Umask() { umask(old_); }

 private:
  mode_t old_;
};

TEST(Mag2pngRun, GoodFileBecomesAPngSilently) {
  const TestImage image = pictureImage(64, 24, 9);
  const Bytes mag = convertedMag(image);
  TempDirectory dir;
  fs::create_directory(dir.path() / "out");
  struct Case {
    std::vector<std::string> args;
    std::string png;  // where the PNG must be
  };
  const Case cases[] = {
      {{"PIC.MAG"}, "PIC.PNG"},
      {{"PIC.MAG", "out/picture.png"}, "out/picture.png"},
      {{"./PIC.MAG", "other"}, "other"},  // any name the user gives, as given
  };
  for (const Case& c : cases) {
    dir.write("PIC.MAG", mag);
    Umask mask(027);
    ChildResult r = mag2png(dir.path(), c.args);
    EXPECT_EQ(r.status, 0) << c.png;
    EXPECT_EQ(r.output, "") << c.png;
    EXPECT_EQ(r.errors, "") << c.png;
    ReadPng png = readPng(readFile(dir.path() / c.png));
    ASSERT_TRUE(png.ok) << c.png << ": " << png.error;
    EXPECT_EQ(png.width, 64);
    EXPECT_EQ(png.height, 24);
    EXPECT_TRUE(png.pixels == image.pixels) << c.png;
    for (int i = 0; i < 16; ++i) {
      EXPECT_EQ(png.palette[3 * i], image.palette[4 * i + 2]) << "red of entry " << i;
      EXPECT_EQ(png.palette[3 * i + 1], image.palette[4 * i + 1]) << "green of entry " << i;
      EXPECT_EQ(png.palette[3 * i + 2], image.palette[4 * i]) << "blue of entry " << i;
    }
    struct stat st;
    ASSERT_EQ(stat((dir.path() / c.png).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u) << "a new file's permissions under the umask";
    EXPECT_EQ(readFile(dir.path() / "PIC.MAG"), mag);  // the MAG file is only read
    fs::remove(dir.path() / c.png);
    EXPECT_EQ(dir.entries(), (std::set<std::string>{"PIC.MAG", "out"})) << "no temporary file";
  }
}

TEST(Mag2pngRun, ExistingPngIsReplacedWhole) {
  const TestImage image = flatImage(16, 2, 5);
  TempDirectory dir;
  dir.write("PIC.MAG", convertedMag(image));
  dir.write("PIC.PNG", Bytes(100000, 'x'));  // longer than the new one
  ChildResult r = mag2png(dir.path(), {"PIC.MAG"});
  EXPECT_EQ(r.status, 0) << r.errors;
  ReadPng png = readPng(readFile(dir.path() / "PIC.PNG"));
  ASSERT_TRUE(png.ok) << png.error;
  EXPECT_TRUE(png.pixels == image.pixels);
  EXPECT_EQ(dir.entries(), (std::set<std::string>{"PIC.MAG", "PIC.PNG"}));
}

// Each kind of bad input: one line on standard error that names the file and what is wrong,
// status 1, and no PNG file; a PNG file that was there before stays as it was.
TEST(Mag2pngRun, BadInputGivesOneLineStatusOneAndNoFile) {
  const Bytes mag = convertedMag(pictureImage(32, 8, 2));
  ASSERT_GT(mag.size(), 127u);
  const size_t header = 47;  // the converter's header text is 47 bytes
  auto changed = [&](size_t at, char value) {
    Bytes file = mag;
    file[at] = value;
    return file;
  };
  struct Case {
    const char* what;
    std::string name;
    std::optional<Bytes> file;  // nullopt: no such file
    std::string message;
  };
  const Case cases[] = {
      {"a bitmap", "PIC.MAG", bmpBytes(flatImage(8, 1, 0)),
       "not a MAG file (it does not begin with \"MAKI02\")"},
      {"an empty file", "PIC.MAG", "", "not a MAG file (it does not begin with \"MAKI02\")"},
      {"no end of the header text", "PIC.MAG", mag.substr(0, 30),
       "truncated header (the header text has no end byte 0x1A)"},
      {"header cut short", "PIC.MAG", mag.substr(0, header + 20),
       "truncated header (the file ends inside the header)"},
      {"palette cut short", "PIC.MAG", mag.substr(0, header + 40),
       "truncated header (the file ends inside the palette)"},
      {"pixel data cut short", "PIC.MAG", mag.substr(0, mag.size() - 1),
       "offsets past the end (the pixel data does not fit in the file)"},
      {"flag A offset past the end", "PIC.MAG", changed(header + 14, '\x7F'),
       "offsets past the end (flag A for a picture of 32 x 8 does not fit in the file)"},
      {"a screen mode it cannot read", "PIC.MAG", changed(header + 3, '\x04'),
       "unsupported mode (screen mode byte 0x04)"},
      {"no such file", "NONE.MAG", std::nullopt, "cannot read (No such file or directory)"},
      {"a name with blanks", "my pic.mag", "MAKI02",
       "truncated header (the header text has no end byte 0x1A)"},
  };
  for (const Case& c : cases) {
    for (bool pngBefore : {false, true}) {
      TempDirectory dir;
      if (c.file) dir.write(c.name, *c.file);
      const std::string png = defaultPngName(c.name);
      if (pngBefore) dir.write(png, "an older picture");
      const std::set<std::string> before = dir.entries();
      ChildResult r = mag2png(dir.path(), {c.name});
      EXPECT_EQ(r.status, 1) << c.what;
      EXPECT_EQ(r.errors, "mag2png: " + c.name + ": " + c.message + "\n") << c.what;
      EXPECT_EQ(r.output, "") << c.what;
      EXPECT_EQ(dir.entries(), before) << c.what;
      if (pngBefore) {
        EXPECT_EQ(readFile(dir.path() / png), "an older picture") << c.what;
      }
    }
  }
}

TEST(Mag2pngRun, PngThatCannotBeWrittenLeavesNothing) {
  const Bytes mag = convertedMag(flatImage(8, 1, 3));
  TempDirectory dir;
  dir.write("PIC.MAG", mag);
  fs::create_directory(dir.path() / "PIC.PNG");  // a directory in the way
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const Case cases[] = {
      {{"PIC.MAG"}, "mag2png: PIC.PNG: cannot write (Is a directory)\n"},
      {{"PIC.MAG", "missing/PIC.PNG"},
       "mag2png: missing/PIC.PNG: cannot write (No such file or directory)\n"},
      // The MAG file named as the PNG file would be lost: refused.
      {{"PIC.MAG", "PIC.MAG"},
       "mag2png: PIC.MAG: the PNG file PIC.MAG would replace the MAG file itself\n"},
      {{"PIC.MAG", "./PIC.MAG"},
       "mag2png: PIC.MAG: the PNG file ./PIC.MAG would replace the MAG file itself\n"},
  };
  for (const Case& c : cases) {
    ChildResult r = mag2png(dir.path(), c.args);
    EXPECT_EQ(r.status, 1) << c.message;
    EXPECT_EQ(r.errors, c.message);
    EXPECT_EQ(dir.entries(), (std::set<std::string>{"PIC.MAG", "PIC.PNG"})) << c.message;
    EXPECT_TRUE(dir.entries("PIC.PNG").empty());
    EXPECT_EQ(readFile(dir.path() / "PIC.MAG"), mag);
  }
}

// A MAG file whose default PNG name is its own name (it ends in ".png") is left alone.
TEST(Mag2pngRun, MagNamedLikeItsPngIsNotReplaced) {
  const Bytes mag = convertedMag(flatImage(8, 1, 3));
  TempDirectory dir;
  dir.write("pic.png", mag);
  ChildResult r = mag2png(dir.path(), {"pic.png"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.errors, "mag2png: pic.png: the PNG file pic.png would replace the MAG file itself\n");
  EXPECT_EQ(readFile(dir.path() / "pic.png"), mag);
}

TEST(Mag2pngRun, CommandLine) {
  TempDirectory dir;
  struct Case {
    std::vector<std::string> args;
    int status;
    bool usageOnStdout;
  };
  const Case cases[] = {
      {{}, 2, false},
      {{"a", "b", "c"}, 2, false},
      {{"--help"}, 0, true},
  };
  for (const Case& c : cases) {
    ChildResult r = mag2png(dir.path(), c.args);
    EXPECT_EQ(r.status, c.status) << c.args.size();
    if (c.usageOnStdout) {
      EXPECT_NE(r.output.find("  mag2png MAG-FILE "), std::string::npos);
      EXPECT_NE(r.output.find("man mag2png"), std::string::npos);
      EXPECT_EQ(r.errors, "");
    } else {
      EXPECT_EQ(r.output, "");
      EXPECT_EQ(r.errors,
                "mag2png: usage: mag2png MAG-FILE [PNG-FILE] (mag2png --help tells more)\n");
    }
  }
  ChildResult version = mag2png(dir.path(), {"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.output, std::string("mag2png ") + VELDRIX_PROJECT_VERSION + "\n");
  // "--help" beside a file name is a file name.
  ChildResult named = mag2png(dir.path(), {"--help", "out.png"});
  EXPECT_EQ(named.status, 1);
  EXPECT_EQ(named.errors, "mag2png: --help: cannot read (No such file or directory)\n");
  EXPECT_TRUE(dir.entries().empty());
}

}  // namespace
}  // namespace veldrix
