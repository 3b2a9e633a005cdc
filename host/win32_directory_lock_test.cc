// The lock on a work directory on Windows: a second holder waits while the first holds it and
// comes in once it is released; it is the lock of the directory itself, whatever the spelling of
// its name; a holder that ends without giving it up leaves it free; and veldrix.exe waits for
// its work directory as two runs sharing TMP do on POSIX.
#include <gtest/gtest.h>
#include <windows.h>

#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/win32_host.h"
#include "tests/win32_child_process.h"
#include "tests/win32_folders.h"
#include "tools/bitmap_builder.h"

namespace veldrix {
namespace {

// How long a holder that must stay out is watched, and how long one that must come in is given.
// Neither is a measure: the first only bounds how long the test looks, the second how long a
// failing test waits.
constexpr DWORD kStaysOut = 300;
constexpr DWORD kComesIn = 20000;

std::unique_ptr<Win32Host> newHost() {
  static wchar_t program[] = L"veldrix";
  wchar_t* arguments[] = {program, nullptr};
  wchar_t* noEnvironment[] = {nullptr};
  return std::make_unique<Win32Host>(1, arguments, noEnvironment);
}

// The exit status of the test executable run as a holder of a lock (below).
constexpr UINT kHolderEnded = 7;

// Run by the tests below as a holder of a lock in another process (VELDRIX_LOCK_HOLDER names
// the directory): the test executable locks the directory through a host, says so, and when its
// standard input ends, ends without giving the lock up, as a run ended in the middle of a
// conversion would. Such a run never gets to the tests.
[[maybe_unused]] const bool kRunAsHolder = [] {
  wchar_t directory[1024];
  const DWORD n = GetEnvironmentVariableW(L"VELDRIX_LOCK_HOLDER", directory, 1024);
  if (n == 0 || n >= 1024) return false;
  std::unique_ptr<Win32Host> host = newHost();
  DosResult<FullName> full = host->fullName(asciiOf(directory));
  if (!full.ok()) ExitProcess(1);
  host->lockDirectory(full.value);
  DWORD written = 0;
  HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  WriteFile(output, "locked\n", 7, &written, nullptr);
  char byte;
  DWORD read = 0;
  while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), &byte, 1, &read, nullptr) && read > 0) {
  }
  ExitProcess(kHolderEnded);
}();

// A host on a thread of its own that locks a directory and holds it until told to release it.
// A lock belongs to the thread that took it, as the program takes and releases it on its one
// thread: two holders in one process are two threads.
class LockingThread {
 public:
  explicit LockingThread(const std::string& directory) : directory_(directory) {
    locked_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    release_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    thread_ = CreateThread(nullptr, 0, &LockingThread::run, this, 0, nullptr);
  }
  ~LockingThread() {
    end();
    CloseHandle(thread_);
    CloseHandle(locked_);
    CloseHandle(release_);
  }
  LockingThread(const LockingThread&) = delete;
  LockingThread& operator=(const LockingThread&) = delete;

  bool holdsWithin(DWORD milliseconds) {
    return WaitForSingleObject(locked_, milliseconds) == WAIT_OBJECT_0;
  }
  bool holds() { return holdsWithin(0); }
  // Releases the lock (once it holds it) and ends the thread.
  void end() {
    SetEvent(release_);
    // A thread that never came in (a failed test) is not waited for.
    if (WaitForSingleObject(thread_, holds() ? kComesIn : 0) == WAIT_TIMEOUT) {
      TerminateThread(thread_, 1);
    }
  }

 private:
  static DWORD WINAPI run(void* self) {
    LockingThread& t = *static_cast<LockingThread*>(self);
    std::unique_ptr<Win32Host> host = newHost();
    DosResult<FullName> full = host->fullName(t.directory_);
    if (full.ok()) host->lockDirectory(full.value);
    SetEvent(t.locked_);
    WaitForSingleObject(t.release_, INFINITE);
    host->unlockDirectory();
    return 0;
  }

