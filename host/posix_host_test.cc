// The POSIX host on real directories: how names are resolved (direct lookups first, a
// directory's entries read once), which directory a relative name means, and which handles
// may be cut. Each test works in a fresh temporary directory that is the process's current
// directory while it runs; cases that end the run go to a child process.
#include "host/posix_host.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <functional>
#include <memory>
#include <string_view>

#include "dos/dos_names.h"
#include "fileslots/file_slots.h"
#include "tests/posix_runs.h"
#include "tests/report_message.h"
#include "tests/temp_directory.h"

namespace veldrix {
namespace {

namespace fs = std::filesystem;

class PosixHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(saved_, 0);
    ASSERT_FALSE(temp_.path().empty());
    ASSERT_EQ(chdir(temp_.path().c_str()), 0);
  }
  void TearDown() override {
    slots_.reset();
    host_.reset();
    EXPECT_EQ(fchdir(saved_), 0);
    close(saved_);
  }

  // The host and file slots of a run started now, in the current directory of now, with the
  // character set `codeset` outside and `args` on the command line.
  FileSlots& startRun(const std::string& codeset = kCCodeset,
                      const std::vector<std::string>& args = {}) {
    slots_.reset();
    std::vector<std::string> strings{"veldrix"};
    strings.insert(strings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : strings) argv.push_back(a.data());
    argv.push_back(nullptr);
    host_ = std::make_unique<InProcessHost>(static_cast<int>(strings.size()), argv.data(), envp_,
                                            codeset);
    slots_ = std::make_unique<FileSlots>(*host_);
    return *slots_;
  }
  PosixHost& host() { return *host_; }
  const fs::path& dir() const { return temp_.path(); }

  // The host's answers for a name, without file slots (a failure does not end the run).
  DosStatus find(const Bytes& name) { return host().findFile(host().fullName(name).value); }
  DosStatus remove(const Bytes& name) { return host().deleteFile(host().fullName(name).value); }
  // What the file a name opens holds; "(none)" when it opens none.
  std::string contentsOf(const Bytes& name) {
    DosResult<int> file =
        host().openFile(host().fullName(name).value, Access::ReadOnly, LinkRule::Follow);
    if (!file.ok()) return "(none)";
    std::string bytes(256, '\0');
    DosResult<int32_t> got = host().readFile(file.value, bytes.data(), 256);
    host().closeFile(file.value);
    return bytes.substr(0, got.value);
  }

  // Runs `action` in a child process with a run of its own, standard output into a pipe, and
  // returns the message of the failure report it ended with ("" when it ended without one).
  std::string failureOf(const std::function<void(FileSlots&)>& action,
                        const std::string& codeset = kCCodeset) {
    ChildEnd end = runSlotsInChild(action, codeset);
    if (end.status != 255) return "";
    return reportMessage(end.output).value_or("");
  }

 private:
  TempDirectory temp_;
  int saved_ = -1;
  char* envp_[1] = {nullptr};
  std::unique_ptr<InProcessHost> host_;
  std::unique_ptr<FileSlots> slots_;
};

// What makes a fresh file of a name: open for Output, close, remove, open for byte access.
void makeFresh(FileSlots& slots, int slot, const Bytes& name) {
  slots.open(slot, name, OpenMode::Output);
  slots.close(slot);
  slots.remove(name);
  slots.open(slot, name, OpenMode::ByteAccess);
}

void fillDirectory(const fs::path& directory, int count) {
  for (int i = 0; i < count; ++i) writeFile(directory / ("other" + std::to_string(i) + ".txt"), "");
}

// Of the entries of `directory` whose upper-case spelling is `upper`, the one the system lists
// first.
std::string firstListed(const fs::path& directory, const std::string& upper) {
  for (const auto& e : fs::directory_iterator(directory)) {
    if (upperCaseName(e.path().filename()) == upper) return e.path().filename();
  }
  return "";
}

// Gives the directory the time of change `when`.
void setModified(const fs::path& directory, const timespec& when) {
  const timespec times[2] = {{0, UTIME_OMIT}, when};
  ASSERT_EQ(utimensat(AT_FDCWD, directory.c_str(), times, 0), 0);
}

