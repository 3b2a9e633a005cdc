// Files that another program holds open, on Windows, where a handle says what it shares with
// others: reading, writing, deleting. A MAG file to be replaced while another program holds it
// is replaced when the holder lets it be deleted, and otherwise the run fails with its report and
// the old file keeps its bytes; a name whose file is already deleted but still held (deletion
// pending) is made anew. No file is lost, and nothing is left behind.
#include <gtest/gtest.h>
#include <windows.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/win32_host.h"
#include "platform/win32_handles.h"
#include "tests/report_message.h"
#include "tests/win32_child_process.h"
#include "tests/win32_folders.h"
#include "tools/bitmap_builder.h"

namespace veldrix {
namespace {

constexpr char kOldMag[] = "MAKI02 the MAG file of an earlier run";

// A handle of the file `path` that reads it and shares what `share` says, as another program's
// would (sharing is decided by handle, not by process).
class Holder {
 public:
  Holder(const std::wstring& path, DWORD share)
      : file_(CreateFileW(path.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL, nullptr)) {}
  ~Holder() { close(); }
  Holder(const Holder&) = delete;
  Holder& operator=(const Holder&) = delete;

  bool holds() const { return file_ != INVALID_HANDLE_VALUE; }
  // The file's bytes as the holder sees them.
  std::string bytes() {
    std::string all;
    SetFilePointer(file_, 0, nullptr, FILE_BEGIN);
    char buffer[4096];
    DWORD n = 0;
    while (ReadFile(file_, buffer, sizeof buffer, &n, nullptr) && n > 0) all.append(buffer, n);
    return all;
  }
  void close() {
    if (holds()) CloseHandle(file_);
    file_ = INVALID_HANDLE_VALUE;
  }

 private:
  HANDLE file_;
};

constexpr DWORD kShareRead = FILE_SHARE_READ;
constexpr DWORD kShareReadWrite = FILE_SHARE_READ | FILE_SHARE_WRITE;

// The host in a fresh folder, which is the current directory while the test runs.
class Win32HeldFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GetCurrentDirectoryW(MAX_PATH, before_);
    ASSERT_TRUE(SetCurrentDirectoryW(folder_.plain().c_str()));
    static wchar_t program[] = L"veldrix";
    wchar_t* arguments[] = {program, nullptr};
    wchar_t* noEnvironment[] = {nullptr};
    host_ = std::make_unique<Win32Host>(1, arguments, noEnvironment);
  }
  void TearDown() override {
    host_.reset();
    SetCurrentDirectoryW(before_);
  }

  FullName full(const Bytes& name) { return host_->fullName(name).value; }

  TestFolder folder_;
  std::unique_ptr<Win32Host> host_;

 private:
  wchar_t before_[MAX_PATH] = {};
};

// The steps of a fresh file over the host, one by one: the open for writing, whether the file
// may be cut, its removal, and the new file in its place; by what the holder shares.
TEST_F(Win32HeldFileTest, AHeldFileIsRemovedOnlyWhenItsHolderLetsIt) {
  struct Case {
    const char* label;
    DWORD share;
    bool opensForWriting;
    bool removed;
  };
  const Case cases[] = {{"read_shared", kShareRead, false, false},
                        {"read_write_shared", kShareReadWrite, true, false},
                        {"all_shared", kShareAll, true, true}};
  for (const Case& c : cases) {
    ASSERT_TRUE(writeWholeFile(folder_.path(L"PIC.MAG"), kOldMag));
    Holder holder(folder_.path(L"PIC.MAG"), c.share);
    ASSERT_TRUE(holder.holds()) << c.label;
    DosResult<int> opened = host_->openFile(full("PIC.MAG"), Access::WriteOnly, LinkRule::AsLink);
    EXPECT_EQ(opened.ok(), c.opensForWriting) << c.label;
    if (opened.ok()) {
      // A file that stays whatever the program does is not cut.
      EXPECT_EQ(host_->hasNoOtherName(opened.value), c.removed) << c.label;
      host_->closeFile(opened.value);
    } else {
      EXPECT_EQ(opened.status.code, dos::kAccessDenied) << c.label;
      EXPECT_EQ(opened.status.extended, dos::kSharingViolation) << c.label;
    }
    DosStatus deleted = host_->deleteFile(full("PIC.MAG"));
    if (!c.removed) {
      EXPECT_EQ(deleted.code, dos::kAccessDenied) << c.label;
      EXPECT_EQ(deleted.extended, dos::kSharingViolation) << c.label;
      EXPECT_TRUE(host_->findFile(full("PIC.MAG")).ok()) << c.label;
      holder.close();
      EXPECT_EQ(readWholeFile(folder_.path(L"PIC.MAG")), kOldMag) << c.label;
      EXPECT_EQ(entriesOf(folder_.path()), std::vector<std::wstring>{L"PIC.MAG"}) << c.label;
      continue;
    }
    // The name is gone at once, and a new file is made in its place while the holder still
    // reads the old one.
    EXPECT_TRUE(deleted.ok()) << c.label;
    EXPECT_EQ(host_->findFile(full("PIC.MAG")).code, dos::kFileNotFound) << c.label;
    ASSERT_TRUE(host_->createFile(full("PIC.MAG"), LinkRule::Follow).ok()) << c.label;
    DosResult<int> fresh = host_->openFile(full("PIC.MAG"), Access::ReadWrite, LinkRule::Follow);
    ASSERT_TRUE(fresh.ok()) << c.label;
    EXPECT_EQ(host_->writeFile(fresh.value, "MAKI02", 6).value, 6) << c.label;
    host_->closeFile(fresh.value);
    EXPECT_EQ(holder.bytes(), kOldMag) << c.label;
    holder.close();
    EXPECT_EQ(readWholeFile(folder_.path(L"PIC.MAG")), "MAKI02") << c.label;
    EXPECT_EQ(entriesOf(folder_.path()), std::vector<std::wstring>{L"PIC.MAG"}) << c.label;
    ASSERT_TRUE(DeleteFileW(folder_.path(L"PIC.MAG").c_str()));
  }
}