  std::string directory_;
  HANDLE locked_ = nullptr;
  HANDLE release_ = nullptr;
  HANDLE thread_ = nullptr;
};

// The folder of a test with a directory WORK in it, and the names of both as the program takes
// them (absolute, in bytes).
struct WorkFolder {
  TestFolder folder;
  std::string base = asciiOf(folder.plain());
  std::string work = base + "\\WORK";

  WorkFolder() { CreateDirectoryW(folder.path(L"WORK").c_str(), nullptr); }
};

TEST(Win32DirectoryLock, ASecondHolderWaitsUntilTheFirstReleases) {
  WorkFolder f;
  ASSERT_FALSE(f.base.empty()) << "the temporary folder's name is not plain ASCII";
  LockingThread first(f.work);
  ASSERT_TRUE(first.holdsWithin(kComesIn));
  LockingThread second(f.work);
  EXPECT_FALSE(second.holdsWithin(kStaysOut));
  first.end();
  EXPECT_TRUE(second.holdsWithin(kComesIn));
  // Released by the second, it is free for a host of this thread.
  second.end();
  LockingThread third(f.work);
  EXPECT_TRUE(third.holdsWithin(kComesIn));
}

// Another drive's name for `directory` (ASCII, absolute), reaching the same directory: under
// wine, the drive Z: of the whole Unix file system; elsewhere, a drive letter defined for the
// directory (as SUBST does), removed when the test ends.
class OtherDrive {
 public:
  explicit OtherDrive(const std::string& directory) {
    using UnixName = char*(CDECL*)(const wchar_t*);
    auto unixName = reinterpret_cast<UnixName>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (unixName) {
      if (char* name = unixName(wideOf(directory).c_str())) {
        std::string spelled = std::string("Z:") + name;
        HeapFree(GetProcessHeap(), 0, name);
        for (char& c : spelled) c = c == '/' ? '\\' : c;
        if (reaches(spelled, directory)) name_ = spelled;
      }
      return;
    }
    const DWORD drives = GetLogicalDrives();
    wchar_t d = L'Q';
    while (d > L'H' && (drives & (1u << (d - L'A')))) --d;
    const std::wstring drive{d, L':'};
    if (!DefineDosDeviceW(0, drive.c_str(), wideOf(directory).c_str())) return;
    defined_ = drive;
    target_ = wideOf(directory);
    const std::string spelled = std::string(1, static_cast<char>(d)) + ":\\";
    if (reaches(spelled, directory)) name_ = spelled;
  }
  ~OtherDrive() {
    if (!defined_.empty()) {
      DefineDosDeviceW(DDD_REMOVE_DEFINITION | DDD_EXACT_MATCH_ON_REMOVE, defined_.c_str(),
                       target_.c_str());
    }
  }
  const std::optional<std::string>& name() const { return name_; }

 private:
  // Whether a file made in `directory` is seen under `spelled`.
  static bool reaches(const std::string& spelled, const std::string& directory) {
    const std::wstring probe = wideOf(directory) + L"\\PROBE.TXT";
    writeWholeFile(probe, "probe");
    std::wstring seenName = wideOf(spelled);
    if (seenName.back() != L'\\') seenName += L'\\';
    const bool seen = readWholeFile(seenName + L"PROBE.TXT") == "probe";
    DeleteFileW(probe.c_str());
    return seen;
  }

  std::optional<std::string> name_;
  std::wstring defined_;
  std::wstring target_;
};