timespec modifiedTime(const fs::path& directory) {
  struct stat st {};
  EXPECT_EQ(stat(directory.c_str(), &st), 0);
  return st.st_mtim;
}

// --- Name resolution ---

TEST_F(PosixHostTest, NamesFoundByADirectLookupReadNoDirectory) {
  fillDirectory(dir(), 50);
  writeFile(dir() / "PIC.BMP", "upper");
  fs::create_directory(dir() / "work dir");
  writeFile(dir() / "work dir" / "Data.Bin", "mixed");
  fillDirectory(dir() / "work dir", 50);
  FileSlots& slots = startRun();
  slots.open(1, "pic.bmp", OpenMode::ByteAccess);  // the upper-case spelling is on disk
  // Spelled as on disk: the spelling as given answers where the upper-case one misses, also
  // for every directory of an absolute name.
  slots.open(2, "work dir\\Data.Bin", OpenMode::ByteAccess);
  slots.open(3, dosNameOf(dir()) + "\\work dir\\Data.Bin", OpenMode::ByteAccess);
  EXPECT_EQ(slots.length(1), 5);
  EXPECT_EQ(slots.length(2), 5);
  EXPECT_EQ(slots.length(3), 5);
  EXPECT_EQ(host().directoryReads(), 0);
}

TEST_F(PosixHostTest, AConversionsFilesReadTheirDirectoryOnce) {
  fillDirectory(dir(), 200);
  writeFile(dir() / "pic.bmp", "lower-case bitmap");
  FileSlots& slots = startRun();
  // The bitmap as the program names it: no direct lookup finds "pic.bmp".
  slots.open(1, "PIC.BMP", OpenMode::ByteAccess);
  EXPECT_EQ(slots.length(1), 17);
  for (int slot = 2; slot <= 5; ++slot) {
    makeFresh(slots, slot, "veldrix.fl" + std::string(1, static_cast<char>('a' + slot)));
  }
  makeFresh(slots, 6, "PIC.mag");
  slots.closeAll();
  for (int slot = 2; slot <= 5; ++slot) {
    slots.remove("veldrix.fl" + std::string(1, static_cast<char>('a' + slot)));
  }
  EXPECT_EQ(host().directoryReads(), 1);
  EXPECT_TRUE(fs::exists(dir() / "PIC.MAG"));
  EXPECT_FALSE(fs::exists(dir() / "VELDRIX.FLC"));
}

TEST_F(PosixHostTest, TheListingFollowsTheRunsOwnChanges) {
  writeFile(dir() / "veldrix.flg", "left over");
  writeFile(dir() / "Other.Txt", "");
  FileSlots& slots = startRun();
  makeFresh(slots, 2, "VELDRIX.FLG");  // finds the old lower-case file, removes it, makes anew
  slots.append(2, std::string_view("new"));
  slots.close(2);
  // The removed spelling is no longer known, the new one is found directly.
  slots.open(3, "veldrix.flg", OpenMode::ByteAccess);
  EXPECT_EQ(slots.length(3), 3);
  EXPECT_EQ(host().directoryReads(), 1);
  EXPECT_EQ(entriesOf(dir()), (std::set<std::string>{"Other.Txt", "VELDRIX.FLG"}));
}

TEST_F(PosixHostTest, ADirectoryChangedByOthersIsReadAgain) {
  FileSlots& slots = startRun();
  slots.open(1, "first.bin", OpenMode::ByteAccess);  // missing: the directory is read
  EXPECT_EQ(host().directoryReads(), 1);
  // Another program adds a file; the directory's time of change shows it.
  writeFile(dir() / "late.bin", "late");
  timespec later[2] = {{0, UTIME_OMIT}, {time(nullptr) + 100, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, dir().c_str(), later, 0), 0);
  slots.open(2, "LATE.BIN", OpenMode::ByteAccess);
  EXPECT_EQ(slots.length(2), 4);
  EXPECT_EQ(host().directoryReads(), 2);
}

