// The failure report on its own: its text byte for byte, the address it shows for a place in
// the program, and the end of a failed run (closing prompt, status 255) on the in-memory host.
#include "fileslots/failure_report.h"

#include <gtest/gtest.h>

#include "host/memory_host.h"
#include "tests/table_rows.h"

namespace veldrix {
namespace {

TEST(FailureReportText, ReadsByteForByte) {
  // The two spaces before "at" are part of the format: "VELDRIX " ends with one and " at address "
  // begins with another. Zero padding to four digits turns 0xAB into 00AB.
  EXPECT_EQ(failureReportText(kDiskFull, {0x00AB, 0xCDEF}),
            "\r\nDisk full in module VELDRIX  at address 00AB:CDEF\r\n");
  EXPECT_EQ(failureReportText(kPathNotFound, {0xFFFF, 0x0000}),
            "\r\nPath not found in module VELDRIX  at address FFFF:0000\r\n");
  // 99 is no FailureCode, so the fallback text takes the place of a message.
  EXPECT_EQ(failureReportText(99, {0x1234, 0x5678}),
            "\r\nUnprintable error in module VELDRIX  at address 1234:5678\r\n");
}

TEST(FailureReportAddress, NamesTheSourceFileByItsBaseNameAndTheLine) {
  const ReportAddress here = reportAddress(Where::current("fileslots/file_slots.cc", 120));
  // Only the text after the last slash is hashed, so a different directory must give the same
  // segment.
  const ReportAddress built = reportAddress(Where::current("/build/src/file_slots.cc", 120));
  const ReportAddress later = reportAddress(Where::current("file_slots.cc", 121));
  // One changed letter must change the segment. This holds for these two names; a hash folded to
  // 16 bits can still give other names the same value.
  const ReportAddress other = reportAddress(Where::current("fileslots/file_slotz.cc", 120));
  EXPECT_EQ(here.offset, 120);
  EXPECT_EQ(built.segment, here.segment);  // wherever the program was built
  EXPECT_EQ(built.offset, here.offset);
  EXPECT_EQ(later.segment, here.segment);
  EXPECT_EQ(later.offset, 121);
  EXPECT_NE(other.segment, here.segment);
}

TEST(FailureReportWrite, WritesTheTextForTheCodeAndPlace) {
  MemoryHost host;
  const Where where = Where::current("encoder/work_files.cc", 77);
  writeFailureReport(host, kPermissionDenied, where);
  EXPECT_EQ(host.output, failureReportText(kPermissionDenied, reportAddress(where)));
  // 30 characters: 2 for CR LF, 17 for "Permission denied" and 11 for " in module ".
  EXPECT_EQ(host.output.substr(0, 30), "\r\nPermission denied in module ");
}

struct EndCase {
  const char* label;
  bool stdinConsole;
  bool stdoutConsole;
  const char* output;
  // How many of the two typed keys remain in the host's queue afterwards.
  size_t keysLeft;
};

class FailureReportEnd : public ::testing::TestWithParam<EndCase> {};

TEST_P(FailureReportEnd, PromptsOnlyOnTheConsoleThenEndsWith255) {
  const EndCase& c = GetParam();
  MemoryHost host;
  host.stdinConsole = c.stdinConsole;
  host.stdoutConsole = c.stdoutConsole;
  host.type("ab");
  int status = -1;
  // The in-memory host ends the process by throwing ProcessExit, which leaves endFailedRun before
  // its std::abort is reached.
  try {
    endFailedRun(host);
  } catch (const ProcessExit& exit) {
    status = exit.status;
  }
  EXPECT_EQ(status, 255);
  EXPECT_EQ(host.output, c.output);
  EXPECT_EQ(host.keys.size(), c.keysLeft);  // one key press is read, the rest stays
  EXPECT_FALSE(host.keyInputActive);
}

// One redirected stream is enough to suppress the prompt, and then no key is consumed. The labels
// become test names, so they must be unique and keep to letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(FailureReport, FailureReportEnd,
                         ::testing::Values(EndCase{"both_console", true, true,
                                                   "\r\nHit any key to return to system\r\n", 1},
                                           EndCase{"stdin_redirected", false, true, "", 2},
                                           EndCase{"stdout_redirected", true, false, "", 2},
                                           EndCase{"both_redirected", false, false, "", 2}),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
}  // namespace veldrix
