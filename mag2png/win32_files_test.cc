// mag2png's file calls on Windows, in a fresh folder of the system's temporary folder: the
// console events that end the program remove the temporary file made last, whether it is still
// open or already closed before its rename, and never the finished PNG it was renamed to. The
// handler's work is called here with the event, as Windows would call the handler, but without
// ending the process (whole-program tests deliver the events to mag2png.exe itself). The scratch
// file of a stream, in the folder GetTempPath gives: read back by place, shared with no one, gone
// when closed.
#include "mag2png/win32_files.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cerrno>
#include <memory>
#include <set>
#include <string>

#include "platform/win32_handles.h"
#include "platform/win32_wide_text.h"
#include "tests/win32_folders.h"

namespace veldrix {
namespace {

struct Event {
  const char* label;
  unsigned long code;
};

const Event kEndingEvents[] = {{"Ctrl+C", CTRL_C_EVENT},
                               {"Ctrl+Break", CTRL_BREAK_EVENT},
                               {"closing the window", CTRL_CLOSE_EVENT},
                               {"logoff", CTRL_LOGOFF_EVENT},
                               {"shutdown", CTRL_SHUTDOWN_EVENT}};

class Win32FilesTest : public ::testing::Test {
 protected:
  // The names in the folder, once every file of the run is closed.
  std::set<std::string> entries() {
    files_.reset();
    std::set<std::string> names;
    for (const std::wstring& name : entriesOf(folder_.path()))
      names.insert(utf8FromWideChars(name));
    return names;
  }

  // A temporary file with a part of a PNG written into it, left open or closed.
  std::string writtenTemporary(bool closed) {
    std::string path;
    int handle = -1;
    EXPECT_EQ(files_->createTemporary(directory_, path, handle), 0);
    EXPECT_EQ(files_->write(handle, "\x89PNG\r\n", 6), 0);
    if (closed) {
      EXPECT_EQ(files_->close(handle), 0);
    }
    EXPECT_EQ(path.rfind(directory_ + "\\.mag2png-", 0), 0u) << path;
    return path;
  }