TEST_F(PosixHostTest, SpellingsAreTriedInTheOrderOfTheRules) {
  struct Case {
    const char* label;
    std::vector<std::string> onDisk;  // each file holds its own name
    Bytes name;
    std::string opened;
    int reads;
  };
  const Case cases[] = {
      {"upper case first", {"pic.bmp", "PIC.BMP", "Pic.Bmp"}, "pic.bmp", "PIC.BMP", 0},
      {"then as given", {"pic.bmp", "Pic.Bmp"}, "Pic.Bmp", "Pic.Bmp", 0},
      {"then any other spelling", {"pIC.bMP"}, "Pic.Bmp", "pIC.bMP", 1},
  };
  for (const Case& c : cases) {
    fs::create_directory(dir() / c.label);
    for (const std::string& name : c.onDisk) writeFile(dir() / c.label / name, name);
    FileSlots& slots = startRun();
    slots.open(1, Bytes(c.label) + "\\" + c.name, OpenMode::ByteAccess);
    std::string data(c.opened.size(), '\0');
    slots.readAt(1, 1, data);
    EXPECT_EQ(data, c.opened) << c.label;
    EXPECT_EQ(host().directoryReads(), c.reads) << c.label;
  }
}

// The spellings a lookup tries travel with the full name: names formed in any order each open
// the file of their own spelling, and nothing formed in between changes that.
TEST_F(PosixHostTest, EachFullNameCarriesItsOwnGivenSpellings) {
  fs::create_directory(dir() / "Work");
  for (const char* name : {"Pic.Bmp", "pic.bmp"}) writeFile(dir() / "Work" / name, name);
  startRun();
  const DosResult<FullName> first = host().fullName("Work\\Pic.Bmp");
  const DosResult<FullName> second = host().fullName("Work\\pic.bmp");
  ASSERT_TRUE(first.ok() && second.ok());
  EXPECT_EQ(first.value.text, second.value.text);
  for (const auto& [full, expected] :
       {std::pair{first.value, "Pic.Bmp"}, {second.value, "pic.bmp"}, {first.value, "Pic.Bmp"}}) {
    DosResult<int> file = host().openFile(full, Access::ReadOnly, LinkRule::Follow);
    ASSERT_TRUE(file.ok()) << expected;
    std::string data(7, '\0');
    EXPECT_EQ(host().readFile(file.value, data.data(), 7).value, 7);
    EXPECT_EQ(data, expected);
    host().closeFile(file.value);
  }
  EXPECT_EQ(host().directoryReads(), 0);
}

// --- What is kept of a directory's entries ---
//
// Of each entry only a hash of its name is kept; the entries of the names looked up are kept
// whole. So a name that is not the one the entries were read for, but has entries, makes the
// entries be read once more.

TEST_F(PosixHostTest, OfSeveralEntriesOfANameTheFirstListedAnswers) {
  for (const bool readForAnother : {false, true}) {
    const fs::path sub = dir() / (readForAnother ? "read for another" : "read for this");
    fs::create_directory(sub);
    for (const char* name : {"pic.bmp", "Pic.bmp", "pIC.bmp", "piC.bMp"})
      writeFile(sub / name, name);
    fillDirectory(sub, 100);
    const std::string first = firstListed(sub, "PIC.BMP");
    startRun();
    const Bytes in = sub.filename().string() + "\\";
    if (readForAnother) {
      EXPECT_EQ(find(in + "NONE.BIN").code, dos::kFileNotFound);
    }
    EXPECT_EQ(contentsOf(in + "PIC.BMP"), first) << sub;
    EXPECT_EQ(contentsOf(in + "Pic.Bmp"), first) << sub;  // the entries are known now
    EXPECT_EQ(host().directoryReads(), readForAnother ? 2 : 1) << sub;
  }
}

