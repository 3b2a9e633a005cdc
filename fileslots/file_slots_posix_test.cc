// FileSlots on real directories through the POSIX host. Each test works in a fresh temporary
// directory that is the current directory while it runs. A failure ends the process, so the
// failing cases run in a child process whose standard output comes back through a pipe.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <climits>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <ostream>
#include <set>
#include <sstream>
#include <string_view>

#include "fileslots/file_slots.h"
#include "host/posix_host.h"
#include "tests/posix_runs.h"
#include "tests/report_message.h"
#include "tests/table_rows.h"

namespace veldrix {
namespace {

// Fixture that ties one host and one FileSlots to a private directory under /tmp. The helpers for
// files on disk are public because the setUp and check functions of the ChildCase rows are not
// members and reach the fixture through a reference. The helpers that run slot operations stay
// protected, for the tests themselves.
class PosixFileSlots : public ::testing::Test {
 protected:
  void SetUp() override {
    char cwd[PATH_MAX];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    savedDirectory_ = cwd;
    // mkdtemp writes the unique name over the six X characters in place, so the pattern has to be
    // a modifiable array and not a pointer to a literal.
    char pattern[] = "/tmp/veldrix-slots-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    // The host takes the current directory when it is made.
    host_ = std::make_unique<InProcessHost>(1, argv_, envp_, kCCodeset);
    // Built on the host, so it comes after it here and goes first in TearDown.
    slots_ = std::make_unique<FileSlots>(*host_);
  }

  void TearDown() override {
    slots_.reset();
    host_.reset();
    // The process has to leave the directory before it is deleted. Otherwise the next test would
    // start in a directory that no longer exists, and its getcwd would fail.
    EXPECT_EQ(chdir(savedDirectory_.c_str()), 0);
    std::error_code ignored;
    // The overload with an error code does not throw, so leftovers that cannot be deleted do not
    // turn a passed test into a failed one.
    std::filesystem::remove_all(dir_, ignored);
  }

  FileSlots& slots() { return *slots_; }

 public:
  // The result is absolute, which lets the helpers and the symbolic links built from it work
  // whatever the current directory is.
  std::string path(const std::string& relative) const { return dir_ + "/" + relative; }

  void writeHostFile(const std::string& relative, const std::string& data, mode_t mode = 0644) {
    // The stream is a temporary that dies at the end of this statement, so the data is written and
    // the file closed before chmod takes the write permission away. The explicit chmod also makes
    // the mode independent of the umask.
    std::ofstream(path(relative), std::ios::binary) << data;
    ASSERT_EQ(chmod(path(relative).c_str(), mode), 0);
  }

  // A missing file gives an empty string just as an empty file does. A test that expects ""
  // therefore needs entries() or exists() as well if it has to prove that the file is there.
  // Symbolic links are followed.
  std::string hostFile(const std::string& relative) const {
    std::ifstream in(path(relative), std::ios::binary);
    std::ostringstream data;
    data << in.rdbuf();
    return data.str();
  }

  bool exists(const std::string& relative) const {
    struct stat st;
    // lstat looks at the name itself and not at what it leads to, so a dangling symbolic link
    // counts as existing.
    return lstat(path(relative).c_str(), &st) == 0;
  }

  // The names in a directory exactly as they are spelled on disk.
  std::set<std::string> entries(const std::string& relative = ".") const {
    std::set<std::string> names;
    // A directory that cannot be opened gives an empty set. The set also sorts the names, which
    // keeps comparisons independent of the order in which readdir returns them.
    if (DIR* d = opendir(path(relative).c_str())) {
      while (dirent* e = readdir(d)) {
        std::string name = e->d_name;
        if (name != "." && name != "..") names.insert(name);
      }
      closedir(d);
    }
    return names;
  }

 protected:
  // Runs `action` in a child process with a host of its own, standard input from /dev/null and
  // standard output into a pipe.
  ChildEnd inChild(const std::function<void(FileSlots&)>& action) {
    return runSlotsInChild(action);
  }