  TestFolder folder_;
  const std::string directory_ = utf8FromWideChars(folder_.plain());  // as mag2png is given it
  std::unique_ptr<Win32Files> files_ = std::make_unique<Win32Files>();
};

TEST_F(Win32FilesTest, AnEndingEventRemovesTheTemporaryFileOpenOrClosed) {
  for (const Event& event : kEndingEvents) {
    for (bool closed : {false, true}) {
      SCOPED_TRACE(std::string(event.label) + (closed ? ", closed" : ", open"));
      files_ = std::make_unique<Win32Files>();
      writtenTemporary(closed);
      EXPECT_TRUE(Win32Files::removeTemporaryForEvent(event.code, false));
      EXPECT_EQ(entries(), std::set<std::string>{});
    }
  }
}

TEST_F(Win32FilesTest, AnEndingEventLeavesThePngTheTemporaryFileBecame) {
  for (const Event& event : kEndingEvents) {
    SCOPED_TRACE(event.label);
    files_ = std::make_unique<Win32Files>();
    const std::string temporary = writtenTemporary(true);
    ASSERT_EQ(files_->rename(temporary, directory_ + "\\PIC.PNG"), 0);
    EXPECT_TRUE(Win32Files::removeTemporaryForEvent(event.code, false));
    EXPECT_EQ(entries(), std::set<std::string>{"PIC.PNG"});
    EXPECT_EQ(readWholeFile(folder_.path(L"PIC.PNG")), "\x89PNG\r\n");
  }
}

TEST_F(Win32FilesTest, AnEndingEventAfterARemovalTouchesNothing) {
  // A failure removed the temporary file; a file made since under its name is another's.
  const std::string temporary = writtenTemporary(true);
  ASSERT_EQ(files_->remove(temporary), 0);
  const std::string base = temporary.substr(directory_.size() + 1);
  HANDLE other = CreateFileW(wideOf(temporary).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(other, INVALID_HANDLE_VALUE);
  CloseHandle(other);
  EXPECT_TRUE(Win32Files::removeTemporaryForEvent(CTRL_BREAK_EVENT, false));
  EXPECT_EQ(entries(), std::set<std::string>{base});
}

TEST_F(Win32FilesTest, TheEventFollowsTheTemporaryFileMadeLast) {
  const std::string first = writtenTemporary(true);
  ASSERT_EQ(files_->rename(first, directory_ + "\\FIRST.PNG"), 0);
  writtenTemporary(false);
  EXPECT_TRUE(Win32Files::removeTemporaryForEvent(CTRL_CLOSE_EVENT, false));
  EXPECT_EQ(entries(), std::set<std::string>{"FIRST.PNG"});
}

TEST_F(Win32FilesTest, OtherEventsLeaveTheTemporaryFileToTheConversion) {
  // Numbers Windows gives no console event: the handler passes them on and the conversion goes
  // on, its temporary file renamed as usual.
  for (unsigned long code : {3ul, 4ul, 7ul, 100ul}) {
    SCOPED_TRACE(code);
    files_ = std::make_unique<Win32Files>();
    const std::string temporary = writtenTemporary(true);
    EXPECT_FALSE(Win32Files::removeTemporaryForEvent(code, false));
    ASSERT_EQ(files_->rename(temporary, directory_ + "\\PIC.PNG"), 0);
    EXPECT_EQ(entries(), std::set<std::string>{"PIC.PNG"});
    DeleteFileW(folder_.path(L"PIC.PNG").c_str());
  }
}

// A device's name (COM1.png, in any directory and case) is refused before anything is opened,
// as veldrix refuses it: a PNG never goes to a serial port or a printer.
TEST_F(Win32FilesTest, DeviceNamesAreRefused) {
  for (const std::string name : {"COM1.png", "nul", "lpt1.PNG", "CON.MAG", "AUX"}) {
    SCOPED_TRACE(name);
    const std::string path = directory_ + "\\" + name;
    int handle = 0;
    EXPECT_EQ(files_->openInPlace(name, handle), EACCES);
    EXPECT_EQ(handle, -1);
    EXPECT_EQ(files_->openForReading(path, handle), EACCES);
    FileInfo info;
    EXPECT_EQ(files_->infoOfName(path, true, info), EACCES);
    EXPECT_EQ(files_->infoOfName(name, false, info), EACCES);
    const std::string temporary = writtenTemporary(true);
    EXPECT_EQ(files_->rename(temporary, path), EACCES);
    EXPECT_EQ(files_->remove(temporary), 0);
  }
  // Names that only look like one are files.
  FileInfo info;
  EXPECT_EQ(files_->infoOfName(directory_ + "\\COM10.png", true, info), ENOENT);
  EXPECT_EQ(entries(), std::set<std::string>{});
}

// The scratch file lies in the folder GetTempPath gives (TMP set here to the test's folder), which
// the call names without its closing backslash; while it is open no other program opens it, and
// once closed it is gone.
TEST_F(Win32FilesTest, AScratchFileIsSharedWithNoOneAndGoesWhenClosed) {
  wchar_t oldTmp[32767];
  const DWORD oldLength = GetEnvironmentVariableW(L"TMP", oldTmp, 32767);
  ASSERT_TRUE(SetEnvironmentVariableW(L"TMP", folder_.plain().c_str()));
  std::string directory;
  int handle = -1;
  const int made = files_->createScratch(directory, handle);
  SetEnvironmentVariableW(L"TMP", oldLength > 0 ? oldTmp : nullptr);
  ASSERT_EQ(made, 0);
  EXPECT_EQ(directory, directory_);
  // Bytes past the end first, then at the start: each is read back at its place.
  EXPECT_EQ(files_->writeAt(handle, 70000, "later", 5), 0);
  EXPECT_EQ(files_->writeAt(handle, 0, "first", 5), 0);
  char bytes[8];
  size_t got = 0;
  EXPECT_EQ(files_->readAt(handle, 70000, bytes, sizeof bytes, got), 0);
  EXPECT_EQ(std::string(bytes, got), "later");
  EXPECT_EQ(files_->readAt(handle, 0, bytes, 5, got), 0);
  EXPECT_EQ(std::string(bytes, got), "first");
  const std::vector<std::wstring> names = entriesOf(folder_.path());
  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ(names[0].rfind(L"mag2png-scratch-", 0), 0u);
  HANDLE other = CreateFileW(folder_.path(names[0]).c_str(), GENERIC_READ, kShareAll, nullptr,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  EXPECT_EQ(other, INVALID_HANDLE_VALUE) << "another program opened the scratch file";
  if (other != INVALID_HANDLE_VALUE) CloseHandle(other);
  EXPECT_EQ(files_->close(handle), 0);
  EXPECT_EQ(entries(), std::set<std::string>{});
}

// Windows allows a surrogate standing alone in a name; mag2png takes the name from the command
// line in UTF-16, as UTF-8 with the surrogate in its three-byte form, and hands that back to the
// system as the same UTF-16, not as a replacement character naming another file.
TEST_F(Win32FilesTest, ANameWithALoneSurrogateNamesTheSameFile) {
  const std::wstring magName = std::wstring(L"PIC") + wchar_t(0xD800) + L".MAG";
  const std::wstring pngName = std::wstring(L"PIC") + wchar_t(0xDC00) + L".PNG";
  // Wine's file systems take no such name (Windows' do).
  if (!writeWholeFile(folder_.path(magName), "MAKI02")) {
    GTEST_SKIP() << "this system makes no file whose name holds a lone surrogate";
  }
  const std::string magPath = directory_ + "\\" + utf8FromWideChars(magName);
  ASSERT_EQ(magPath.substr(magPath.size() - 7), "\xed\xa0\x80.MAG");
  FileInfo info;
  ASSERT_EQ(files_->infoOfName(magPath, true, info), 0);
  EXPECT_EQ(info.type, FileInfo::kRegular);
  EXPECT_EQ(info.size, 6u);
  int handle = -1;
  ASSERT_EQ(files_->openForReading(magPath, handle), 0);
  char bytes[8];
  size_t got = 0;
  EXPECT_EQ(files_->read(handle, bytes, sizeof bytes, got), 0);
  EXPECT_EQ(std::string(bytes, got), "MAKI02");
  EXPECT_EQ(files_->close(handle), 0);
  const std::string temporary = writtenTemporary(true);
  ASSERT_EQ(files_->rename(temporary, directory_ + "\\" + utf8FromWideChars(pngName)), 0);
  files_.reset();
  const std::vector<std::wstring> names = entriesOf(folder_.path());
  EXPECT_EQ(std::set<std::wstring>(names.begin(), names.end()),
            (std::set<std::wstring>{magName, pngName}));
  EXPECT_EQ(readWholeFile(folder_.path(pngName)), "\x89PNG\r\n");
}

}  // namespace
}  // namespace veldrix