TEST_F(PosixHostTest, ANameWithTheHashOfAnEntryButNoEntryIsMissing) {
  // The upper-case spellings of these two names have the same hash.
  const std::string onDisk = "c449599.bin", other = "c612382.bin";
  ASSERT_EQ(foldName(upperCaseName(onDisk)).hash, foldName(upperCaseName(other)).hash);
  writeFile(dir() / onDisk, "on disk");
  fillDirectory(dir(), 100);
  startRun();
  EXPECT_EQ(find("NONE.BIN").code, dos::kFileNotFound);
  EXPECT_EQ(host().directoryReads(), 1);
  // The entries are read again for the other name, and hold no entry of it; that is kept.
  EXPECT_EQ(find(other).code, dos::kFileNotFound);
  EXPECT_EQ(find(upperCaseName(other)).code, dos::kFileNotFound);
  EXPECT_EQ(host().directoryReads(), 2);
  // A name with no entry and a hash of its own is known missing without a read.
  EXPECT_EQ(find("NONE2.BIN").code, dos::kFileNotFound);
  EXPECT_EQ(host().directoryReads(), 2);
  EXPECT_EQ(contentsOf(upperCaseName(onDisk)), "on disk");
  EXPECT_EQ(host().directoryReads(), 3);
}

TEST_F(PosixHostTest, TheRunsRemovalsLeaveTheOtherEntriesOfAName) {
  for (const char* name : {"pic.mag", "Pic.Mag"}) writeFile(dir() / name, name);
  writeFile(dir() / "work.flg", "work");
  fillDirectory(dir(), 100);
  const std::string first = firstListed(dir(), "PIC.MAG");
  const std::string second = first == "pic.mag" ? "Pic.Mag" : "pic.mag";
  startRun();
  EXPECT_EQ(contentsOf("PIC.MAG"), first);
  EXPECT_TRUE(remove("PIC.MAG").ok());
  EXPECT_EQ(contentsOf("PIC.MAG"), second);
  EXPECT_TRUE(remove("PIC.MAG").ok());
  EXPECT_EQ(find("PIC.MAG").code, dos::kFileNotFound);
  // Removed through its spelling as given, found by a direct lookup: its hash goes too.
  EXPECT_TRUE(remove("work.flg").ok());
  EXPECT_EQ(find("WORK.FLG").code, dos::kFileNotFound);
  EXPECT_EQ(host().directoryReads(), 1);
  EXPECT_EQ(entriesOf(dir()).size(), 100u);
}

TEST_F(PosixHostTest, ChangesByAnotherProgramBetweenLookups) {
  struct Case {
    const char* label;
    std::vector<std::string> before;  // each file holds its own name
    std::function<void(const fs::path&)> change;
    bool timeOfChangeMoves;  // false: as when the change falls in the same tick of the clock
    std::string opened;      // by PIC.BMP after the change
    int reads;
  };
  auto add = [](const char* name) {
    return [name](const fs::path& d) { writeFile(d / name, name); };
  };
  auto take = [](const char* name) { return [name](const fs::path& d) { fs::remove(d / name); }; };
  const Case cases[] = {
      {"added", {}, add("pic.bmp"), true, "pic.bmp", 2},
      {"removed", {"pic.bmp"}, take("pic.bmp"), true, "(none)", 2},
      // The entry kept is looked up on disk before it answers.
      {"removed unseen", {"pic.bmp"}, take("pic.bmp"), false, "(none)", 1},
      {"replaced by another spelling",
       {"pic.bmp"},
       [](const fs::path& d) {
         fs::remove(d / "pic.bmp");
         writeFile(d / "Pic.bmp", "Pic.bmp");
       },
       true,
       "Pic.bmp",
       2},
  };
  for (const Case& c : cases) {
    const fs::path sub = dir() / c.label;
    fs::create_directory(sub);
    for (const std::string& name : c.before) writeFile(sub / name, name);
    fillDirectory(sub, 100);
    startRun();
    const Bytes in = Bytes(c.label) + "\\";
    EXPECT_EQ(contentsOf(in + "PIC.BMP"), c.before.empty() ? "(none)" : c.before[0]) << c.label;
    const timespec before = modifiedTime(sub);
    c.change(sub);
    setModified(sub, c.timeOfChangeMoves ? timespec{time(nullptr) + 100, 0} : before);
    EXPECT_EQ(contentsOf(in + "PIC.BMP"), c.opened) << c.label;
    EXPECT_EQ(host().directoryReads(), c.reads) << c.label;
  }
}