// veldrix.exe converting PIC.BMP in `folder`, its work files in `folder`\WORK; the MAG file it
// wrote, its output and its exit status.
struct Conversion {
  std::string output;
  DWORD status = 0;
};

// `beforeStart`, when given, runs with the process number of the conversion, before it starts.
Conversion convert(const TestFolder& folder,
                   const std::function<void(DWORD processId)>& beforeStart = {}) {
  Win32Child run(besideTests(L"veldrix.exe"), {L"pic"}, folder.plain(),
                 {L"TMP=" + folder.plain() + L"\\WORK", L"USER="}, true);
  EXPECT_TRUE(run.started()) << "veldrix.exe is built beside the tests";
  if (!run.started()) return {};
  if (beforeStart) beforeStart(run.processId());
  run.resume();
  const DWORD status = run.wait();
  return {run.output(), status};
}

const std::string& pictureBitmap() {
  static const std::string bitmap = bmpBytes(pictureImage(96, 24, 5));
  return bitmap;
}

// A folder with the bitmap PIC.BMP and the work directory WORK.
void prepare(const TestFolder& folder) {
  ASSERT_TRUE(writeWholeFile(folder.path(L"PIC.BMP"), pictureBitmap()));
  ASSERT_TRUE(CreateDirectoryW(folder.path(L"WORK").c_str(), nullptr));
}

// The MAG file of the bitmap, as veldrix.exe writes it where nothing is in its way.
const std::string& referenceMag() {
  static const std::string mag = [] {
    TestFolder folder;
    prepare(folder);
    Conversion run = convert(folder);
    EXPECT_EQ(run.status, 0u) << run.output;
    return readWholeFile(folder.path(L"PIC.MAG"));
  }();
  return mag;
}

const std::vector<std::wstring> kLeftWorkFiles = {L"VELDRIX.FLA", L"VELDRIX.FLB", L"VELDRIX.FLG",
                                                  L"VELDRIX.PIC"};
const std::vector<std::wstring> kConvertedFolder = {L"PIC.BMP", L"PIC.MAG", L"WORK"};

// A whole conversion whose MAG file another program holds open, by what the holder shares: the
// run that cannot replace it fails at its making, before the first pass, with the report of the
// refusal (a refused open for writing, a refused removal); the old MAG file keeps its bytes and
// the work files stay behind empty, as after any failure there. A holder that shares deletion
// has the file replaced, as on POSIX.
TEST(Win32HeldMagFile, IsReplacedOrKeptWhole) {
  struct Case {
    const char* label;
    DWORD share;
    const char* report;  // nullptr: converted
  };
  const Case cases[] = {{"read_shared", kShareRead, "Permission denied"},
                        {"read_write_shared", kShareReadWrite, "Path/File access error"},
                        {"all_shared", kShareAll, nullptr}};
  ASSERT_EQ(referenceMag().substr(0, 6), "MAKI02");
  for (const Case& c : cases) {
    TestFolder folder;
    prepare(folder);
    ASSERT_TRUE(writeWholeFile(folder.path(L"PIC.MAG"), kOldMag));
    Holder holder(folder.path(L"PIC.MAG"), c.share);
    ASSERT_TRUE(holder.holds()) << c.label;
    Conversion run = convert(folder);
    if (c.report) {
      EXPECT_EQ(run.status, 255u) << c.label;
      ASSERT_EQ(run.output.substr(0, 14), "bmp-name:PIC\r\n") << c.label << run.output;
      EXPECT_EQ(reportMessage(run.output.substr(14)), c.report) << c.label << run.output;
      EXPECT_EQ(holder.bytes(), kOldMag) << c.label;
      holder.close();
      EXPECT_EQ(readWholeFile(folder.path(L"PIC.MAG")), kOldMag) << c.label;
      EXPECT_EQ(entriesOf(folder.path(L"WORK")), kLeftWorkFiles) << c.label;
      for (const std::wstring& w : kLeftWorkFiles) {
        EXPECT_EQ(readWholeFile(folder.path(L"WORK\\" + w)), "") << c.label;
      }
    } else {
      EXPECT_EQ(run.status, 0u) << c.label << run.output;
      EXPECT_NE(run.output.find("  make mag\r\n"), std::string::npos) << c.label << run.output;
      holder.close();
      EXPECT_TRUE(readWholeFile(folder.path(L"PIC.MAG")) == referenceMag()) << c.label;
      EXPECT_TRUE(entriesOf(folder.path(L"WORK")).empty()) << c.label;
    }
    EXPECT_EQ(entriesOf(folder.path()), kConvertedFolder) << c.label;
  }
}