  // Runs `action` in a child that has to end through the failure report; returns its message.
  std::string failureOf(const std::function<void(FileSlots&)>& action) {
    ChildEnd end = inChild(action);
    // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns a string.
    EXPECT_EQ(end.status, 255) << end.output;
    std::optional<std::string> message = reportMessage(end.output);
    if (!message) ADD_FAILURE() << "not a failure report: " << end.output;
    // Output that is no report is returned as it came, so the caller's comparison shows what the
    // child really printed.
    return message.value_or(end.output);
  }

  std::string readBack(int slot, int32_t position, size_t count) {
    // Filled with 0xFF so that bytes which readAt leaves alone cannot pass for the zero bytes
    // expected past the end of a file. The size of the buffer is the number of bytes asked for.
    std::string buffer(count, '\xFF');
    slots().readAt(slot, position, buffer);
    return buffer;
  }

  std::string dir_;

 private:
  std::string savedDirectory_;
  char program_[8] = "veldrix";
  char* argv_[2] = {program_, nullptr};
  char* envp_[1] = {nullptr};
  // Declared before slots_ so that it outlives it even when the members are destroyed without
  // TearDown having reset them.
  std::unique_ptr<InProcessHost> host_;
  std::unique_ptr<FileSlots> slots_;
};

TEST_F(PosixFileSlots, MissingFilesAreCreatedEmptyInUpperCase) {
  slots().open(1, "new.bin", OpenMode::ByteAccess);
  slots().open(2, "Probe.Bmp", OpenMode::RandomAccess);
  slots().open(3, "out.mag", OpenMode::Output);
  EXPECT_EQ(slots().length(1), 0);
  EXPECT_EQ(slots().length(2), 0);
  slots().closeAll();
  // The names prove that the files exist; the empty content read below would look the same for a
  // missing file.
  EXPECT_EQ(entries(), (std::set<std::string>{"NEW.BIN", "PROBE.BMP", "OUT.MAG"}));
  EXPECT_EQ(hostFile("NEW.BIN"), "");
}

TEST_F(PosixFileSlots, ExistingNamesAreMatchedWithoutRegardToCase) {
  writeHostFile("pic.bmp", "lower");
  std::filesystem::create_directory(path("SubDir"));
  writeHostFile("SubDir/Data.Bin", "mixed");
  slots().open(1, "PIC.BMP", OpenMode::ByteAccess);
  slots().open(2, "subdir\\DATA.BIN", OpenMode::ByteAccess);
  // The directory is found under its own spelling SubDir, and just the new last component is
  // turned into upper case. Making the directory name upper case too would miss it on a file
  // system that tells cases apart.
  slots().open(3, "SUBDIR/new.bin", OpenMode::ByteAccess);
  EXPECT_EQ(readBack(1, 1, 5), "lower");
  EXPECT_EQ(readBack(2, 1, 5), "mixed");
  slots().closeAll();
  EXPECT_EQ(entries(), (std::set<std::string>{"pic.bmp", "SubDir"}));
  EXPECT_EQ(entries("SubDir"), (std::set<std::string>{"Data.Bin", "NEW.BIN"}));
}

// The three names differ only in case, so the file system has to tell cases apart. The contents
// have equal length, and the five bytes read show which of the files was opened.
TEST_F(PosixFileSlots, AnExactMatchComesFirst) {
  writeHostFile("pic.bmp", "lower");
  writeHostFile("PIC.BMP", "UPPER");
  writeHostFile("Pic.Bmp", "Mixed");
  slots().open(1, "PIC.BMP", OpenMode::ByteAccess);
  EXPECT_EQ(readBack(1, 1, 5), "UPPER");
}

TEST_F(PosixFileSlots, AbsoluteNamesStartAtTheRootAsDriveC) {
  writeHostFile("DATA.BIN", "0123456789");
  std::filesystem::create_directory(path("Long Directory Name"));
  std::string lower = dosNameOf(dir_);
  // The cast to unsigned char is needed because tolower is undefined for negative values, which a
  // plain char can hold.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  slots().open(1, dosNameOf(dir_) + "\\data.bin", OpenMode::ByteAccess);
  slots().open(2, lower + "/DATA.BIN", OpenMode::ByteAccess);
  // The directory name is longer than eight characters and has spaces. The limits on a file's base
  // and extension do not apply to the directories before it.
  slots().open(3, lower + "\\long directory name\\x.bin", OpenMode::ByteAccess);
  EXPECT_EQ(readBack(1, 1, 4), "0123");
  EXPECT_EQ(readBack(2, 7, 4), "6789");
  slots().closeAll();
  EXPECT_TRUE(exists("Long Directory Name/X.BIN"));
}

TEST_F(PosixFileSlots, OutputThenCloseEmptiesAnExistingFile) {
  writeHostFile("WORK.FLG", "old content");
  slots().open(2, "work.flg", OpenMode::Output);
  EXPECT_EQ(hostFile("WORK.FLG"), "old content");  // untouched while the slot is open
  slots().close(2);
  EXPECT_EQ(hostFile("WORK.FLG"), "");
  // Closing cuts the content but keeps the name; taking the name away needs a separate remove.
  EXPECT_EQ(entries(), std::set<std::string>{"WORK.FLG"});
}

TEST_F(PosixFileSlots, ReadsPastTheEndFillWithZeroBytes) {
  writeHostFile("TEN.BIN", "0123456789");
  slots().open(1, "TEN.BIN", OpenMode::ByteAccess);
  // Positions count from 1. The ten bytes of the file come first and the remaining 54 - 10 = 44
  // bytes of the buffer are zero.
  EXPECT_EQ(readBack(1, 1, 54), "0123456789" + std::string(44, '\0'));
  EXPECT_EQ(readBack(1, 100, 10), std::string(10, '\0'));
  // Bytes 9 and 10 exist, the other two are filled in. The explicit length 4 keeps the zero bytes,
  // at which a plain literal would end.
  EXPECT_EQ(readBack(1, 9, 4), std::string("89\0\0", 4));
  EXPECT_EQ(slots().length(1), 10);
  slots().close(1);
  EXPECT_EQ(hostFile("TEN.BIN"), "0123456789");
}

TEST_F(PosixFileSlots, WritesExtendAndAppendFollows) {
  writeHostFile("TEN.BIN", "0123456789");
  slots().open(1, "TEN.BIN", OpenMode::ByteAccess);
  // The length is 10, so the write starts at position 11, directly behind the last byte, and the
  // file grows to 12.
  slots().writeAt(1, slots().length(1) + 1, std::string_view("ab"));
  EXPECT_EQ(slots().length(1), 12);
  slots().writeAt(1, 5, std::string_view("xyz"));
  // The write at 5 covered positions 5 to 7, so the append lands on position 8 and replaces the
  // '7'. It goes where the last transfer ended, not to the end of the file.
  slots().append(1, std::string_view("!"));
  slots().close(1);
  EXPECT_EQ(hostFile("TEN.BIN"), "0123xyz!89ab");
}

TEST_F(PosixFileSlots, SameFileInTwoSlotsSeesTheOtherSlotsWrites) {
  slots().open(1, "SHARED.BIN", OpenMode::ByteAccess);
  slots().open(2, "shared.bin", OpenMode::ByteAccess);
  slots().append(1, std::string_view("abc"));
  EXPECT_EQ(readBack(2, 1, 3), "abc");  // nothing is held back in a buffer
}

TEST_F(PosixFileSlots, ReadOnlyFileOpensForReadingOnly) {
  writeHostFile("RO.BMP", "read me", 0444);
  slots().open(1, "ro.bmp", OpenMode::ByteAccess);
  // The open does not fail when writing is refused; it settles for less, and grantedAccess tells
  // the caller what it got.
  EXPECT_EQ(slots().grantedAccess(1), Access::ReadOnly);
  EXPECT_EQ(readBack(1, 1, 7), "read me");
  slots().close(1);
  slots().open(1, "RO.BMP", OpenMode::RandomAccess);
  EXPECT_EQ(slots().length(1), 7);
}

// One failing run. setUp and check run in the test process, before and after the child, while
// action runs in the child on that process's own slots. The disk is what carries results from
// action to check, since changes to the child's memory are not seen here.
struct ChildCase {
  // Becomes the last part of the test name, so it may hold only letters, digits and underscores
  // and must differ from the other labels.
  const char* label;
  std::function<void(PosixFileSlots&)> setUp;
  std::function<void(FileSlots&)> action;
  const char* message;
  std::function<void(PosixFileSlots&)> check;  // what the disk shows afterwards
};

class PosixFileSlotsFailures : public PosixFileSlots,
                               public ::testing::WithParamInterface<ChildCase> {};

TEST_P(PosixFileSlotsFailures, EndTheRunWithTheReport) {
  const ChildCase& c = GetParam();
  // A row without preparation gives nullptr, which makes an empty std::function; calling that
  // would throw.
  if (c.setUp) c.setUp(*this);
  EXPECT_EQ(failureOf(c.action), c.message);
  if (c.check) c.check(*this);
}

void readOnlyFile(PosixFileSlots& t) {
  t.writeHostFile("RO.BMP", "read me", 0444);
}
void tenByteFile(PosixFileSlots& t) {
  t.writeHostFile("TEN.BIN", "0123456789");
}
void linkToTarget(PosixFileSlots& t) {
  t.writeHostFile("target.txt", "precious");
  ASSERT_EQ(symlink(t.path("target.txt").c_str(), t.path("VELDRIX.FLG").c_str()), 0);
}
void danglingLink(PosixFileSlots& t) {
  ASSERT_EQ(symlink(t.path("nowhere.txt").c_str(), t.path("VELDRIX.FLG").c_str()), 0);
}
void readOnlyUntouched(PosixFileSlots& t) {
  // This also shows that the file was not removed, because hostFile would return an empty string
  // for a missing one.
  EXPECT_EQ(t.hostFile("RO.BMP"), "read me");
}
void targetUntouched(PosixFileSlots& t) {
  EXPECT_EQ(t.hostFile("target.txt"), "precious");
}
void nothingAtTheLinksEnd(PosixFileSlots& t) {
  EXPECT_FALSE(t.exists("nowhere.txt"));
}

INSTANTIATE_TEST_SUITE_P(
    Posix, PosixFileSlotsFailures,
    ::testing::Values(
        ChildCase{"read_only_for_output", readOnlyFile,
                  [](FileSlots& s) { s.open(6, "ro.bmp", OpenMode::Output); },
                  "Path/File access error", readOnlyUntouched},
        ChildCase{"read_only_removed", readOnlyFile, [](FileSlots& s) { s.remove("RO.BMP"); },
                  "Path/File access error", readOnlyUntouched},
        ChildCase{"read_only_written", readOnlyFile,
                  [](FileSlots& s) {
                    // The open succeeds with read-only access, so it is the write below that ends
                    // the run.
                    s.open(1, "RO.BMP", OpenMode::ByteAccess);
                    s.writeAt(1, 1, std::string_view("x"));
                  },
                  "Path/File access error", readOnlyUntouched},
        ChildCase{"missing_directory", nullptr,
                  [](FileSlots& s) { s.open(2, "NODIR\\VELDRIX.FLG", OpenMode::Output); },
                  "Path not found", nullptr},
        ChildCase{"missing_directory_byte", nullptr,
                  [](FileSlots& s) { s.open(1, "nodir/x/PIC.BMP", OpenMode::ByteAccess); },
                  "Path not found", nullptr},
        ChildCase{"file_as_directory", tenByteFile,
                  [](FileSlots& s) { s.open(1, "TEN.BIN\\PIC.BMP", OpenMode::ByteAccess); },
                  "Path not found", nullptr},
        ChildCase{"remove_in_missing_directory", nullptr,
                  [](FileSlots& s) { s.remove("NODIR\\VELDRIX.FLG"); }, "File not found", nullptr},
        ChildCase{"remove_missing_file", nullptr, [](FileSlots& s) { s.remove("NONE.BIN"); },
                  "File not found", nullptr},
        ChildCase{"remove_a_directory",
                  [](PosixFileSlots& t) { std::filesystem::create_directory(t.path("SUB")); },
                  [](FileSlots& s) { s.remove("SUB"); }, "File not found",
                  [](PosixFileSlots& t) { EXPECT_TRUE(t.exists("SUB")); }},
        ChildCase{"remove_open_file", tenByteFile,
                  [](FileSlots& s) {
                    s.open(1, "TEN.BIN", OpenMode::ByteAccess);
                    // The other spelling still names the file held by slot 1, so the removal is
                    // refused before anything is deleted.
                    s.remove("ten.bin");
                  },
                  "File already open", [](PosixFileSlots& t) { EXPECT_TRUE(t.exists("TEN.BIN")); }},
        ChildCase{"directory_for_byte_access",
                  [](PosixFileSlots& t) { std::filesystem::create_directory(t.path("SUB")); },
                  [](FileSlots& s) { s.open(1, "sub", OpenMode::ByteAccess); },
                  "Path/File access error", nullptr},
        ChildCase{"directory_for_output",
                  [](PosixFileSlots& t) { std::filesystem::create_directory(t.path("SUB")); },
                  [](FileSlots& s) { s.open(1, "sub", OpenMode::Output); },
                  "Path/File access error", nullptr},
        ChildCase{
            "refused_link_byte_access", linkToTarget,
            [](FileSlots& s) { s.open(2, "veldrix.flg", OpenMode::ByteAccess, LinkRule::Refuse); },
            "Path/File access error", targetUntouched},
        ChildCase{"refused_link_output", linkToTarget,
                  [](FileSlots& s) {
                    s.open(2, "VELDRIX.FLG", OpenMode::Output, LinkRule::Refuse);
                    // The close belongs to the test: an Output slot cuts its file when it closes,
                    // so a link that slipped through the open would lose its target's content here
                    // and the check would notice.
                    s.close(2);
                  },
                  "Path/File access error", targetUntouched},
        ChildCase{"refused_dangling_link", danglingLink,
                  [](FileSlots& s) {
                    s.open(2, "VELDRIX.FLG", OpenMode::Output, LinkRule::Refuse);
                    s.close(2);
                  },
                  "Path/File access error", nothingAtTheLinksEnd},
        // The bitmap is a symbolic link to the output file's name: the output file is not cut
        // and its name, the bitmap's last, is not taken away.
        ChildCase{"last_name_of_an_open_file",
                  [](PosixFileSlots& t) {
                    t.writeHostFile("PIC.MAG", "the bitmap");
                    // The link's text is relative and is resolved from the directory that holds
                    // the link.
                    ASSERT_EQ(symlink("PIC.MAG", t.path("PIC.BMP").c_str()), 0);
                  },
                  [](FileSlots& s) {
                    s.open(1, "PIC.BMP", OpenMode::ByteAccess);
                    // The two slots use different names for one file, and this open is expected to
                    // pass. The condition shows up at the close, which leaves the content alone,
                    // and at the removal, which reports the error.
                    s.open(6, "PIC.MAG", OpenMode::Output);
                    s.close(6);
                    s.remove("PIC.MAG");
                  },
                  "Path/File access error",
                  [](PosixFileSlots& t) { EXPECT_EQ(t.hostFile("PIC.BMP"), "the bitmap"); }},
        ChildCase{"base_of_9", nullptr,
                  [](FileSlots& s) { s.open(1, "abcdefghi.BMP", OpenMode::RandomAccess); },
                  "Bad file name",
                  [](PosixFileSlots& t) { EXPECT_FALSE(t.exists("ABCDEFGHI.BMP")); }},
        ChildCase{"empty_base", nullptr,
                  [](FileSlots& s) { s.open(1, ".BMP", OpenMode::RandomAccess); }, "Bad file name",
                  [](PosixFileSlots& t) { EXPECT_FALSE(t.exists(".BMP")); }},
        ChildCase{"wildcard", nullptr,
                  [](FileSlots& s) { s.open(1, "*.BMP", OpenMode::RandomAccess); }, "Bad file name",
                  nullptr},
        ChildCase{"drive_d", nullptr,
                  [](FileSlots& s) { s.open(1, "D:\\PIC.BMP", OpenMode::RandomAccess); },
                  "Device unavailable", nullptr},
        ChildCase{"bad_record_number", tenByteFile,
                  [](FileSlots& s) {
                    std::string none;
                    s.open(1, "TEN.BIN", OpenMode::ByteAccess);
                    // Position 0 is refused even though the buffer is empty and no byte would be
                    // read.
                    s.readAt(1, 0, none);
                  },
                  "Bad record number", nullptr},
        ChildCase{"output_emptied_by_the_report", tenByteFile,
                  [](FileSlots& s) {
                    s.open(6, "TEN.BIN", OpenMode::Output);
                    // The report closes the open slots before the process ends, so the Output slot
                    // cuts TEN.BIN without an explicit close.
                    s.fail(kDivisionByZero);
                  },
                  "Division by zero",
                  [](PosixFileSlots& t) { EXPECT_EQ(t.hostFile("TEN.BIN"), ""); }}),
    [](const auto& info) { return std::string(info.param.label); });

// A name that is a link is never cut through: the Output slot leaves the file it leads to as it
// is, the removal takes the name away, and the new file is a plain one of its own.
TEST_F(PosixFileSlots, OutputOfALinkedNameNeverCutsThroughTheLink) {
  struct Case {
    const char* label;
    LinkRule links;
    std::function<void(PosixFileSlots&)> makeName;  // makes PIC.MAG
  };
  // Returns a function that makes the link when it is called, since each pass of the loop needs a
  // fresh one. The captured pointer refers to a string literal and stays valid.
  auto symbolic = [](const char* target) {
    return [target](PosixFileSlots& t) {
      ASSERT_EQ(symlink(t.path(target).c_str(), t.path("PIC.MAG").c_str()), 0);
    };
  };
  auto hard = [](PosixFileSlots& t) {
    ASSERT_EQ(link(t.path("target.txt").c_str(), t.path("PIC.MAG").c_str()), 0);
  };
  const Case cases[] = {
      {"symbolic link to a file", LinkRule::Follow, symbolic("target.txt")},
      {"symbolic link to a read-only file", LinkRule::Follow, symbolic("RO.TXT")},
      {"dangling symbolic link", LinkRule::Follow, symbolic("nowhere.txt")},
      {"hard link", LinkRule::Follow, hard},
      {"hard link, links refused", LinkRule::Refuse, hard},
  };
  for (const Case& c : cases) {
    // Removes the name PIC.MAG itself, not the file a link leads to. On the first pass there is
    // nothing to remove, which is no error.
    std::filesystem::remove(path("PIC.MAG"));
    writeHostFile("target.txt", "precious");
    writeHostFile("RO.TXT", "read only", 0444);
    c.makeName(*this);
    // These steps run in the test process and not in a child, so each of them has to succeed for
    // every kind of link, even where the target is read-only or missing.
    slots().open(6, "pic.mag", OpenMode::Output, c.links);
    slots().close(6);
    slots().remove("pic.mag");
    EXPECT_FALSE(exists("PIC.MAG")) << c.label;
    // The name is gone by now, so this open creates a file. Had the link survived, the append
    // would change the link's target and the checks below would fail.
    slots().open(6, "pic.mag", OpenMode::ByteAccess, c.links);
    slots().append(6, std::string_view("new"));
    slots().close(6);
    EXPECT_EQ(hostFile("target.txt"), "precious") << c.label;
    EXPECT_EQ(hostFile("RO.TXT"), "read only") << c.label;
    EXPECT_FALSE(exists("nowhere.txt")) << c.label;
    struct stat st;
    ASSERT_EQ(lstat(path("PIC.MAG").c_str(), &st), 0) << c.label;
    // A regular file with a link count of 1 shares its data with no other name, which rules out
    // both a symbolic and a hard link.
    EXPECT_TRUE(S_ISREG(st.st_mode) && st.st_nlink == 1) << c.label;
    EXPECT_EQ(hostFile("PIC.MAG"), "new") << c.label;
  }
}

TEST_F(PosixFileSlots, FollowedLinkOpensItsTarget) {
  writeHostFile("target.txt", "precious");
  ASSERT_EQ(symlink(path("target.txt").c_str(), path("PIC.BMP").c_str()), 0);
  slots().open(1, "pic.bmp", OpenMode::ByteAccess);
  EXPECT_EQ(readBack(1, 1, 8), "precious");
}

TEST_F(PosixFileSlots, DirectoriesMayHoldWildcards) {
  std::filesystem::create_directory(path("we*rd?"));
  // Wildcard characters are refused in the last component but taken literally in a directory name,
  // where they match just themselves.
  slots().open(1, "WE*RD?\\x.bin", OpenMode::ByteAccess);
  slots().closeAll();
  EXPECT_TRUE(exists("we*rd?/X.BIN"));
}

// A file size limit makes the disk take only part of a write: the accepted bytes stay.
TEST_F(PosixFileSlots, DiskFullKeepsTheAcceptedBytes) {
  writeHostFile("OTHER.BIN", "other");
  ChildEnd end = inChild([](FileSlots& s) {
    s.open(2, "OTHER.BIN", OpenMode::Output);
    s.open(3, "BIG.BIN", OpenMode::ByteAccess);
    // By default the signal for exceeding the size limit kills the process. Ignored, it lets the
    // write return to the host, so the failure report can be made.
    signal(SIGXFSZ, SIG_IGN);
    rlimit limit{10, 10};
    setrlimit(RLIMIT_FSIZE, &limit);
    s.writeAt(3, 1, std::string_view("0123456"));
    // Seven bytes are in the file and the limit is ten, so of these nine bytes "789" is accepted
    // and the rest is not.
    s.append(3, std::string_view("789abcdef"));
  });
  EXPECT_EQ(end.status, 255);
  // Two bytes for the line break, nine for "Disk full", then the fixed tail without its
  // terminating zero. The address behind it depends on the failing place and is left out of the
  // comparison.
  EXPECT_EQ(end.output.substr(0, 2 + 9 + sizeof kReportTail - 1),
            "\r\nDisk full" + std::string(kReportTail));
  EXPECT_EQ(hostFile("BIG.BIN"), "0123456789");
  EXPECT_EQ(hostFile("OTHER.BIN"), "");  // the rest was closed as closeAll does
}

TEST_F(PosixFileSlots, ReportIsTheWholeOutputWhenRedirected) {
  ChildEnd end = inChild([](FileSlots& s) { s.fail(kPathNotFound); });
  EXPECT_EQ(end.status, 255);
  // Line break, the 14 letters of the message, the tail, nine characters of address and the
  // closing line break. ASSERT stops here on a different size, so the substr calls below do not
  // start past the end of a short output.
  ASSERT_EQ(end.output.size(), 2 + 14 + sizeof kReportTail - 1 + 9 + 2) << end.output;
  EXPECT_EQ(end.output.substr(0, 16 + sizeof kReportTail - 1),
            "\r\nPath not found" + std::string(kReportTail));
  EXPECT_EQ(end.output.substr(end.output.size() - 2), "\r\n");  // and no key is awaited
}

// The POSIX host turns a full disk into a short write, not into an error.
TEST(PosixHostFiles, FullDeviceGivesAShortWrite) {
  char program[] = "veldrix";
  char* argv[] = {program, nullptr};
  char* envp[] = {nullptr};
  PosixHost host(1, argv, envp, kCCodeset);
  // Every write to this device fails for lack of space, which gives a full disk without filling
  // one.
  int fd = open("/dev/full", O_WRONLY);
  if (fd < 0) GTEST_SKIP() << "no /dev/full";
  DosResult<int32_t> written = host.writeFile(fd, "abc", 3);
  close(fd);
  EXPECT_TRUE(written.ok());
  // A count below the 3 bytes asked for is what tells the caller that the disk is full; the status
  // itself reports success.
  EXPECT_EQ(written.value, 0);
}

}  // namespace
}  // namespace veldrix
