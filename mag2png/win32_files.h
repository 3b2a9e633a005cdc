// Mag2pngFiles on Windows calls: names in UTF-8 (the command line, taken in UTF-16, as UTF-8)
// through the wide-character calls; failures as the errno values whose texts tell them, as on
// POSIX systems. A name whose last component is a device's (COM1.png, NUL; platform/device_names.h)
// is refused with EACCES before anything is opened, as veldrix refuses it. The temporary file made
// last, until it is renamed or removed, is also removed when a console event ends the program:
// Ctrl+C, Ctrl+Break, the closing of the console window, the user's logoff, the system's shutdown.
// The scratch file lies in the folder GetTempPath gives, under a name of its own while it is
// open, shared with no one and deleted when its handle is closed, by the program or by the system
// when the process ends.
#pragma once

#include <string>
#include <vector>

#include "mag2png/files.h"

namespace veldrix {

class Win32Files : public Mag2pngFiles {
 public:
  // The status of a run ended by a console event: the one Windows gives a console program that
  // its default handler ends (STATUS_CONTROL_C_EXIT).
  static constexpr unsigned long kEndedByConsoleEvent = 0xC000013A;

  Win32Files();
  ~Win32Files() override;

  // Sets the handler of console events that removes the temporary file and ends the process
  // with kEndedByConsoleEvent. (Windows passes Ctrl+C on to no handler when the program was
  // started with it ignored.) The handler runs on a thread of its own, beside the conversion.
  static void removeTemporaryOnConsoleEvents();
  // The handler's work before it ends the process: for an event that ends the program, removes
  // the temporary file (when there is one) and returns true; false for any other event. With
  // `holdOn`, the temporary file's record stays locked, so that no temporary file is made,
  // renamed or removed from then on: the conversion waits there until the process ends.
  static bool removeTemporaryForEvent(unsigned long event, bool holdOn);

  int openForReading(const std::string& path, int& handle) override;
  int openInPlace(const std::string& path, int& handle) override;
  int createTemporary(const std::string& directory, std::string& path, int& handle) override;
  int createScratch(std::string& directory, int& handle) override;
  int infoOf(int handle, FileInfo& info) override;
  int infoOfName(const std::string& path, bool followLink, FileInfo& info) override;
  int read(int handle, char* bytes, size_t size, size_t& got) override;
  int readAt(int handle, uint64_t offset, char* bytes, size_t size, size_t& got) override;
  int write(int handle, const char* bytes, size_t size) override;
  int writeAt(int handle, uint64_t offset, const char* bytes, size_t size) override;
  int sync(int handle) override;
  int close(int handle) override;
  int rename(const std::string& from, const std::string& to) override;
  int remove(const std::string& path) override;

 private:
  int keep(void* file, int& handle);
  void* fileOf(int handle) const;

  std::vector<void*> files_;  // by handle; the first two are standard input and output
};

}  // namespace veldrix
