// mag2png's file calls on Windows, in a fresh folder of the system's temporary folder: the
// console events that end the program remove the temporary file made last, whether it is still
// open or already closed before its rename, and never the finished PNG it was renamed to. The
// handler's work is called here with the event, as Windows would call the handler, but without
// ending the process (whole-program tests deliver the events to mag2png.exe itself).
#include "mag2png/win32_files.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <memory>
#include <set>
#include <string>

#include "tests/win32_folders.h"

namespace veldrix {
namespace {

std::string utf8Of(const std::wstring& wide) {
  int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                              nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), n,
                      nullptr, nullptr);
  return out;
}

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
    for (const std::wstring& name : entriesOf(folder_.path())) names.insert(utf8Of(name));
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
  const std::string directory_ = utf8Of(folder_.plain());  // as mag2png is given it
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

}  // namespace
}  // namespace veldrix
