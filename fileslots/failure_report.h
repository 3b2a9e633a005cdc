// The failure report: the line that names the failure and the place in the program that met it,
// the closing key prompt, and the end of the process. FileSlots calls it when an operation
// fails; the console calls the closing prompt when a run is broken off.
#pragma once

#include <cstdint>

#include "fileslots/failure_codes.h"
#include "host/host.h"

namespace veldrix {

// The place in the program that asked for an operation; the failure report shows it. Taken as
// a default argument, it names the caller's source file and line (GCC and Clang both provide
// these built-ins, where std::source_location is not in every standard library).
class Where {
 public:
  static constexpr Where current(const char* file = __builtin_FILE(),
                                 unsigned line = __builtin_LINE()) {
    return Where(file, line);
  }
  constexpr const char* file_name() const { return file_; }
  constexpr unsigned line() const { return line_; }

 private:
  constexpr Where(const char* file, unsigned line) : file_(file), line_(line) {}
  const char* file_;
  unsigned line_;
};

// The two 16-bit values the failure report shows for a place in the program.
struct ReportAddress {
  uint16_t segment;
  uint16_t offset;
};
ReportAddress reportAddress(const Where& where);

// The failure report's text for a code and address, from its leading CR LF to its closing one.
Bytes failureReportText(int code, ReportAddress address);

// Writes the failure report for `code`, met at `where`, to standard output.
void writeFailureReport(Host& host, int code, const Where& where);

// When standard input and output are both the console: "Hit any key to return to system" and
// a wait for one key, as before the end of a failed or broken-off run.
void closingPrompt(Host& host);

// The end of a failed run, once the report is written and the files are closed: the closing
// prompt, then the end of the process with status 255.
[[noreturn]] void endFailedRun(Host& host);

}  // namespace veldrix
