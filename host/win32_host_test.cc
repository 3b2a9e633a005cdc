// The Win32 host on real folders (a fresh one in the system's temporary folder for each test):
// names in any case, the spelling of created files, long paths, Japanese names and names that
// code page 932 lacks, device names, read-only files, links, a missing drive and a full disk.
#include "host/win32_host.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "host/win32_code_page.h"
#include "tests/table_rows.h"
#include "tests/win32_folders.h"

namespace veldrix {
namespace {

// A fresh folder that is the current directory while a test runs, and a host started in it
// with the given arguments (in UTF-8) and no environment.
class Win32HostTest : public ::testing::Test {
 protected:
  void SetUp() override { start({}); }

  void start(const std::vector<std::string>& arguments) {
    if (!folder_) {
      folder_ = std::make_unique<TestFolder>();
      GetCurrentDirectoryW(MAX_PATH, before_);
      ASSERT_TRUE(SetCurrentDirectoryW(folder_->plain().c_str()));
    }
    wideArguments_ = {L"veldrix"};
    for (const std::string& a : arguments) wideArguments_.push_back(wideOf(a));
    argv_.clear();
    for (std::wstring& a : wideArguments_) argv_.push_back(a.data());
    argv_.push_back(nullptr);
    wchar_t* noEnvironment[] = {nullptr};
    host_.reset();
    host_ = std::make_unique<Win32Host>(static_cast<int>(wideArguments_.size()), argv_.data(),
                                        noEnvironment);
  }

  void TearDown() override {
    host_.reset();
    SetCurrentDirectoryW(before_);
    folder_.reset();
  }

  std::wstring path(const std::wstring& name) const { return folder_->path(name); }

