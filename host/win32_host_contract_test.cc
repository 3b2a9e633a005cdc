// The contract of host.h's file services (host/host_contract.h) on the Win32 host, in a fresh
// folder in the system's temporary folder that is the current directory while a test runs.
#include <windows.h>

#include <memory>

#include "host/host_contract.h"
#include "host/win32_host.h"
#include "tests/win32_folders.h"

namespace veldrix {
namespace {

class Win32Place {
 public:
  Win32Place() {
    GetCurrentDirectoryW(MAX_PATH, before_);
    EXPECT_TRUE(SetCurrentDirectoryW(folder_.plain().c_str()));
    EXPECT_FALSE(asciiOf(folder_.plain()).empty()) << "the temporary folder has a plain name";
    host_ = std::make_unique<Win32Host>(1, argv_, envp_);
  }
  ~Win32Place() {
    host_.reset();
    SetCurrentDirectoryW(before_);
  }
  Win32Place(const Win32Place&) = delete;
  Win32Place& operator=(const Win32Place&) = delete;

  Host& host() { return *host_; }
  Bytes nameOf(const Bytes& component) const { return asciiOf(folder_.plain()) + "\\" + component; }
  void makeDirectory(const Bytes& component) {
    EXPECT_TRUE(CreateDirectoryW(folder_.path(wideOf(component)).c_str(), nullptr)) << component;
  }
  void makeReadOnly(const Bytes& component) {
    EXPECT_TRUE(
        SetFileAttributesW(folder_.path(wideOf(component)).c_str(), FILE_ATTRIBUTE_READONLY))
        << component;
  }
  // The last letter that names no drive of the system.
  char missingDrive() const {
    const DWORD drives = GetLogicalDrives();
    for (char d = 'Z'; d >= 'D'; --d) {
      if (!(drives & (1u << (d - 'A')))) return d;
    }
    ADD_FAILURE() << "every drive letter names a drive";
    return 'Z';
  }

 private:
  TestFolder folder_;
  wchar_t before_[MAX_PATH] = {};
  wchar_t program_[8] = L"veldrix";
  wchar_t* argv_[2] = {program_, nullptr};
  wchar_t* envp_[1] = {nullptr};
  std::unique_ptr<Win32Host> host_;
};

INSTANTIATE_TYPED_TEST_SUITE_P(Win32HostContract, HostContract, Win32Place);

}  // namespace
}  // namespace veldrix