// The name a held MAG file is set aside under is taken, by a file an earlier process of the
// same number set aside there and that is still held: that file is left alone, and the next
// name is taken.
TEST(Win32HeldMagFile, ATakenNameAsideIsPassedOver) {
  ASSERT_EQ(referenceMag().substr(0, 6), "MAKI02");
  TestFolder folder;
  prepare(folder);
  ASSERT_TRUE(writeWholeFile(folder.path(L"PIC.MAG"), kOldMag));
  Holder holder(folder.path(L"PIC.MAG"), kShareAll);
  ASSERT_TRUE(holder.holds());
  std::wstring taken;
  Conversion run = convert(folder, [&](DWORD processId) {
    taken = L".veldrix-removed-" + std::to_wstring(processId) + L"-1";
    ASSERT_TRUE(writeWholeFile(folder.path(taken), "set aside earlier"));
  });
  EXPECT_EQ(run.status, 0u) << run.output;
  holder.close();
  EXPECT_TRUE(readWholeFile(folder.path(L"PIC.MAG")) == referenceMag()) << "not the MAG file";
  EXPECT_EQ(readWholeFile(folder.path(taken)), "set aside earlier");
  EXPECT_EQ(entriesOf(folder.path()),
            (std::vector<std::wstring>{taken, L"PIC.BMP", L"PIC.MAG", L"WORK"}));
}

// A MAG file deleted while another program holds it (sharing deletion): until the holder closes
// it, the name stays, held by a file that goes then. The conversion makes its MAG file anew, and
// that one stays after the holder is done. Where the system refuses every open of such a name,
// the run fails at the MAG file's making ("Path/File access error") and leaves no MAG file,
// as the old one was already removed.
TEST(Win32HeldMagFile, ADeletedNameStillHeldIsMadeAnew) {
  ASSERT_EQ(referenceMag().substr(0, 6), "MAKI02");
  TestFolder folder;
  prepare(folder);
  ASSERT_TRUE(writeWholeFile(folder.path(L"PIC.MAG"), kOldMag));
  Holder holder(folder.path(L"PIC.MAG"), kShareAll);
  ASSERT_TRUE(holder.holds());
  ASSERT_TRUE(DeleteFileW(folder.path(L"PIC.MAG").c_str()));
  // What this system does with the name of such a file: gone (a deletion that takes the name at
  // once), still there and opened (wine), or there and refused.
  const bool named = GetFileAttributesW(folder.path(L"PIC.MAG").c_str()) != INVALID_FILE_ATTRIBUTES;
  HANDLE again = CreateFileW(folder.path(L"PIC.MAG").c_str(), GENERIC_READ, kShareAll, nullptr,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  const bool refused = named && again == INVALID_HANDLE_VALUE;
  if (again != INVALID_HANDLE_VALUE) CloseHandle(again);
  Conversion run = convert(folder);
  holder.close();
  if (refused) {
    EXPECT_EQ(run.status, 255u);
    EXPECT_EQ(reportMessage(run.output.substr(14)), "Path/File access error") << run.output;
    EXPECT_EQ(entriesOf(folder.path()), (std::vector<std::wstring>{L"PIC.BMP", L"WORK"}));
  } else {
    EXPECT_EQ(run.status, 0u) << run.output;
    EXPECT_TRUE(readWholeFile(folder.path(L"PIC.MAG")) == referenceMag()) << "not the MAG file";
    EXPECT_EQ(entriesOf(folder.path()), kConvertedFolder);
    EXPECT_TRUE(entriesOf(folder.path(L"WORK")).empty());
  }
}

}  // namespace
}  // namespace veldrix