// The short (8.3) name the system gives `directory`, when it gives one.
std::optional<std::string> shortNameOf(const std::string& directory) {
  wchar_t shortName[MAX_PATH];
  const DWORD n = GetShortPathNameW(wideOf(directory).c_str(), shortName, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return std::nullopt;
  const std::string spelled = asciiOf(std::wstring(shortName, n));
  if (spelled.empty() || spelled == directory) return std::nullopt;
  return spelled;
}

// A symbolic link to `directory` made in `folder` (ASCII, absolute), when this system makes one
// (wine 8 makes none; Windows without the privilege or developer mode neither).
std::optional<std::string> symbolicLinkTo(const std::string& directory, const std::string& folder) {
  const std::string link = folder + "\\LINK";
  if (!CreateSymbolicLinkW(
          wideOf(link).c_str(), wideOf(directory).c_str(),
          SYMBOLIC_LINK_FLAG_DIRECTORY | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) ||
      GetFileAttributesW(wideOf(link).c_str()) == INVALID_FILE_ATTRIBUTES) {
    return std::nullopt;
  }
  return link;
}

enum class Spelling { Given, ShortName, AnotherDrive, SymbolicLink };

struct SpellingCase {
  const char* label;
  Spelling spelling;
  const char* second;  // beside the first, WORKING.FOLDER, in the case's own folder
  bool sameLock;
};

// Every case at once, each in a folder of its own: the first name locked, then the second: the
// same directory stays out until the first releases it, another one comes in at once (while the
// first name stays locked).
TEST(Win32DirectoryLock, IsTheLockOfTheDirectoryWhateverItsSpelling) {
  const SpellingCase cases[] = {
      {"same_name", Spelling::Given, "WORKING.FOLDER", true},
      {"other_case", Spelling::Given, "working.Folder", true},
      {"dot_components", Spelling::Given, "OTHER\\..\\.\\WORKING.FOLDER", true},
      {"short_name", Spelling::ShortName, "", true},
      {"other_drive", Spelling::AnotherDrive, "", true},
      {"symbolic_link", Spelling::SymbolicLink, "", true},
      {"other_directory", Spelling::Given, "OTHER", false},
      {"containing_directory", Spelling::Given, ".", false},
      {"inner_directory", Spelling::Given, "WORKING.FOLDER\\INNER", false},
  };
  struct Running {
    explicit Running(const SpellingCase& k) : c(k) {}
    const SpellingCase& c;
    TestFolder folder;
    std::string first;
    std::unique_ptr<OtherDrive> drive;
    std::unique_ptr<LockingThread> firstHolder, secondHolder, firstAgain;
  };
  std::vector<std::unique_ptr<Running>> running;
  for (const SpellingCase& c : cases) {
    auto r = std::make_unique<Running>(c);
    const std::string base = asciiOf(r->folder.plain());
    ASSERT_FALSE(base.empty()) << "the temporary folder's name is not plain ASCII";
    for (const wchar_t* d : {L"WORKING.FOLDER", L"OTHER", L"WORKING.FOLDER\\INNER"}) {
      ASSERT_TRUE(CreateDirectoryW(r->folder.path(d).c_str(), nullptr));
    }
    r->first = base + "\\WORKING.FOLDER";
    std::optional<std::string> second = base + "\\" + c.second;
    if (c.spelling == Spelling::ShortName) second = shortNameOf(r->first);
    if (c.spelling == Spelling::SymbolicLink) second = symbolicLinkTo(r->first, base);
    if (c.spelling == Spelling::AnotherDrive) {
      r->drive = std::make_unique<OtherDrive>(r->first);
      second = r->drive->name();
    }
    if (!second) {
      std::cout << "not tested on this system: " << c.label << "\n";
      continue;
    }
    r->firstHolder = std::make_unique<LockingThread>(r->first);
    ASSERT_TRUE(r->firstHolder->holdsWithin(kComesIn)) << c.label;
    r->secondHolder = std::make_unique<LockingThread>(*second);
    if (!c.sameLock) r->firstAgain = std::make_unique<LockingThread>(r->first);
    running.push_back(std::move(r));
  }
  Sleep(kStaysOut);
  for (auto& r : running) {
    if (r->c.sameLock) {
      EXPECT_FALSE(r->secondHolder->holds()) << r->c.label;
    } else {
      EXPECT_TRUE(r->secondHolder->holdsWithin(kComesIn)) << r->c.label;
      EXPECT_FALSE(r->firstAgain->holds()) << r->c.label;
    }
  }
  for (auto& r : running) r->firstHolder->end();
  for (auto& r : running) {
    LockingThread& waiting = r->c.sameLock ? *r->secondHolder : *r->firstAgain;
    EXPECT_TRUE(waiting.holdsWithin(kComesIn)) << r->c.label;
  }
}

// A holder in another process that ends without giving the lock up: by itself, or ended by
// another process; while a second holder waits, or before anyone does. Windows gives the lock
// to the next holder as abandoned, which counts as free: that holder has it.
TEST(Win32DirectoryLock, AHolderThatEndsWithoutReleasingLeavesItFree) {
  struct Case {
    const char* label;
    bool terminated;
    bool waiterBefore;
  };
  const Case cases[] = {{"ends_while_another_waits", false, true},
                        {"terminated_while_another_waits", true, true},
                        {"ends_before_anyone_waits", false, false}};
  for (const Case& c : cases) {
    WorkFolder f;
    ASSERT_FALSE(f.base.empty()) << "the temporary folder's name is not plain ASCII";
    Win32Child holder(testExecutable(), {}, f.folder.plain(),
                      {L"VELDRIX_LOCK_HOLDER=" + wideOf(f.work)});
    ASSERT_TRUE(holder.started()) << c.label;
    ASSERT_TRUE(holder.readUntil("locked\n")) << c.label << ": " << holder.output();
    std::unique_ptr<LockingThread> waiter;
    if (c.waiterBefore) {
      waiter = std::make_unique<LockingThread>(f.work);
      EXPECT_FALSE(waiter->holdsWithin(kStaysOut)) << c.label;
    }
    if (c.terminated) {
      holder.terminate();
    } else {
      EXPECT_EQ(holder.wait(), kHolderEnded) << c.label;
    }
    if (!waiter) waiter = std::make_unique<LockingThread>(f.work);
    EXPECT_TRUE(waiter->holdsWithin(kComesIn)) << c.label;
    // The lock it came into is held: the next holder waits for it.
    LockingThread next(f.work);
    EXPECT_FALSE(next.holdsWithin(kStaysOut)) << c.label;
    waiter->end();
    EXPECT_TRUE(next.holdsWithin(kComesIn)) << c.label;
  }
}

// Two conversions sharing a work directory: the second waits for the first's lock, after its
// echo line and before it makes any work file, and goes on once the lock is released.
TEST(Win32DirectoryLock, AConversionWaitsForItsWorkDirectory) {
  WorkFolder f;
  ASSERT_FALSE(f.base.empty()) << "the temporary folder's name is not plain ASCII";
  ASSERT_TRUE(writeWholeFile(f.folder.path(L"PIC.BMP"), bmpBytes(randomImage(64, 16, 17))));
  LockingThread first(f.work);
  ASSERT_TRUE(first.holdsWithin(kComesIn));
  Win32Child run(besideTests(L"veldrix.exe"), {L"pic"}, f.folder.plain(),
                 {L"TMP=" + wideOf(f.work), L"USER="});
  ASSERT_TRUE(run.started()) << "veldrix.exe is built beside the tests";
  ASSERT_TRUE(run.readUntil("bmp-name:PIC\r\n")) << run.output();
  EXPECT_TRUE(run.runsAfter(kStaysOut));
  EXPECT_EQ(run.output(), "bmp-name:PIC\r\n");
  EXPECT_TRUE(entriesOf(f.folder.path(L"WORK")).empty());
  first.end();
  EXPECT_EQ(run.wait(), 0u) << run.output();
  EXPECT_NE(run.output().find("  make mag\r\n"), std::string::npos) << run.output();
  EXPECT_TRUE(entriesOf(f.folder.path(L"WORK")).empty());
  EXPECT_EQ(readWholeFile(f.folder.path(L"PIC.MAG")).substr(0, 6), "MAKI02");
}

}  // namespace
}  // namespace veldrix