  void makeFile(const std::wstring& name, const std::string& bytes = "BM") {
    HANDLE file = CreateFileW(path(name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << GetLastError();
    DWORD written = 0;
    WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
  }

  // The names in the folder, as the system spells them (UTF-16), in order.
  std::vector<std::wstring> entries() const { return entriesOf(folder_->path()); }

  FullName full(const Bytes& name) {
    DosResult<FullName> formed = host_->fullName(name);
    EXPECT_TRUE(formed.ok()) << name;
    return formed.value;
  }

  // The bytes of the file `name`, read through the host.
  Bytes readThroughHost(const Bytes& name) {
    DosResult<int> opened = host_->openFile(full(name), Access::ReadOnly, LinkRule::Follow);
    EXPECT_TRUE(opened.ok()) << name << " " << opened.status.code;
    if (!opened.ok()) return "";
    char buffer[256];
    DosResult<int32_t> read = host_->readFile(opened.value, buffer, sizeof buffer);
    host_->closeFile(opened.value);
    return Bytes(buffer, static_cast<size_t>(read.value));
  }

  std::unique_ptr<Win32Host> host_;
  std::unique_ptr<TestFolder> folder_;

 private:
  wchar_t before_[MAX_PATH] = {};
  std::vector<std::wstring> wideArguments_;
  std::vector<wchar_t*> argv_;
};

TEST_F(Win32HostTest, FindsNamesInAnotherCase) {
  makeFile(L"pic.bmp", "lower");
  EXPECT_EQ(readThroughHost("PIC.BMP"), "lower");
  EXPECT_EQ(readThroughHost("Pic.Bmp"), "lower");
  EXPECT_TRUE(host_->findFile(full("PIC.BMP")).ok());
}

TEST_F(Win32HostTest, CreatedFileGetsTheUpperCaseSpelling) {
  ASSERT_TRUE(host_->createFile(full("new.mag"), LinkRule::Follow).ok());
  EXPECT_EQ(entries(), std::vector<std::wstring>{L"NEW.MAG"});
  // A file that is there already is left as it is, in its own spelling.
  makeFile(L"old.mag", "kept");
  ASSERT_TRUE(host_->createFile(full("OLD.MAG"), LinkRule::Follow).ok());
  EXPECT_EQ(readThroughHost("old.mag"), "kept");
}

TEST_F(Win32HostTest, FullNamesFollowTheCurrentDirectoryOfTheDrive) {
  ASSERT_TRUE(CreateDirectoryW(path(L"Sub").c_str(), nullptr));
  FullName above = full("X.BMP");
  ASSERT_TRUE(SetCurrentDirectoryW(path(L"Sub").c_str() + 4));
  FullName inside = full("x.bmp");
  EXPECT_EQ(inside.text, directoryOfFullName(above.text) + "\\SUB\\X.BMP");
  EXPECT_EQ(full("..\\X.BMP").text, above.text);
  // Given without a directory, the name of another drive is in that drive's current directory.
  const char drive = above.text[0];
  EXPECT_EQ(full(Bytes{drive, ':'} + "x.bmp").text, inside.text);
}

// A name given in the long form the system takes ("\\?\C:\..."): the name after the prefix.
TEST_F(Win32HostTest, ALongFormNameIsTheNameAfterItsPrefix) {
  makeFile(L"pic.bmp", "long");
  const Bytes plain = asciiOf(folder_->plain());
  if (plain.empty()) GTEST_SKIP() << "the temporary folder's name is not plain ASCII";
  EXPECT_EQ(full("\\\\?\\" + plain + "\\pic.bmp").text, full("PIC.BMP").text);
  EXPECT_EQ(readThroughHost("\\\\?\\" + plain + "\\PIC.BMP"), "long");
  // Without a drive after it the prefix is no long form: its "?" names no directory here.
  EXPECT_FALSE(host_->findFile(full("\\\\?\\PIC.BMP")).ok());
}

TEST_F(Win32HostTest, LongDirectoryNames) {
  // Five directories of 100 letters: the whole name is far beyond the 260 of MAX_PATH.
  const std::wstring component(100, L'd');
  std::wstring directory;
  Bytes name;
  for (int i = 0; i < 5; ++i) {
    directory += (i ? L"\\" : L"") + component;
    ASSERT_TRUE(CreateDirectoryW(path(directory).c_str(), nullptr));
    name += Bytes(100, 'd') + "\\";
  }
  name += "LONG.MAG";
  ASSERT_TRUE(host_->createFile(full(name), LinkRule::Follow).ok());
  DosResult<int> opened = host_->openFile(full(name), Access::ReadWrite, LinkRule::Follow);
  ASSERT_TRUE(opened.ok());
  EXPECT_EQ(host_->writeFile(opened.value, "MAKI02", 6).value, 6);
  host_->closeFile(opened.value);
  EXPECT_EQ(readThroughHost(name), "MAKI02");
  EXPECT_TRUE(host_->deleteFile(full(name)).ok());
  EXPECT_EQ(host_->findFile(full(name)).code, dos::kFileNotFound);
}

TEST_F(Win32HostTest, JapaneseNames) {
  makeFile(L"\u7d75.bmp", "picture");  // 絵, 0x8A 0x47 in Shift-JIS
  EXPECT_EQ(readThroughHost("\x8a\x47.BMP"), "picture");
  ASSERT_TRUE(host_->createFile(full("\x8a\x47.MAG"), LinkRule::Follow).ok());
  EXPECT_TRUE(host_->findFile(full("\x8a\x47.mag")).ok());
  std::vector<std::wstring> names = entries();
  EXPECT_NE(std::find(names.begin(), names.end(), L"\u7d75.MAG"), names.end());
}

// Characters that code page 932 lacks, or has only a look-alike for, arrive in the arguments
// as user-defined codes and name the same files on the way out.
TEST_F(Win32HostTest, NamesThatCodePage932Lacks) {
  makeFile(L"\u00e9t\u00e9.bmp", "summer");  // été
  makeFile(L"\u00a5.bmp", "yen");            // ¥, whose best fit would be "\"
  start({"\xc3\xa9t\xc3\xa9", "\xc2\xa5"});
  const Bytes tail = host_->commandTail();
  ASSERT_EQ(tail.size(), 1 + 5 + 1 + 2) << tail;
  const Bytes summer = tail.substr(1, 5);
  const Bytes yen = tail.substr(7, 2);
  EXPECT_EQ(static_cast<unsigned char>(summer[0]), 0xF0);
  EXPECT_EQ(summer[2], 't');
  EXPECT_EQ(static_cast<unsigned char>(yen[0]), 0xF0);
  EXPECT_EQ(readThroughHost(summer + ".BMP"), "summer");
  EXPECT_EQ(readThroughHost(yen + ".bmp"), "yen");
  ASSERT_TRUE(host_->createFile(full(summer + ".mag"), LinkRule::Follow).ok());
  std::vector<std::wstring> names = entries();
  EXPECT_NE(std::find(names.begin(), names.end(), L"\u00e9T\u00e9.MAG"), names.end());
}

struct CodePageCase {
  const char* label;
  Bytes utf8;
  Bytes codePage932;  // empty: no form there
};

class Win32CodePageTable : public ::testing::TestWithParam<CodePageCase> {};

TEST_P(Win32CodePageTable, ConvertsWithoutBestFit) {
  Win32CodePage codePage;
  EXPECT_EQ(codePage.fromUtf8(GetParam().utf8), GetParam().codePage932);
  if (!GetParam().codePage932.empty()) {
    EXPECT_EQ(codePage.toUtf8(GetParam().codePage932), GetParam().utf8);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Characters, Win32CodePageTable,
    ::testing::Values(CodePageCase{"ascii", "A", "A"},
                      CodePageCase{"kanji", "\xe7\xb5\xb5", "\x8a\x47"},
                      CodePageCase{"katakana_half_width", "\xef\xbd\xb1", "\xb1"},
                      CodePageCase{"arrow", "\xe2\x86\x92", "\x81\xa8"},
                      CodePageCase{"e_acute", "\xc3\xa9", ""}, CodePageCase{"yen", "\xc2\xa5", ""},
                      CodePageCase{"sharp_s", "\xc3\x9f", ""},
                      CodePageCase{"emoji", "\xf0\x9f\x98\x80", ""}),
    [](const ::testing::TestParamInfo<CodePageCase>& info) { return info.param.label; });

struct DeviceCase {
  const char* label;
  Bytes name;
};

class DeviceNames : public Win32HostTest, public ::testing::WithParamInterface<DeviceCase> {};

TEST_P(DeviceNames, AreRefusedBeforeAnythingIsOpened) {
  const FullName name = full(GetParam().name);
  EXPECT_EQ(host_->openFile(name, Access::ReadOnly, LinkRule::Follow).status.code,
            dos::kAccessDenied);
  EXPECT_EQ(host_->openFile(name, Access::WriteOnly, LinkRule::AsLink).status.code,
            dos::kAccessDenied);
  EXPECT_EQ(host_->createFile(name, LinkRule::Follow).code, dos::kAccessDenied);
  EXPECT_EQ(host_->deleteFile(name).code, dos::kAccessDenied);
  EXPECT_EQ(host_->findFile(name).code, dos::kAccessDenied);
  EXPECT_TRUE(entries().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Devices, DeviceNames,
    ::testing::Values(DeviceCase{"con", "CON"}, DeviceCase{"con_mag", "con.mag"},
                      DeviceCase{"prn_bmp", "PRN.BMP"}, DeviceCase{"aux", "aux"},
                      DeviceCase{"nul_in_directory", "..\\NUL.MAG"}, DeviceCase{"com1", "COM1.X"},
                      DeviceCase{"com9", "com9"}, DeviceCase{"lpt1", "LPT1.MAG"},
                      DeviceCase{"lpt9", "Lpt9.bmp"}),
    [](const ::testing::TestParamInfo<DeviceCase>& info) { return info.param.label; });

TEST_F(Win32HostTest, NamesLikeDevicesThatAreNoneAreFiles) {
  for (const char* name : {"CONX.MAG", "ACON.MAG", "COM0.MAG", "LPT10", "NULL.BMP", "COM.MAG"}) {
    EXPECT_TRUE(host_->createFile(full(name), LinkRule::Follow).ok()) << name;
  }
  EXPECT_EQ(entries().size(), 6u);
}

TEST_F(Win32HostTest, ReadOnlyFilesRefuseWritesAndRemoval) {
  makeFile(L"ro.bmp", "fixed");
  ASSERT_TRUE(SetFileAttributesW(path(L"ro.bmp").c_str(), FILE_ATTRIBUTE_READONLY));
  for (Access access : {Access::ReadWrite, Access::WriteOnly}) {
    EXPECT_EQ(host_->openFile(full("RO.BMP"), access, LinkRule::Follow).status.code,
              dos::kAccessDenied);
  }
  EXPECT_EQ(readThroughHost("RO.BMP"), "fixed");
  EXPECT_EQ(host_->deleteFile(full("RO.BMP")).code, dos::kAccessDenied);
  EXPECT_TRUE(host_->findFile(full("RO.BMP")).ok());
}

TEST_F(Win32HostTest, MissingFilesDirectoriesAndDrives) {
  EXPECT_EQ(host_->openFile(full("NONE.BMP"), Access::ReadOnly, LinkRule::Follow).status.code,
            dos::kFileNotFound);
  EXPECT_EQ(host_->createFile(full("NODIR\\X.MAG"), LinkRule::Follow).code, dos::kPathNotFound);
  EXPECT_EQ(host_->findFile(full("NONE.BMP")).code, dos::kFileNotFound);
  ASSERT_TRUE(CreateDirectoryW(path(L"DIR.BMP").c_str(), nullptr));
  EXPECT_EQ(host_->findFile(full("DIR.BMP")).code, dos::kNoMoreFiles);
  EXPECT_EQ(host_->openFile(full("DIR.BMP"), Access::ReadOnly, LinkRule::Follow).status.code,
            dos::kAccessDenied);
  const DWORD drives = GetLogicalDrives();
  char missing = 0;
  for (char d = 'Z'; d >= 'D' && !missing; --d) {
    if (!(drives & (1u << (d - 'A')))) missing = d;
  }
  ASSERT_NE(missing, 0);
  EXPECT_EQ(host_->fullName(Bytes{missing, ':'} + "PIC.BMP").status.code, dos::kInvalidDrive);
}

TEST_F(Win32HostTest, AFileWithAnotherHardLinkHasAnotherName) {
  makeFile(L"ONE.MAG", "shared");
  ASSERT_TRUE(CreateHardLinkW(path(L"TWO.MAG").c_str(), path(L"ONE.MAG").c_str(), nullptr));
  DosResult<int> opened = host_->openFile(full("ONE.MAG"), Access::WriteOnly, LinkRule::AsLink);
  ASSERT_TRUE(opened.ok());
  EXPECT_FALSE(host_->hasNoOtherName(opened.value));
  host_->closeFile(opened.value);
  // Removing one name leaves the file under the other.
  EXPECT_TRUE(host_->deleteFile(full("TWO.MAG")).ok());
  opened = host_->openFile(full("ONE.MAG"), Access::WriteOnly, LinkRule::AsLink);
  ASSERT_TRUE(opened.ok());
  EXPECT_TRUE(host_->hasNoOtherName(opened.value));
  // The same file open under a second handle has another name too.
  DosResult<int> again = host_->openFile(full("one.mag"), Access::ReadOnly, LinkRule::Follow);
  ASSERT_TRUE(again.ok());
  EXPECT_FALSE(host_->hasNoOtherName(opened.value));
  host_->closeFile(again.value);
  host_->closeFile(opened.value);
}

// The bitmap open, its other name (the MAG name) removed: the name goes at once, a new file of
// that name is made, and the bitmap keeps its bytes.
TEST_F(Win32HostTest, TheOtherNameOfAnOpenFileGoesAtOnce) {
  makeFile(L"PIC.BMP", "bitmap");
  ASSERT_TRUE(CreateHardLinkW(path(L"PIC.MAG").c_str(), path(L"PIC.BMP").c_str(), nullptr));
  DosResult<int> bitmap = host_->openFile(full("PIC.BMP"), Access::ReadOnly, LinkRule::Follow);
  ASSERT_TRUE(bitmap.ok());
  ASSERT_TRUE(host_->deleteFile(full("PIC.MAG")).ok());
  EXPECT_EQ(host_->findFile(full("PIC.MAG")).code, dos::kFileNotFound);
  ASSERT_TRUE(host_->createFile(full("PIC.MAG"), LinkRule::Follow).ok());
  DosResult<int> mag = host_->openFile(full("PIC.MAG"), Access::ReadWrite, LinkRule::Follow);
  ASSERT_TRUE(mag.ok());
  EXPECT_TRUE(host_->hasNoOtherName(mag.value));
  EXPECT_EQ(host_->writeFile(mag.value, "MAKI02", 6).value, 6);
  host_->closeFile(mag.value);
  char bytes[16];
  EXPECT_EQ(host_->readFile(bitmap.value, bytes, sizeof bytes).value, 6);
  EXPECT_EQ(Bytes(bytes, 6), "bitmap");
  host_->closeFile(bitmap.value);
  std::vector<std::wstring> names = entries();
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::wstring>{L"PIC.BMP", L"PIC.MAG"}));
  EXPECT_EQ(readThroughHost("PIC.MAG"), "MAKI02");
}

// Whether a symbolic link `link` to `target` could be made. Wine 8 makes none: its
// CreateSymbolicLinkW succeeds and leaves nothing.
bool madeSymbolicLink(const std::wstring& link, const wchar_t* target) {
  return CreateSymbolicLinkW(link.c_str(), target, 0) &&
         GetFileAttributesW(link.c_str()) != INVALID_FILE_ATTRIBUTES;
}

constexpr char kNoSymbolicLinks[] = "this system makes no symbolic links (wine 8 makes none)";

TEST_F(Win32HostTest, ASymbolicLinkIsRefusedFollowedOrKeptAsTheLink) {
  makeFile(L"TARGET.BMP", "target");
  if (!madeSymbolicLink(path(L"LINK.MAG"), L"TARGET.BMP")) GTEST_SKIP() << kNoSymbolicLinks;
  EXPECT_EQ(host_->openFile(full("LINK.MAG"), Access::ReadWrite, LinkRule::Refuse).status.code,
            dos::kAccessDenied);
  EXPECT_EQ(readThroughHost("LINK.MAG"), "target");
  DosResult<int> link = host_->openFile(full("LINK.MAG"), Access::WriteOnly, LinkRule::AsLink);
  ASSERT_TRUE(link.ok());
  EXPECT_FALSE(host_->hasNoOtherName(link.value));
  host_->closeFile(link.value);
  EXPECT_TRUE(host_->findFile(full("LINK.MAG")).ok());
  // Removing the link leaves the file it led to.
  EXPECT_TRUE(host_->deleteFile(full("LINK.MAG")).ok());
  EXPECT_EQ(readThroughHost("TARGET.BMP"), "target");
  EXPECT_EQ(entries(), std::vector<std::wstring>{L"TARGET.BMP"});
}

TEST_F(Win32HostTest, AFileOpenUnderAnotherNameIsNotRemoved) {
  makeFile(L"REAL.BMP", "real");
  if (!madeSymbolicLink(path(L"ALIAS.BMP"), L"REAL.BMP")) GTEST_SKIP() << kNoSymbolicLinks;
  DosResult<int> opened = host_->openFile(full("ALIAS.BMP"), Access::ReadOnly, LinkRule::Follow);
  ASSERT_TRUE(opened.ok());
  DosStatus refused = host_->deleteFile(full("REAL.BMP"));
  EXPECT_EQ(refused.code, dos::kAccessDenied);
  EXPECT_EQ(refused.extended, dos::kSharingViolation);
  host_->closeFile(opened.value);
  EXPECT_TRUE(host_->deleteFile(full("REAL.BMP")).ok());
}

TEST_F(Win32HostTest, AWriteOfNothingCutsTheFile) {
  makeFile(L"CUT.MAG", "0123456789");
  DosResult<int> opened = host_->openFile(full("CUT.MAG"), Access::ReadWrite, LinkRule::Follow);
  ASSERT_TRUE(opened.ok());
  EXPECT_EQ(host_->seekFile(opened.value, 4, SeekFrom::Start).value, 4);
  EXPECT_TRUE(host_->writeFile(opened.value, nullptr, 0).ok());
  EXPECT_EQ(host_->seekFile(opened.value, 0, SeekFrom::End).value, 4);
  EXPECT_EQ(host_->seekFile(opened.value, -8, SeekFrom::Current).status.code,
            dos::kInvalidFunction);
  host_->closeFile(opened.value);
  EXPECT_EQ(readThroughHost("CUT.MAG"), "0123");
}

// The drive that the test set-up makes of a small file system (VELDRIX_FULL_DRIVE, "T:").
TEST_F(Win32HostTest, AFullDiskIsAShortWrite) {
  wchar_t drive[8] = {};
  ASSERT_GT(GetEnvironmentVariableW(L"VELDRIX_FULL_DRIVE", drive, 8), 0u)
      << "the test set-up gives the drive of a small file system";
  const Bytes name = std::string(1, static_cast<char>(drive[0])) + ":\\FULL.MAG";
  host_->deleteFile(full(name));
  ASSERT_TRUE(host_->createFile(full(name), LinkRule::Follow).ok());
  DosResult<int> opened = host_->openFile(full(name), Access::ReadWrite, LinkRule::Follow);
  ASSERT_TRUE(opened.ok());
  const std::string block(4096, 'x');
  int64_t total = 0;
  for (int i = 0; i < 1024; ++i) {
    DosResult<int32_t> written = host_->writeFile(opened.value, block.data(), 4096);
    ASSERT_TRUE(written.ok()) << written.status.code;
    total += written.value;
    if (written.value < 4096) break;
  }
  EXPECT_LT(total, 1024 * 4096);  // the disk filled up before all was written
  EXPECT_EQ(host_->writeFile(opened.value, block.data(), 4096).value, 0);
  host_->closeFile(opened.value);
  EXPECT_TRUE(host_->deleteFile(full(name)).ok());
}

}  // namespace
}  // namespace veldrix
