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

std::wstring wideOf(const std::string& utf8) {
  int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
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
  void SetUp() override {
    wchar_t temp[MAX_PATH];
    ASSERT_GT(GetTempPathW(MAX_PATH, temp), 0u);
    static int made = 0;
    folder_ = utf8Of(std::wstring(temp) + L"mag2png-files-" +
                     std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++made));
    ASSERT_TRUE(CreateDirectoryW(wideOf(folder_).c_str(), nullptr));
    files_ = std::make_unique<Win32Files>();
  }

  void TearDown() override {
    files_.reset();
    for (const std::string& name : entries()) DeleteFileW(wideOf(folder_ + "\\" + name).c_str());
    RemoveDirectoryW(wideOf(folder_).c_str());
  }

  // The names in the folder, once every file of the run is closed.
  std::set<std::string> entries() {
    files_.reset();
    std::set<std::string> names;
    WIN32_FIND_DATAW entry;
    HANDLE find = FindFirstFileW(wideOf(folder_ + "\\*").c_str(), &entry);
    if (find == INVALID_HANDLE_VALUE) return names;
    do {
      const std::string name = utf8Of(entry.cFileName);
      if (name != "." && name != "..") names.insert(name);
    } while (FindNextFileW(find, &entry));
    FindClose(find);
    return names;
  }

  std::string contentOf(const std::string& name) {
    HANDLE file = CreateFileW(wideOf(folder_ + "\\" + name).c_str(), GENERIC_READ, 0, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return "(cannot be opened)";
    char bytes[256];
    DWORD n = 0;
    ReadFile(file, bytes, sizeof bytes, &n, nullptr);
    CloseHandle(file);
    return std::string(bytes, n);
  }

  // A temporary file with a part of a PNG written into it, left open or closed.
  std::string writtenTemporary(bool closed) {
    std::string path;
    int handle = -1;
    EXPECT_EQ(files_->createTemporary(folder_, path, handle), 0);
    EXPECT_EQ(files_->write(handle, "\x89PNG\r\n", 6), 0);
    if (closed) {
      EXPECT_EQ(files_->close(handle), 0);
    }
    EXPECT_EQ(path.rfind(folder_ + "\\.mag2png-", 0), 0u) << path;
    return path;
  }

  std::string folder_;
  std::unique_ptr<Win32Files> files_;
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
    ASSERT_EQ(files_->rename(temporary, folder_ + "\\PIC.PNG"), 0);
    EXPECT_TRUE(Win32Files::removeTemporaryForEvent(event.code, false));
    EXPECT_EQ(entries(), std::set<std::string>{"PIC.PNG"});
    EXPECT_EQ(contentOf("PIC.PNG"), "\x89PNG\r\n");
  }
}

TEST_F(Win32FilesTest, AnEndingEventAfterARemovalTouchesNothing) {
  // A failure removed the temporary file; a file made since under its name is another's.
  const std::string temporary = writtenTemporary(true);
  ASSERT_EQ(files_->remove(temporary), 0);
  const std::string base = temporary.substr(folder_.size() + 1);
  HANDLE other = CreateFileW(wideOf(temporary).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(other, INVALID_HANDLE_VALUE);
  CloseHandle(other);
  EXPECT_TRUE(Win32Files::removeTemporaryForEvent(CTRL_BREAK_EVENT, false));
  EXPECT_EQ(entries(), std::set<std::string>{base});
}

TEST_F(Win32FilesTest, TheEventFollowsTheTemporaryFileMadeLast) {
  const std::string first = writtenTemporary(true);
  ASSERT_EQ(files_->rename(first, folder_ + "\\FIRST.PNG"), 0);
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
    ASSERT_EQ(files_->rename(temporary, folder_ + "\\PIC.PNG"), 0);
    EXPECT_EQ(entries(), std::set<std::string>{"PIC.PNG"});
    DeleteFileW(wideOf(folder_ + "\\PIC.PNG").c_str());
  }
}

}  // namespace
}  // namespace veldrix