// --- The current directory ---

// A chain of directories whose path is longer than PATH_MAX, made one level at a time.
// Returns a handle of the deepest one.
int makeDeepDirectory(const fs::path& base, int levels) {
  const std::string name(200, 'd');
  int fd = open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  for (int i = 0; i < levels && fd >= 0; ++i) {
    mkdirat(fd, name.c_str(), 0755);
    int inner = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    close(fd);
    fd = inner;
  }
  return fd;
}

bool existsAt(int directory, const char* name) {
  struct stat st;
  return fstatat(directory, name, &st, AT_SYMLINK_NOFOLLOW) == 0;
}

TEST_F(PosixHostTest, ACurrentDirectoryDeeperThanPathMax) {
  int deep = makeDeepDirectory(dir(), 25);  // 25 * 201 bytes below the temporary directory
  ASSERT_GE(deep, 0);
  int parent = openat(deep, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_EQ(fchdir(deep), 0);
  writeFile("pic.bmp", "deep bitmap");
  FileSlots& slots = startRun();
  DosResult<FullName> full = host().fullName("PIC.BMP");
  ASSERT_TRUE(full.ok());
  EXPECT_GT(full.value.text.size(), static_cast<size_t>(PATH_MAX));
  EXPECT_EQ(full.value.text.rfind(upperCaseName(dosNameOf(dir())) + "\\DDD", 0), 0u);
  slots.open(1, "PIC.BMP", OpenMode::ByteAccess);
  EXPECT_EQ(slots.length(1), 11);
  makeFresh(slots, 6, "PIC.MAG");
  slots.open(2, "..\\UP.BIN", OpenMode::ByteAccess);
  slots.closeAll();
  EXPECT_TRUE(existsAt(deep, "PIC.MAG"));
  EXPECT_TRUE(existsAt(parent, "UP.BIN"));
  EXPECT_TRUE(entriesOf("/").count("PIC.MAG") == 0);
  close(parent);
  close(deep);
}

TEST_F(PosixHostTest, ARemovedCurrentDirectoryIsNoOtherDirectory) {
  fs::create_directory(dir() / "gone");
  ASSERT_EQ(chdir("gone"), 0);
  ASSERT_EQ(rmdir((dir() / "gone").c_str()), 0);
  const std::set<std::string> rootBefore = entriesOf("/");
  const std::set<std::string> tempBefore = entriesOf(dir());
  EXPECT_EQ(failureOf([](FileSlots& s) { s.open(1, "PIC.BMP", OpenMode::RandomAccess); }),
            "Path not found");
  EXPECT_EQ(failureOf([](FileSlots& s) { s.open(6, "pic.mag", OpenMode::Output); }),
            "Path not found");
  // Above a directory without a name there is nothing to name either.
  EXPECT_EQ(failureOf([](FileSlots& s) { s.open(1, "..\\PIC.BMP", OpenMode::RandomAccess); }),
            "Path not found");
  EXPECT_EQ(entriesOf("/"), rootBefore);
  EXPECT_EQ(entriesOf(dir()), tempBefore);
  // Absolute names do not depend on the current directory.
  FileSlots& slots = startRun();
  EXPECT_NE(host().fullName("PIC.BMP").value.text, "C:\\PIC.BMP");
  slots.open(1, dosNameOf(dir()) + "\\abs.bin", OpenMode::ByteAccess);
  slots.closeAll();
  EXPECT_TRUE(fs::exists(dir() / "ABS.BIN"));
}

// --- Reasons while directories are resolved ---

// Uses up every free handle of the process. The run's host is asked something first: with
// the sanitizers, the first check of its type needs a handle of its own.
void useAllHandles(FileSlots& slots) {
  slots.host().stdinIsConsole();
  while (dup(STDERR_FILENO) >= 0) {
  }
}

TEST_F(PosixHostTest, NoFreeHandleWhileResolvingIsTooManyFiles) {
  fs::create_directory(dir() / "work");
  fs::create_directory(dir() / "Lower");
  // Inside the current directory, and from the root, with a directory that only a read of its
  // parent can find.
  EXPECT_EQ(failureOf([](FileSlots& s) {
              useAllHandles(s);
              s.open(2, "LOWER\\VELDRIX.FLG", OpenMode::Output);
            }),
            "Too many files");
  const Bytes absolute = dosNameOf(dir()) + "\\work\\VELDRIX.FLG";
  EXPECT_EQ(failureOf([&](FileSlots& s) {
              useAllHandles(s);
              s.open(2, absolute, OpenMode::Output);
            }),
            "Too many files");
}

TEST_F(PosixHostTest, ADirectoryThatMayNotBeSearchedIsAnAccessError) {
  // Root passes every permission check: the child then runs as an ordinary user.
  const bool asRoot = geteuid() == 0;
  fs::create_directory(dir() / "secret");
  ASSERT_EQ(chmod(dir().c_str(), 0755), 0);
  ASSERT_EQ(chmod((dir() / "secret").c_str(), asRoot ? 0700 : 0), 0);
  auto asOtherUser = [asRoot] {
    if (asRoot && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
  };
  std::string open = failureOf([&](FileSlots& s) {
    asOtherUser();
    s.open(2, "SECRET\\VELDRIX.FLG", OpenMode::Output);
  });
  std::string nested = failureOf([&](FileSlots& s) {
    asOtherUser();
    s.open(1, "secret\\deeper\\PIC.BMP", OpenMode::ByteAccess);
  });
  chmod((dir() / "secret").c_str(), 0700);
  if (open.empty() && asRoot) GTEST_SKIP() << "no other user to run as";
  EXPECT_EQ(open, "Path/File access error");
  EXPECT_EQ(nested, "Path/File access error");
  EXPECT_TRUE(fs::is_empty(dir() / "secret"));
}

// --- Names on a UTF-8 system ---

// Names as test data: UTF-8 on disk, Shift-JIS in the program.
const std::string kGazo = "\xE7\x94\xBB\xE5\x83\x8F", kGazoSjis = "\x89\xE6\x91\x9C";  // 画像
const std::string kE = "\xE7\xB5\xB5", kESjis = "\x8A\x47";                            // 絵
const std::string kEAcute = "\xC3\xA9";                                                // é
const Bytes kLost = "\xF9\xFC";  // the user-defined code of a character that has no code left

TEST_F(PosixHostTest, EntriesAreMatchedByTheirShiftJisFormAndNewFilesGetUtf8Names) {
  fillDirectory(dir(), 200);
  fs::create_directory(dir() / kGazo);
  writeFile(dir() / kGazo / (kE + ".bmp"), "kanji bitmap");
  fillDirectory(dir() / kGazo, 200);
  FileSlots& slots = startRun("UTF-8");
  // The directory is found directly, the bitmap with the lower-case extension by the
  // directory's one read.
  const Bytes name = kGazoSjis + "\\" + kESjis;
  slots.open(1, name + ".BMP", OpenMode::ByteAccess);
  EXPECT_EQ(slots.length(1), 12);
  makeFresh(slots, 6, name + ".mag");
  slots.append(6, std::string_view("mag"));
  slots.closeAll();
  EXPECT_EQ(host().directoryReads(), 1);
  EXPECT_EQ(readFile(dir() / kGazo / (kE + ".MAG")), "mag");
  EXPECT_EQ(host().fullName(name + ".mag").value.text,
            upperCaseName(dosNameOf(dir())) + "\\" + name + ".MAG");
  // The same names in the C locale are other bytes: nothing of that name is there.
  EXPECT_EQ(failureOf([&](FileSlots& s) { s.remove(name + ".BMP"); }), "File not found");
}

// Standard input from a pipe that holds `bytes`, for the life of the object.
class InputFrom {
 public:
  explicit InputFrom(const std::string& bytes) : saved_(dup(STDIN_FILENO)) {
    int ends[2];
    EXPECT_EQ(pipe(ends), 0);
    EXPECT_EQ(write(ends[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    close(ends[1]);
    dup2(ends[0], STDIN_FILENO);
    close(ends[0]);
  }
  ~InputFrom() {
    dup2(saved_, STDIN_FILENO);
    close(saved_);
  }

 private:
  int saved_;
};

// The bytes of one typed line, as the program reads them.
Bytes typedLine(Host& host) {
  Bytes line;
  for (Key k = host.readKey(); k.kind == Key::Char && k.byte != '\n'; k = host.readKey()) {
    line += static_cast<char>(k.byte);
  }
  return line;
}

TEST_F(PosixHostTest, AnEntryWithACharacterNoNameHadIsFoundOnceANameHasIt) {
  const std::string cafe = "caf" + kEAcute;
  writeFile(dir() / (cafe + ".bmp"), "accented");
  InputFrom keys(cafe + "\n");
  FileSlots& slots = startRun("UTF-8");
  // The directory is read while é has no code: no name of the run can hold it yet.
  slots.open(2, "missing.bin", OpenMode::ByteAccess);
  EXPECT_EQ(host().directoryReads(), 1);
  // Typed, é gets a code; the entry read before is found by the name that holds it.
  const Bytes typed = typedLine(host());
  ASSERT_EQ(typed.size(), 5u);
  EXPECT_EQ(typed.substr(0, 3), "caf");
  slots.open(1, typed + ".BMP", OpenMode::ByteAccess);
  EXPECT_EQ(slots.length(1), 8);
  EXPECT_EQ(host().directoryReads(), 1);
  slots.closeAll();
  EXPECT_EQ(entriesOf(dir()), (std::set<std::string>{cafe + ".bmp", "MISSING.BIN"}));
}

TEST_F(PosixHostTest, EntriesThatWaitedForACodeAreKeptLikeTheEntriesOfANameLookedUp) {
  // Two entries of one name, once é has a code; and an entry that is its own upper-case
  // spelling then, which a direct lookup finds.
  const std::vector<std::string> names = {"caf" + kEAcute + ".bmp", "CAF" + kEAcute + ".bmp",
                                          "CAF" + kEAcute + ".TXT"};
  for (const std::string& name : names) writeFile(dir() / name, name);
  fillDirectory(dir(), 100);
  const std::string first = firstListed(dir(), "CAF" + kEAcute + ".BMP");
  const std::string second = first == names[0] ? names[1] : names[0];
  InputFrom keys("caf" + kEAcute + "\n");
  startRun("UTF-8");
  EXPECT_EQ(find("missing.bin").code, dos::kFileNotFound);
  const Bytes cafe = upperCaseName(typedLine(host()));
  EXPECT_EQ(contentsOf(cafe + ".BMP"), first);
  EXPECT_EQ(contentsOf(cafe + ".TXT"), names[2]);
  EXPECT_TRUE(remove(cafe + ".BMP").ok());
  EXPECT_EQ(contentsOf(cafe + ".BMP"), second);
  EXPECT_TRUE(remove(cafe + ".BMP").ok());
  EXPECT_EQ(find(cafe + ".BMP").code, dos::kFileNotFound);
  EXPECT_EQ(find("MISSING.TXT").code, dos::kFileNotFound);
  EXPECT_EQ(host().directoryReads(), 1);
  EXPECT_EQ(entriesOf(dir()).count(names[2]), 1u);
  EXPECT_EQ(entriesOf(dir()).size(), 101u);
}

// A character that came after the codes ran out names no file, and nothing is made for it.
TEST_F(PosixHostTest, ANameWithALostCharacterNamesNoFile) {
  fs::create_directory(dir() / "sub");
  const std::string utf8 = "UTF-8";
  EXPECT_EQ(
      failureOf([&](FileSlots& s) { s.open(1, kLost + ".BMP", OpenMode::RandomAccess); }, utf8),
      "Path/File access error");
  EXPECT_EQ(
      failureOf([&](FileSlots& s) { s.open(6, "SUB\\" + kLost + ".MAG", OpenMode::Output); }, utf8),
      "Too many files");
  EXPECT_EQ(failureOf([&](FileSlots& s) { s.remove(kLost + ".MAG"); }, utf8), "File not found");
  EXPECT_EQ(
      failureOf([&](FileSlots& s) { s.open(1, kLost + "\\PIC.BMP", OpenMode::ByteAccess); }, utf8),
      "Path not found");
  EXPECT_EQ(entriesOf(dir()), std::set<std::string>{"sub"});
  EXPECT_TRUE(fs::is_empty(dir() / "sub"));
}

TEST_F(PosixHostTest, ACurrentDirectoryWithAJapaneseName) {
  fs::create_directories(dir() / kGazo / "sub");
  writeFile(dir() / kGazo / "pic.bmp", "picture");
  ASSERT_EQ(chdir((dir() / kGazo / "sub").c_str()), 0);
  FileSlots& slots = startRun("UTF-8");
  const Bytes gazo = upperCaseName(dosNameOf(dir())) + "\\" + kGazoSjis;
  EXPECT_EQ(host().fullName("x.bin").value.text, gazo + "\\SUB\\X.BIN");
  // Above the current directory, found from the root through the directory's UTF-8 name.
  EXPECT_EQ(host().fullName("..\\pic.bmp").value.text, gazo + "\\PIC.BMP");
  slots.open(1, "..\\pic.bmp", OpenMode::ByteAccess);
  EXPECT_EQ(slots.length(1), 7);
  makeFresh(slots, 6, "..\\" + kESjis + ".mag");
  slots.closeAll();
  EXPECT_EQ(entriesOf(dir() / kGazo), (std::set<std::string>{"pic.bmp", "sub", kE + ".MAG"}));
}

// --- Which handles may be cut ---

TEST_F(PosixHostTest, OnlyAFileWithNoOtherNameMayBeCut) {
  writeFile(dir() / "PLAIN.BIN", "plain");
  writeFile(dir() / "TARGET.BIN", "target");
  ASSERT_EQ(link("TARGET.BIN", "HARD.BIN"), 0);
  ASSERT_EQ(symlink("TARGET.BIN", "SOFT.BIN"), 0);
  ASSERT_EQ(symlink("NOWHERE.BIN", "DANGLING.BIN"), 0);
  startRun();
  struct Case {
    const char* name;
    Access access;
    LinkRule links;
    bool noOtherName;
  };
  const Case cases[] = {
      {"PLAIN.BIN", Access::WriteOnly, LinkRule::Follow, true},
      {"PLAIN.BIN", Access::WriteOnly, LinkRule::AsLink, true},
      {"HARD.BIN", Access::WriteOnly, LinkRule::Refuse, false},
      {"SOFT.BIN", Access::ReadWrite, LinkRule::Follow, false},
      {"SOFT.BIN", Access::WriteOnly, LinkRule::AsLink, false},
      {"DANGLING.BIN", Access::WriteOnly, LinkRule::AsLink, false},
  };
  for (const Case& c : cases) {
    DosResult<int> opened = host().openFile(host().fullName(c.name).value, c.access, c.links);
    ASSERT_TRUE(opened.ok()) << c.name;
    EXPECT_EQ(host().hasNoOtherName(opened.value), c.noOtherName) << c.name;
    host().closeFile(opened.value);
  }
  // The same file open twice has another name for each handle.
  DosResult<int> first =
      host().openFile(host().fullName("PLAIN.BIN").value, Access::ReadWrite, LinkRule::Follow);
  DosResult<int> second =
      host().openFile(host().fullName("plain.bin").value, Access::WriteOnly, LinkRule::AsLink);
  EXPECT_FALSE(host().hasNoOtherName(first.value));
  EXPECT_FALSE(host().hasNoOtherName(second.value));
  host().closeFile(first.value);
  EXPECT_TRUE(host().hasNoOtherName(second.value));
  host().closeFile(second.value);
  // Opened as the link, a symbolic link is never followed: nothing appears at its far end.
  EXPECT_FALSE(fs::exists(dir() / "NOWHERE.BIN"));
}

}  // namespace
}  // namespace veldrix
