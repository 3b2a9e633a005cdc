// FileSlots through the memory host with failures: every failure a disk condition raises, the
// failure report, the position rules, the already-open rules, slot numbers, modes and names.
#include "fileslots/file_slots.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <functional>
#include <ostream>
#include <set>
#include <string_view>
#include <tuple>

#include "tests/faulty_host.h"
#include "tests/slots_fixture.h"
#include "tests/table_rows.h"

namespace veldrix {
namespace {

using Op = FaultyHost::Op;

// The memory host with failures, and two more powers: refusing chosen accesses when a file is
// opened (recording every access asked for), and files of unlimited size whose data is not kept.
class TestHost : public FaultyHost {
 public:
  // Applies to every file opened through this host, whatever its name; the link rule plays no part
  // either.
  std::set<Access> refusedAccess;
  DosStatus refusal = DosStatus::failure(dos::kAccessDenied);
  // Filled before the refusal is tested, so refused attempts are listed too, in the order in which
  // they were made.
  std::vector<Access> openAttempts;
  bool endlessFiles = false;

  DosResult<int> openFile(const FullName& name, Access access, LinkRule links) override {
    openAttempts.push_back(access);
    // The refusal comes before the memory files are looked at, and -1 stands in for the handle
    // that was not given.
    if (refusedAccess.count(access)) return {-1, refusal};
    return FaultyHost::openFile(name, access, links);
  }
  DosResult<int32_t> readFile(int handle, char* buffer, int32_t count) override {
    if (!endlessFiles) return FaultyHost::readFile(handle, buffer, count);
    // Every read delivers the full count, whatever the position, so a transfer near the highest
    // position does not end early at the end of the file.
    std::fill_n(buffer, count, 'e');
    return {count, {}};
  }
  DosResult<int32_t> writeFile(int handle, const char* bytes, int32_t count) override {
    // A write of zero bytes still goes to the memory file, because under DOS it is no empty
    // transfer but sets the file's length to the current position.
    if (!endlessFiles || count == 0) return FaultyHost::writeFile(handle, bytes, count);
    return {count, {}};
  }
};

std::string hexAddress(ReportAddress address) {
  // Four digits, the colon, four digits and the terminating zero make exactly 10.
  char text[10];
  std::snprintf(text, sizeof text, "%04X:%04X", address.segment, address.offset);
  return text;
}

using FileSlotsFixture = SlotsFixture<TestHost>;
using FileSlotsTest = FileSlotsFixture;

// Base of the table-driven tests below. It joins the shared host and slots with a row type P, so
// that each table gets its own suite, as gtest requires for a distinct set of parameters.
template <typename P>
class FileSlotsTable : public FileSlotsFixture, public ::testing::WithParamInterface<P> {};

// --- Disk conditions ---

// One operation, run on an open DATA.BIN (or, for the creations, on the missing NEW.BIN).
enum class Action {
  // The names tell the step under test and not all that is done: perform opens a slot first
  // wherever the step needs one.
  OpenByte,
  OpenRandom,
  OpenOutput,
  CreateByte,
  CreateOutput,
  Close,
  CloseAll,
  CloseOutput,
  Read,
  Write,
  Append,
  Reposition,
  Length,
  Remove,
};

// Pairs an action with one of the host calls it makes. The same action can appear with several
// calls, as Remove does with Find, Delete and FullName, to fail at different points on its way.
struct Step {
  const char* label;
  Action action;
  Op op;  // the host call that the condition hits
};

// Runs one action from the state in which no slot is open. The steps before the one under test are
// expected to succeed, so a fault has to be set on a host call that they do not make, or they
// would fail first.
void perform(FileSlots& slots, Action action) {
  std::string buffer(2, '\0');
  switch (action) {
    case Action::OpenByte: slots.open(1, "DATA.BIN", OpenMode::ByteAccess); break;
    case Action::OpenRandom: slots.open(1, "DATA.BIN", OpenMode::RandomAccess); break;
    case Action::OpenOutput: slots.open(1, "DATA.BIN", OpenMode::Output); break;
    // NEW.BIN does not exist, so the open has to go on to the host's create call, which an open of
    // DATA.BIN does not reach.
    case Action::CreateByte: slots.open(1, "NEW.BIN", OpenMode::ByteAccess); break;
    case Action::CreateOutput: slots.open(1, "NEW.BIN", OpenMode::Output); break;
    case Action::Close:
      slots.open(1, "DATA.BIN", OpenMode::ByteAccess);
      slots.close(1);
      break;
    case Action::CloseAll:
      slots.open(1, "DATA.BIN", OpenMode::ByteAccess);
      // Two slots are open, so closeAll has more than one handle to close when the fault hits.
      slots.open(2, "OTHER.BIN", OpenMode::ByteAccess);
      slots.closeAll();
      break;
    case Action::CloseOutput:
      slots.open(1, "DATA.BIN", OpenMode::Output);
      // The close of an Output slot seeks and writes in order to cut the file, which is why faults
      // on Seek and Write can hit this action as well as faults on Close.
      slots.close(1);
      break;
    case Action::Read:
      slots.open(1, "DATA.BIN", OpenMode::ByteAccess);
      // A fresh slot stands at position 1, so this read needs no seek and goes straight to the
      // host's read call.
      slots.readAt(1, 1, buffer);
      break;
    case Action::Write:
      slots.open(1, "DATA.BIN", OpenMode::ByteAccess);
      slots.writeAt(1, 1, std::string_view("xy"));
      break;
    case Action::Append:
      slots.open(1, "DATA.BIN", OpenMode::ByteAccess);
      slots.append(1, std::string_view("xy"));
      break;
    case Action::Reposition:
      slots.open(1, "DATA.BIN", OpenMode::ByteAccess);
      // The slot stands at 1 and the read starts at 5, which forces the seek that the Reposition
      // rows let fail.
      slots.readAt(1, 5, buffer);
      break;
    case Action::Length:
      slots.open(1, "DATA.BIN", OpenMode::ByteAccess);
      // Finding the length moves the file's position, so this too depends on the host's seek call.
      slots.length(1);
      break;
    case Action::Remove: slots.remove("DATA.BIN"); break;
  }
}

// Every host call made on behalf of a slot operation is hit here at least once. An operation that
// starts to use a further host call needs a row of its own.
const Step kCriticalSteps[] = {
    {"open", Action::OpenByte, Op::Open},
    {"open_random", Action::OpenRandom, Op::Open},
    {"open_output", Action::OpenOutput, Op::Open},
    {"resolve", Action::OpenByte, Op::FullName},
    {"create", Action::CreateByte, Op::Create},
    {"create_output", Action::CreateOutput, Op::Create},
    {"close", Action::Close, Op::Close},
    {"close_all", Action::CloseAll, Op::Close},
    {"cut_on_close", Action::CloseOutput, Op::Write},
    {"seek_on_close", Action::CloseOutput, Op::Seek},
    {"read", Action::Read, Op::Read},
    {"write", Action::Write, Op::Write},
    {"append", Action::Append, Op::Write},
    {"reposition", Action::Reposition, Op::Seek},
    {"length", Action::Length, Op::Seek},
    {"find", Action::Remove, Op::Find},
    {"delete", Action::Remove, Op::Delete},
    {"resolve_remove", Action::Remove, Op::FullName},
};

// A disk condition and the message it has to give. The message belongs to the condition alone:
// which host call was hit makes no difference, unlike in the ReasonCase table further down.
struct Condition {
  const char* label;
  int extended;
  const char* message;
};

// Combined with the 18 steps above, these 12 conditions give 216 tests. Several conditions share a
// message, so the message does not lead back to a single condition.
const Condition kConditions[] = {
    {"write_protected", dos::kWriteProtected, "Permission denied"},
    {"unknown_unit", dos::kUnknownUnit, "Device unavailable"},
    {"drive_not_ready", dos::kDriveNotReady, "Disk not ready"},
    {"data_error", dos::kDataError, "Device I/O error"},
    {"seek_error", dos::kSeekError, "Device I/O error"},
    {"unknown_media", dos::kUnknownMedia, "Disk-media error"},
    {"sector_not_found", dos::kSectorNotFound, "Device I/O error"},
    {"write_fault", dos::kWriteFault, "Device fault"},
    {"read_fault", dos::kReadFault, "Device I/O error"},
    {"general_failure", dos::kGeneralFailure, "Device I/O error"},
    {"sharing_violation", dos::kSharingViolation, "Permission denied"},
    {"lock_violation", dos::kLockViolation, "Permission denied"},
};

class FileSlotsCritical : public FileSlotsTable<std::tuple<Condition, Step>> {};

TEST_P(FileSlotsCritical, FailsAtOnceWithTheConditionsCode) {
  // Plain names, not structured bindings: Clang 14 does not let the lambdas below take those.
  const Condition& condition = std::get<0>(GetParam());
  const Step& step = std::get<1>(GetParam());
  // The fault is in place before perform starts. The step's own opening calls pass, since each
  // step's action reaches the chosen host call first at the point under test.
  host.faults.push_back({step.op, "", DosStatus::critical(condition.extended)});
  EXPECT_EQ(failureOf([&] { perform(slots, step.action); }), condition.message);
}

INSTANTIATE_TEST_SUITE_P(FileSlots, FileSlotsCritical,
                         ::testing::Combine(::testing::ValuesIn(kConditions),
                                            ::testing::ValuesIn(kCriticalSteps)),
                         [](const auto& info) {
                           // The names join both labels, for example write_protected_open, so a
                           // failed test shows the condition and the host call at once.
                           return std::string(std::get<0>(info.param).label) + "_" +
                                  std::get<1>(info.param).label;
                         });

// The plain failure reasons of the file services, as each operation turns them into codes.
struct ReasonCase {
  // A plain failure, unlike a disk condition, means different things in different places, so the
  // row holds the operation together with the status and the message.
  const char* label;
  Action action;
  Op op;
  DosStatus status;
  const char* message;
};

// Access denied with an extended code that tells why. The extended code decides the message: a
// sharing or lock violation gives "Permission denied", a plain denial "Path/File access error".
DosStatus denied(int extended) {
  return {dos::kAccessDenied, extended};
}
// A failure with a reason code alone, for the rows where no extended code has to be told apart.
DosStatus reason(int code) {
  return DosStatus::failure(code);
}

class FileSlotsReasons : public FileSlotsTable<ReasonCase> {};

TEST_P(FileSlotsReasons, GiveTheirCode) {
  const ReasonCase& c = GetParam();
  // Set before perform runs, so the operation meets the status the first time it makes this host
  // call.
  host.faults.push_back({c.op, "", c.status});
  EXPECT_EQ(failureOf([&] { perform(slots, c.action); }), c.message);
}

// The message depends on the operation as well as on the reason. kInvalidFunction gives "Path/File
// access error" when opening for ByteAccess, "Too many files" for Output, "Bad record number" from
// a seek and "File not found" from a delete. kPathNotFound is "Path not found" when opening an
// existing file but "File not found" when removing.
INSTANTIATE_TEST_SUITE_P(FileSlots, FileSlotsReasons,
                         ::testing::Values(
                             // Opening an existing file.
                             ReasonCase{"open_path_not_found", Action::OpenByte, Op::Open,
                                        reason(dos::kPathNotFound), "Path not found"},
                             ReasonCase{"open_output_path_not_found", Action::OpenOutput, Op::Open,
                                        reason(dos::kPathNotFound), "Path not found"},
                             ReasonCase{"open_no_free_handle", Action::OpenByte, Op::Open,
                                        reason(dos::kNoFreeHandle), "Too many files"},
                             ReasonCase{"open_output_no_free_handle", Action::OpenOutput, Op::Open,
                                        reason(dos::kNoFreeHandle), "Too many files"},
                             ReasonCase{"open_denied", Action::OpenByte, Op::Open,
                                        denied(dos::kAccessDenied), "Path/File access error"},
                             ReasonCase{"open_random_denied", Action::OpenRandom, Op::Open,
                                        denied(dos::kAccessDenied), "Path/File access error"},
                             ReasonCase{"open_output_denied", Action::OpenOutput, Op::Open,
                                        denied(dos::kAccessDenied), "Path/File access error"},
                             ReasonCase{"open_sharing", Action::OpenByte, Op::Open,
                                        denied(dos::kSharingViolation), "Permission denied"},
                             ReasonCase{"open_random_lock", Action::OpenRandom, Op::Open,
                                        denied(dos::kLockViolation), "Permission denied"},
                             ReasonCase{"open_output_sharing", Action::OpenOutput, Op::Open,
                                        denied(dos::kSharingViolation), "Permission denied"},
                             ReasonCase{"open_output_lock", Action::OpenOutput, Op::Open,
                                        denied(dos::kLockViolation), "Permission denied"},
                             ReasonCase{"open_other", Action::OpenByte, Op::Open,
                                        reason(dos::kInvalidFunction), "Path/File access error"},
                             ReasonCase{"open_random_other", Action::OpenRandom, Op::Open,
                                        reason(dos::kInvalidHandle), "Path/File access error"},
                             ReasonCase{"open_output_other", Action::OpenOutput, Op::Open,
                                        reason(dos::kInvalidFunction), "Too many files"},
                             // Creating a missing file.
                             ReasonCase{"create_no_entry", Action::CreateByte, Op::Create,
                                        denied(dos::kCannotMakeEntry), "Too many files"},
                             ReasonCase{"create_output_no_entry", Action::CreateOutput, Op::Create,
                                        denied(dos::kCannotMakeEntry), "Too many files"},
                             ReasonCase{"create_denied", Action::CreateByte, Op::Create,
                                        denied(dos::kAccessDenied), "Path/File access error"},
                             ReasonCase{"create_output_denied", Action::CreateOutput, Op::Create,
                                        denied(dos::kAccessDenied), "Path/File access error"},
                             ReasonCase{"create_not_found", Action::CreateByte, Op::Create,
                                        reason(dos::kFileNotFound), "File not found"},
                             ReasonCase{"create_output_not_found", Action::CreateOutput, Op::Create,
                                        reason(dos::kFileNotFound), "File not found"},
                             ReasonCase{"create_no_free_handle", Action::CreateByte, Op::Create,
                                        reason(dos::kNoFreeHandle), "Too many files"},
                             ReasonCase{"create_output_no_free_handle", Action::CreateOutput,
                                        Op::Create, reason(dos::kNoFreeHandle), "Too many files"},
                             ReasonCase{"create_other", Action::CreateByte, Op::Create,
                                        reason(dos::kInvalidFunction), "Path/File access error"},
                             ReasonCase{"create_output_other", Action::CreateOutput, Op::Create,
                                        reason(dos::kInvalidFunction), "Too many files"},
                             ReasonCase{"create_output_path_vanished", Action::CreateOutput,
                                        Op::Create, reason(dos::kPathNotFound), "Too many files"},
                             // Resolving the name.
                             ReasonCase{"resolve_invalid_drive", Action::OpenByte, Op::FullName,
                                        reason(dos::kInvalidDrive), "Device unavailable"},
                             ReasonCase{"resolve_path_not_found", Action::OpenByte, Op::FullName,
                                        reason(dos::kPathNotFound), "Path not found"},
                             // Closing is reported like a transfer.
                             ReasonCase{"close_denied", Action::Close, Op::Close,
                                        denied(dos::kAccessDenied), "Path/File access error"},
                             ReasonCase{"close_sharing", Action::Close, Op::Close,
                                        denied(dos::kSharingViolation), "Permission denied"},
                             ReasonCase{"close_invalid_handle", Action::CloseAll, Op::Close,
                                        reason(dos::kInvalidHandle), "Path/File access error"},
                             ReasonCase{"cut_on_close_denied", Action::CloseOutput, Op::Write,
                                        denied(dos::kAccessDenied), "Path/File access error"},
                             ReasonCase{"cut_on_close_lock", Action::CloseOutput, Op::Write,
                                        denied(dos::kLockViolation), "Permission denied"},
                             ReasonCase{"seek_on_close_refused", Action::CloseOutput, Op::Seek,
                                        reason(dos::kInvalidFunction), "Path/File access error"},
                             // Transfers.
                             ReasonCase{"read_denied", Action::Read, Op::Read,
                                        denied(dos::kAccessDenied), "Path/File access error"},
                             ReasonCase{"read_sharing", Action::Read, Op::Read,
                                        denied(dos::kSharingViolation), "Permission denied"},
                             ReasonCase{"read_lock", Action::Read, Op::Read,
                                        denied(dos::kLockViolation), "Permission denied"},
                             ReasonCase{"read_invalid_handle", Action::Read, Op::Read,
                                        reason(dos::kInvalidHandle), "Path/File access error"},
                             ReasonCase{"write_denied", Action::Write, Op::Write,
                                        denied(dos::kAccessDenied), "Path/File access error"},
                             ReasonCase{"write_lock", Action::Write, Op::Write,
                                        denied(dos::kLockViolation), "Permission denied"},
                             ReasonCase{"append_sharing", Action::Append, Op::Write,
                                        denied(dos::kSharingViolation), "Permission denied"},
                             ReasonCase{"append_denied", Action::Append, Op::Write,
                                        denied(dos::kAccessDenied), "Path/File access error"},
                             // Repositioning.
                             ReasonCase{"reposition_refused", Action::Reposition, Op::Seek,
                                        reason(dos::kInvalidFunction), "Bad record number"},
                             ReasonCase{"length_refused", Action::Length, Op::Seek,
                                        reason(dos::kInvalidFunction), "Bad record number"},
                             // Removing.
                             ReasonCase{"find_none", Action::Remove, Op::Find,
                                        reason(dos::kNoMoreFiles), "File not found"},
                             ReasonCase{"find_file_not_found", Action::Remove, Op::Find,
                                        reason(dos::kFileNotFound), "File not found"},
                             ReasonCase{"find_path_not_found", Action::Remove, Op::Find,
                                        reason(dos::kPathNotFound), "File not found"},
                             // A directory on the way that could not be entered.
                             ReasonCase{"find_no_free_handle", Action::Remove, Op::Find,
                                        reason(dos::kNoFreeHandle), "Too many files"},
                             ReasonCase{"find_denied", Action::Remove, Op::Find,
                                        denied(dos::kAccessDenied), "Path/File access error"},
                             ReasonCase{"delete_no_free_handle", Action::Remove, Op::Delete,
                                        reason(dos::kNoFreeHandle), "Too many files"},
                             ReasonCase{"delete_denied", Action::Remove, Op::Delete,
                                        denied(dos::kAccessDenied), "Path/File access error"},
                             ReasonCase{"delete_not_found", Action::Remove, Op::Delete,
                                        reason(dos::kFileNotFound), "File not found"},
                             ReasonCase{"delete_other", Action::Remove, Op::Delete,
                                        reason(dos::kInvalidFunction), "File not found"}),
                         [](const auto& info) { return std::string(info.param.label); });

// A refused access is tried again with the next weaker one in ByteAccess and RandomAccess mode;
// an Output slot asks only for write-only access.
struct WeakeningCase {
  // One open with some kinds of access refused. The row holds the whole list of attempts and not
  // just the outcome, so that a needless or missing attempt fails the test too.
  const char* label;
  OpenMode mode;
  std::set<Access> refused;
  // Given for every refused access. When all are refused, its extended code decides the message,
  // as in the two all_refused rows.
  DosStatus refusal;
  std::vector<Access> attempts;
  const char* message;  // empty: opened with the last access attempted
};

class FileSlotsWeakening : public FileSlotsTable<WeakeningCase> {};

TEST_P(FileSlotsWeakening, TriesReadWriteThenWriteOnlyThenReadOnly) {
  const WeakeningCase& c = GetParam();
  // The host's fields are set before the open, which is the single operation of this test.
  host.refusedAccess = c.refused;
  host.refusal = c.refusal;
  if (*c.message) {
    EXPECT_EQ(failureOf([&] { slots.open(1, "DATA.BIN", c.mode); }), c.message);
  } else {
    succeeds([&] { slots.open(1, "DATA.BIN", c.mode); });
    ASSERT_TRUE(slots.isOpen(1));
    // The last attempt is the one that was granted, since the attempts end with the first success.
    EXPECT_EQ(slots.grantedAccess(1), c.attempts.back());
  }
  // Compared after failures as well: the failed open must have tried exactly the listed kinds of
  // access and must not have started over.
  EXPECT_EQ(host.openAttempts, c.attempts);
}

// Short forms that keep the table below readable.
constexpr Access RW = Access::ReadWrite, WO = Access::WriteOnly, RO = Access::ReadOnly;

// With RW and WO refused, a ByteAccess slot asks three times and ends up with RO. In
// output_write_only RW and RO are refused as well, yet the open succeeds at the first attempt,
// because an Output slot does not ask for them.
INSTANTIATE_TEST_SUITE_P(
    FileSlots, FileSlotsWeakening,
    ::testing::Values(
        WeakeningCase{"nothing_refused", OpenMode::ByteAccess, {}, denied(5), {RW}, ""},
        WeakeningCase{"read_write_refused", OpenMode::ByteAccess, {RW}, denied(5), {RW, WO}, ""},
        WeakeningCase{
            "only_read_only_left", OpenMode::ByteAccess, {RW, WO}, denied(5), {RW, WO, RO}, ""},
        WeakeningCase{"random_only_read_only_left",
                      OpenMode::RandomAccess,
                      {RW, WO},
                      denied(5),
                      {RW, WO, RO},
                      ""},
        WeakeningCase{"all_refused",
                      OpenMode::ByteAccess,
                      {RW, WO, RO},
                      denied(5),
                      {RW, WO, RO},
                      "Path/File access error"},
        WeakeningCase{"all_refused_sharing",
                      OpenMode::RandomAccess,
                      {RW, WO, RO},
                      denied(dos::kSharingViolation),
                      {RW, WO, RO},
                      "Permission denied"},
        WeakeningCase{"output_write_only", OpenMode::Output, {RW, RO}, denied(5), {WO}, ""},
        WeakeningCase{
            "output_refused", OpenMode::Output, {WO}, denied(5), {WO}, "Path/File access error"},
        WeakeningCase{"output_refused_lock",
                      OpenMode::Output,
                      {WO},
                      denied(dos::kLockViolation),
                      {WO},
                      "Permission denied"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(FileSlotsTest, ReadOnlyFileOpensReadOnlyForByteAccessButNotForOutput) {
  // The last argument marks the file as read-only.
  host.addFile("C:\\WORK\\RO.BIN", "ro", true);
  succeeds([&] {
    slots.open(1, "RO.BIN", OpenMode::ByteAccess);
    EXPECT_EQ(slots.grantedAccess(1), Access::ReadOnly);
    EXPECT_EQ(readBack(1, 1, 2), "ro");
    // Closed so that the later failures come from the file being read-only and not from slot 1
    // still holding it.
    slots.close(1);
  });
  // Output has no weaker access to fall back on, so the refusal of write-only access is final.
  EXPECT_EQ(failureOf([&] { slots.open(2, "RO.BIN", OpenMode::Output); }),
            "Path/File access error");
  EXPECT_EQ(failureOf([&] { slots.remove("RO.BIN"); }), "Path/File access error");
  // Neither the refused Output nor the refused removal may have touched the content.
  EXPECT_EQ(host.fileData("C:\\WORK\\RO.BIN"), "ro");
}

// --- Disk full ---

struct Write {
  int32_t position;  // 0: append
  // Bytes are counted against the free space even where they replace existing ones, as the row
  // inside_the_file shows.
  std::string bytes;
};

struct DiskFullCase {
  const char* label;
  std::vector<Write> writes;  // the last one runs out of room
  // The number of bytes the disk still accepts, counted over all writes of the row together.
  int64_t diskFree;
  std::string content;  // of DATA.BIN afterwards
};

class FileSlotsDiskFull : public FileSlotsTable<DiskFullCase> {};

TEST_P(FileSlotsDiskFull, KeepsTheAcceptedBytesAndReleasesTheSlot) {
  const DiskFullCase& c = GetParam();
  // Set before the slots are opened; opening existing files uses up none of it.
  host.diskFree = c.diskFree;
  std::string message = failureOf([&] {
    slots.open(1, "DATA.BIN", OpenMode::ByteAccess);
    slots.open(2, "OTHER.BIN", OpenMode::ByteAccess);
    for (const Write& w : c.writes) {
      // 0 is not a valid position for writeAt, which leaves it free to mark an append in the
      // table.
      if (w.position == 0) {
        slots.append(1, w.bytes);
      } else {
        slots.writeAt(1, w.position, w.bytes);
      }
    }
  });
  EXPECT_EQ(message, "Disk full");
  // Bytes accepted before the disk was full stay in the file; the failing write is not undone.
  EXPECT_EQ(host.fileData(kData), c.content);
}

// In append_after_writes "xy" and "abc" use five of the six bytes, so one byte of "def" is
// accepted: "xyabc", then 'd', then the old "6789". In inside_the_file two bytes replace positions
// 3 and 4 and the rest of the file stays as it was.
INSTANTIATE_TEST_SUITE_P(
    FileSlots, FileSlotsDiskFull,
    ::testing::Values(
        DiskFullCase{"nothing_accepted", {{11, "abcdef"}}, 0, "0123456789"},
        DiskFullCase{"part_accepted", {{11, "abcdef"}}, 3, "0123456789abc"},
        DiskFullCase{"one_byte_short", {{11, "abcdef"}}, 5, "0123456789abcde"},
        DiskFullCase{"inside_the_file", {{3, "abcdef"}}, 2, "01ab456789"},
        DiskFullCase{"append_after_writes", {{1, "xy"}, {0, "abc"}, {0, "def"}}, 6, "xyabcd6789"}),
    [](const auto& info) { return std::string(info.param.label); });

// --- The failure report ---

TEST_F(FileSlotsTest, ReportNamesThePlaceOfTheFailingRequest) {
  // Taken once and handed to open explicitly, so the expected address can be worked out from the
  // same place that the failing request reports.
  const Where here = Where::current();
  EXPECT_EQ(failureOf([&] { slots.open(1, "NODIR\\X.BIN", OpenMode::ByteAccess, {}, here); }),
            "Path not found");
  // The whole output is compared. Both the line break before the message and the two spaces after
  // the module name belong to the format.
  EXPECT_EQ(host.output, "\r\nPath not found in module VELDRIX  at address " +
                             hexAddress(reportAddress(here)) + "\r\n");
}

TEST_F(FileSlotsTest, ReportAddressIsTheCallersAndStable) {
  // One line: the address the report shows belongs to the place that called remove.
  const Where here = (failureOf([&] { slots.remove("NONE.BIN"); }), Where::current());
  const std::string first = host.output;
  // The report ends with nine characters of address and a two-byte line break, so the address
  // starts 11 from the end.
  EXPECT_EQ(first.substr(first.size() - 11, 9), hexAddress(reportAddress(here)));

  // Uses a host and slots of its own, so its output holds one report and nothing from the fixture.
  // The process's end arrives as a ProcessExit exception, which is caught to let the output be
  // read.
  const auto reportElsewhere = [] {
    FaultyHost other;
    FileSlots otherSlots(other);
    try {
      otherSlots.remove("NONE.BIN");
    } catch (const ProcessExit&) {
    }
    return other.output;
  };
  const std::string elsewhere = reportElsewhere();
  EXPECT_EQ(reportElsewhere(), elsewhere);  // the same place, the same address
  EXPECT_NE(elsewhere, first);              // another place, another address
  // Without the last 11 characters, the address and the line break, both reports have to be the
  // same text.
  EXPECT_EQ(elsewhere.substr(0, elsewhere.size() - 11), first.substr(0, first.size() - 11));
}

TEST_F(FileSlotsTest, FailCodesWithAndWithoutText) {
  EXPECT_EQ(failureOf([&] { slots.fail(kDivisionByZero); }), "Division by zero");
  EXPECT_EQ(failureOf([&] { slots.fail(kIllegalFunctionCall); }), "Illegal function call");
  // A code without a text still makes a proper report; it does not fail in some other way.
  EXPECT_EQ(failureOf([&] { slots.fail(1); }), "Unprintable error");
  EXPECT_EQ(failureOf([&] { slots.fail(255); }), "Unprintable error");
}

// A slot in every mode is left open on purpose, the last one under the highest number, so a report
// that closed just the low numbers or a single mode would be noticed.
TEST_F(FileSlotsTest, FailClosesEverySlotAsCloseAllDoes) {
  EXPECT_EQ(failureOf([&] {
              slots.open(1, "DATA.BIN", OpenMode::Output);
              slots.open(2, "OTHER.BIN", OpenMode::ByteAccess);
              slots.open(255, "NEW.BIN", OpenMode::RandomAccess);
              slots.fail(kDivisionByZero);
            }),
            "Division by zero");
  EXPECT_EQ(host.fileData(kData), "");  // an Output slot is cut when it closes
  EXPECT_EQ(host.fileData(kOther), "abc");
  // A file created by an open outlives the failure: closing its slot does not take the name away.
  EXPECT_TRUE(host.hasFile("C:\\WORK\\NEW.BIN"));
}

// Where standard input and output lead, and whether the report then waits for a key.
struct PromptCase {
  const char* label;
  bool stdinConsole;
  bool stdoutConsole;
  bool prompts;
};

class FileSlotsPrompt : public FileSlotsTable<PromptCase> {};

TEST_P(FileSlotsPrompt, AwaitsAKeyOnlyWhenBothSidesAreTheConsole) {
  const PromptCase& c = GetParam();
  host.stdinConsole = c.stdinConsole;
  host.stdoutConsole = c.stdoutConsole;
  // One key is ready in advance, so the prompt does not have to wait, and whether it was read can
  // be told from the keys left over.
  host.type("k");
  // Room for one byte, so the append of two bytes below runs out and starts the report.
  host.diskFree = 1;
  EXPECT_EQ(failureOf([&] {
              slots.open(1, "DATA.BIN", OpenMode::ByteAccess);
              slots.append(1, std::string_view("xy"));
            }),
            "Disk full");
  const std::string prompt = "\r\nHit any key to return to system\r\n";
  // The report itself begins with a line break. The search starts behind it at index 2 and so
  // finds the break that ends the report line; adding 2 steps over that one.
  size_t reportEnd = host.output.find("\r\n", 2) + 2;
  EXPECT_EQ(host.output.substr(reportEnd), c.prompts ? prompt : "");
  EXPECT_EQ(host.keys.size(), c.prompts ? 0u : 1u);  // the key press is read
}

// All four combinations. Waiting with redirected input or output would stall a run that nobody is
// watching, so a single redirected side is enough to leave the prompt out.
INSTANTIATE_TEST_SUITE_P(FileSlots, FileSlotsPrompt,
                         ::testing::Values(PromptCase{"both_console", true, true, true},
                                           PromptCase{"stdin_redirected", false, true, false},
                                           PromptCase{"stdout_redirected", true, false, false},
                                           PromptCase{"both_redirected", false, false, false}),
                         [](const auto& info) { return std::string(info.param.label); });

// --- Positions ---

struct BadPositionCase {
  const char* label;
  // True for writeAt, false for readAt. append has no place here, as it takes no position.
  bool write;
  int32_t position;
  size_t size;
  // States 1 and 2 would each give a message of their own, "Bad file name or number" and "Bad file
  // mode", if the position were not tested before them.
  int slotState;  // 0 open for ByteAccess, 1 not open, 2 open for Output
};

class FileSlotsBadPosition : public FileSlotsTable<BadPositionCase> {};

TEST_P(FileSlotsBadPosition, IsTestedFirst) {
  const BadPositionCase& c = GetParam();
  // The opens are kept outside failureOf, so the failure it records can come from the transfer
  // alone. In state 1 neither line applies and slot 3 stays closed.
  if (c.slotState == 0) succeeds([&] { slots.open(3, "DATA.BIN", OpenMode::ByteAccess); });
  if (c.slotState == 2) succeeds([&] { slots.open(3, "DATA.BIN", OpenMode::Output); });
  std::string buffer(c.size, 'z');
  EXPECT_EQ(failureOf([&] {
              if (c.write) {
                slots.writeAt(3, c.position, std::string_view(buffer));
              } else {
                slots.readAt(3, c.position, buffer);
              }
            }),
            "Bad record number");
}

// The rows with size 0 matter as much as the others: a transfer of no bytes does nothing at a
// valid position, but an invalid position is still refused.
INSTANTIATE_TEST_SUITE_P(FileSlots, FileSlotsBadPosition,
                         ::testing::Values(BadPositionCase{"read_zero", false, 0, 4, 0},
                                           BadPositionCase{"read_zero_empty", false, 0, 0, 0},
                                           BadPositionCase{"read_negative", false, -1, 4, 0},
                                           BadPositionCase{"read_lowest", false, INT32_MIN, 0, 0},
                                           BadPositionCase{"read_zero_closed_slot", false, 0, 4, 1},
                                           BadPositionCase{"read_zero_output_slot", false, 0, 0, 2},
                                           BadPositionCase{"write_zero", true, 0, 4, 0},
                                           BadPositionCase{"write_zero_empty", true, 0, 0, 0},
                                           BadPositionCase{"write_negative_empty", true, -7, 0, 0},
                                           BadPositionCase{"write_zero_closed_slot", true, 0, 0, 1},
                                           BadPositionCase{"write_negative_output_slot", true, -1,
                                                           4, 2}),
                         [](const auto& info) { return std::string(info.param.label); });

// What a read gives and where it leaves the slot. DATA.BIN holds ten bytes here, so valid data
// ends at position 10.
struct ReadCase {
  const char* label;
  int32_t position;
  size_t size;
  std::string bytes;
  // The start plus the bytes that exist in the file, not plus the size of the buffer: a read of 4
  // at position 9 finds 2 bytes and ends at 11.
  int32_t positionAfter;
};

class FileSlotsReadPastEnd : public FileSlotsTable<ReadCase> {};

TEST_P(FileSlotsReadPastEnd, FillsWithZeroBytes) {
  const ReadCase& c = GetParam();
  succeeds([&] {
    slots.open(1, "DATA.BIN", OpenMode::ByteAccess);
    EXPECT_EQ(readBack(1, c.position, c.size), c.bytes);
    // Tested before length is called, so the value is the one the read itself left behind.
    EXPECT_EQ(slots.currentPosition(1), c.positionAfter);
    // Reading past the end must not make the file longer.
    EXPECT_EQ(slots.length(1), 10);
  });
}

// far_past_the_end finds no byte at all, so the slot stays at 100, the position asked for, and is
// not drawn back to the end at 11.
INSTANTIATE_TEST_SUITE_P(
    FileSlots, FileSlotsReadPastEnd,
    ::testing::Values(ReadCase{"inside", 3, 4, "2345", 7}, ReadCase{"to_the_end", 7, 4, "6789", 11},
                      ReadCase{"over_the_end", 9, 4, std::string("89\0\0", 4), 11},
                      ReadCase{"header_of_a_short_file", 1, 54,
                               "0123456789" + std::string(44, '\0'), 11},
                      ReadCase{"just_past_the_end", 11, 3, std::string(3, '\0'), 11},
                      ReadCase{"far_past_the_end", 100, 54, std::string(54, '\0'), 100}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(FileSlotsTest, EmptyTransferChangesNothing) {
  succeeds([&] {
    slots.open(1, "DATA.BIN", OpenMode::ByteAccess);
    // Moves the slot to 3 + 2 = 5, a place that none of the empty transfers below names, so a
    // change of position would show.
    readBack(1, 3, 2);
    // The host's counters, taken after the preparation, so the comparisons below cover just the
    // empty transfers.
    const int seeks = host.seeks, reads = host.reads, writes = host.writes;
    std::string empty;
    // Position 9 is valid but is not moved to, because there is nothing to transfer.
    slots.readAt(1, 9, empty);
    // An empty write must not reach the host: under DOS a write of zero bytes cuts the file at the
    // current position, which would lose data here.
    slots.writeAt(1, 2, std::string_view());
    slots.append(1, std::string_view());
    EXPECT_EQ(host.seeks, seeks);
    EXPECT_EQ(host.reads, reads);
    EXPECT_EQ(host.writes, writes);
    EXPECT_EQ(slots.currentPosition(1), 5);
    EXPECT_EQ(host.fileData(kData), "0123456789");
    // The file still stands where the last real transfer ended.
    EXPECT_EQ(readBack(1, 5, 1), "4");
    // The read at 5 needed no seek, which proves that the host's file really stands where
    // currentPosition says.
    EXPECT_EQ(host.seeks, seeks);
  });
}

// Follows the position through writes, appends and a short read. An append goes to the current
// position, which is the end of the file just when the last transfer stopped there.
TEST_F(FileSlotsTest, AppendGoesWhereTheLastTransferEnded) {
  succeeds([&] {
    slots.open(1, "DATA.BIN", OpenMode::ByteAccess);
    EXPECT_EQ(slots.currentPosition(1), 1);
    slots.writeAt(1, 5, std::string_view("abc"));
    // 5 plus the three bytes written.
    EXPECT_EQ(slots.currentPosition(1), 8);
    slots.append(1, std::string_view("XY"));
    // The append replaced positions 8 and 9 and left the tenth byte alone.
    EXPECT_EQ(host.fileData(kData), "0123abcXY9");
    readBack(1, 1, 54);  // delivers 10 bytes; the position follows the bytes that exist
    // The read above asked for 54 bytes but found ten, so the slot stands at 11 and this byte is
    // added behind the last one.
    slots.append(1, std::string_view("!"));
    EXPECT_EQ(host.fileData(kData), "0123abcXY9!");
    EXPECT_EQ(slots.currentPosition(1), 12);
  });
}

TEST_F(FileSlotsTest, WriteAtLengthPlusOneExtends) {
  succeeds([&] {
    slots.open(1, "DATA.BIN", OpenMode::ByteAccess);
    // The length is 10, so the write starts at 11, the first position behind the data. No gap
    // arises and the file grows by exactly the two bytes.
    slots.writeAt(1, slots.length(1) + 1, std::string_view("ab"));
    EXPECT_EQ(slots.length(1), 12);
    EXPECT_EQ(host.fileData(kData), "0123456789ab");
  });
}

// Each transfer repositions only when the file does not stand where it is to start.
TEST_F(FileSlotsTest, ConsecutiveTransfersDoNotReposition) {
  struct Transfer {
    char kind;  // 'r' readAt, 'w' writeAt, 'a' append, 'l' length
    int32_t position;
    // Compared with the host's counter for this transfer alone, so a needless seek in one row
    // cannot be balanced by a missing one in another.
    int seeks;  // repositionings this transfer needs
  };
  // The first row moves to 3 and ends at 5, where the second starts, so that one needs no seek.
  // The length takes two, to the end and back, and the read at 11 after it shows that the position
  // was restored. The first read at 13 seeks and finds nothing; the slot stays at 13, so the
  // second needs no seek.
  const Transfer transfers[] = {
      {'r', 3, 1},  {'r', 5, 0},  {'w', 7, 0},  {'a', 0, 0}, {'r', 11, 0}, {'l', 0, 2},
      {'r', 11, 0}, {'r', 13, 1}, {'r', 13, 0}, {'r', 2, 1}, {'w', 4, 0},  {'a', 0, 0},
  };
  succeeds([&] {
    slots.open(1, "DATA.BIN", OpenMode::ByteAccess);
    for (const Transfer& t : transfers) {
      const int before = host.seeks;
      switch (t.kind) {
        case 'r': readBack(1, t.position, 2); break;
        case 'w': slots.writeAt(1, t.position, std::string_view("WW")); break;
        case 'a': slots.append(1, std::string_view("AA")); break;
        case 'l': slots.length(1); break;
      }
      EXPECT_EQ(host.seeks - before, t.seeks) << t.kind << " at " << t.position;
    }
  });
  // The write at 7 and the first append fill positions 7 to 10 with WWAA. The write at 4 and the
  // second append then fill 4 to 7 with WWAA, replacing the W at 7.
  EXPECT_EQ(host.fileData(kData), "012WWAAWAA");
}

TEST_F(FileSlotsTest, CurrentPositionStaysInTheSignedRange) {
  // A real file of this size is out of the question; with this switch each read and write near the
  // limit succeeds in full, so just the position can fail.
  host.endlessFiles = true;
  std::string three(3, '\0');
  succeeds([&] {
    slots.open(1, "DATA.BIN", OpenMode::ByteAccess);
    // The start plus three bytes is exactly INT32_MAX, the highest position a slot can stand at.
    slots.readAt(1, INT32_MAX - 3, three);
    EXPECT_EQ(slots.currentPosition(1), INT32_MAX);
  });
  // The start itself is valid, but the position after three bytes would be INT32_MAX + 2, which a
  // signed 32-bit number cannot hold.
  EXPECT_EQ(failureOf([&] { slots.readAt(1, INT32_MAX - 1, three); }), "Bad record number");
  EXPECT_EQ(failureOf([&] {
              // Opened again because the failure before has closed every slot.
              slots.open(1, "DATA.BIN", OpenMode::ByteAccess);
              // Even one byte at the highest position is too many, since the slot would have to
              // stand one past it afterwards.
              slots.writeAt(1, INT32_MAX, std::string_view("x"));
            }),
            "Bad record number");
}

// --- Opening, closing, removing ---

TEST_F(FileSlotsTest, MissingFileIsCreatedEmptyInUpperCase) {
  succeeds([&] {
    slots.open(1, "new.bin", OpenMode::ByteAccess);
    slots.open(2, "sub.bin", OpenMode::RandomAccess);
    EXPECT_EQ(slots.length(1), 0);
    EXPECT_EQ(slots.length(2), 0);
    // A slot starts at position 1, even in a file that has no byte there yet.
    EXPECT_EQ(slots.currentPosition(1), 1);
    EXPECT_EQ(slots.grantedAccess(1), Access::ReadWrite);
  });
  // The memory host's files are looked up under the full name, so this shows both the upper case
  // and the current directory put in front.
  EXPECT_TRUE(host.hasFile("C:\\WORK\\NEW.BIN"));
  EXPECT_TRUE(host.hasFile("C:\\WORK\\SUB.BIN"));
}

TEST_F(FileSlotsTest, OutputKeepsTheContentUntilClosedThenEmptiesIt) {
  succeeds([&] {
    slots.open(6, "DATA.BIN", OpenMode::Output);
    EXPECT_EQ(slots.grantedAccess(6), Access::WriteOnly);
    EXPECT_EQ(host.fileData(kData), "0123456789");
    // Output refuses transfers but not the length, and until the close this is still the old
    // length.
    EXPECT_EQ(slots.length(6), 10);
    slots.close(6);
    EXPECT_EQ(host.fileData(kData), "");
    slots.open(6, "FRESH.BIN", OpenMode::Output);
    // The file is there as soon as the open returns; creating it does not wait for the close, as
    // the cut does.
    EXPECT_TRUE(host.hasFile("C:\\WORK\\FRESH.BIN"));
    slots.closeAll();
  });
  EXPECT_EQ(host.fileData("C:\\WORK\\FRESH.BIN"), "");
  expectAllClosed();
}

TEST_F(FileSlotsTest, ClosingWhatIsNotOpenDoesNothing) {
  succeeds([&] {
    slots.closeAll();
    slots.close(1);
    slots.close(255);
    slots.open(1, "DATA.BIN", OpenMode::ByteAccess);
    slots.close(1);
    // The second close of the same slot has nothing to do. It must not pass the old handle to the
    // host again, as the host may have given it to another file by then.
    slots.close(1);
    slots.open(1, "OTHER.BIN", OpenMode::ByteAccess);  // a closed number opens again
    EXPECT_EQ(readBack(1, 1, 3), "abc");
    slots.closeAll();
    slots.closeAll();
  });
  // No report was written, so none of the needless closes counted as a failure.
  EXPECT_EQ(host.output, "");
  expectAllClosed();
}

TEST_F(FileSlotsTest, SlotNumberMustBeClosedBeforeReuse) {
  succeeds([&] { slots.open(4, "DATA.BIN", OpenMode::ByteAccess); });
  // The files differ, so it is the slot number that is in use. The message is the same one that a
  // file open in another slot gives.
  EXPECT_EQ(failureOf([&] { slots.open(4, "OTHER.BIN", OpenMode::ByteAccess); }),
            "File already open");
}

// Two opens of one file in different slots. The order matters to the test, as the conflict has to
// be found whether the Output slot comes first or second.
struct AlreadyOpenCase {
  const char* label;
  OpenMode first;
  OpenMode second;
  bool refused;
};

class FileSlotsAlreadyOpen : public FileSlotsTable<AlreadyOpenCase> {};

TEST_P(FileSlotsAlreadyOpen, OutputSharesWithNothing) {
  const AlreadyOpenCase& c = GetParam();
  // The spellings differ on purpose, one relative and one absolute, in different cases. Comparing
  // the names as given would miss that they are one file.
  auto both = [&] {
    slots.open(1, "data.bin", c.first);
    slots.open(2, "C:\\WORK\\Data.Bin", c.second);
  };
  if (c.refused) {
    EXPECT_EQ(failureOf(both), "File already open");
  } else {
    succeeds(both);
    // Two slots without Output can share a file, and the second open leaves the first in place.
    EXPECT_TRUE(slots.isOpen(1) && slots.isOpen(2));
  }
}

// Refused exactly when at least one of the two modes is Output. Such a slot cuts the file when it
// closes, which would pull the data from under the other slot.
INSTANTIATE_TEST_SUITE_P(
    FileSlots, FileSlotsAlreadyOpen,
    ::testing::Values(
        AlreadyOpenCase{"output_output", OpenMode::Output, OpenMode::Output, true},
        AlreadyOpenCase{"output_byte", OpenMode::Output, OpenMode::ByteAccess, true},
        AlreadyOpenCase{"output_random", OpenMode::Output, OpenMode::RandomAccess, true},
        AlreadyOpenCase{"byte_output", OpenMode::ByteAccess, OpenMode::Output, true},
        AlreadyOpenCase{"random_output", OpenMode::RandomAccess, OpenMode::Output, true},
        AlreadyOpenCase{"byte_byte", OpenMode::ByteAccess, OpenMode::ByteAccess, false},
        AlreadyOpenCase{"byte_random", OpenMode::ByteAccess, OpenMode::RandomAccess, false},
        AlreadyOpenCase{"random_random", OpenMode::RandomAccess, OpenMode::RandomAccess, false}),
    [](const auto& info) { return std::string(info.param.label); });

// The row is the mode itself, so no separate struct or label is needed.
class FileSlotsRemoveOpen : public FileSlotsTable<OpenMode> {};

TEST_P(FileSlotsRemoveOpen, RefusesAFileOpenInAnyMode) {
  EXPECT_EQ(failureOf([&] {
              slots.open(9, "DATA.BIN", GetParam());
              // Spelled as a full path in lower case while the slot was opened by its short name,
              // so the check has to compare resolved names.
              slots.remove("c:\\work\\data.bin");
            }),
            "File already open");
  // The removal must be refused before the host deletes the file, not afterwards.
  EXPECT_TRUE(host.hasFile(kData));
}

INSTANTIATE_TEST_SUITE_P(FileSlots, FileSlotsRemoveOpen,
                         ::testing::Values(OpenMode::Output, OpenMode::ByteAccess,
                                           OpenMode::RandomAccess));

TEST_F(FileSlotsTest, RemoveDeletesTheFileByAnySpelling) {
  succeeds([&] {
    // An open slot stops the removal of its own file and of no other.
    slots.open(1, "OTHER.BIN", OpenMode::ByteAccess);
    slots.remove("data.BIN");
  });
  EXPECT_FALSE(host.hasFile(kData));
  // The second removal fails, so a missing file is an error here, although open would simply
  // create it.
  EXPECT_EQ(failureOf([&] { slots.remove("DATA.BIN"); }), "File not found");
}

// --- Slot numbers and modes ---

class FileSlotsNumbers : public FileSlotsTable<int> {};

// The name given is a good one, so it is the number that is refused, with a message that covers
// both.
TEST_P(FileSlotsNumbers, OutsideOneTo255AreRefused) {
  EXPECT_EQ(failureOf([&] { slots.open(GetParam(), "DATA.BIN", OpenMode::ByteAccess); }),
            "Bad file name or number");
}

// 0 and 256 lie directly beside the valid range. INT_MIN is there for arithmetic on the number:
// taking one away from it before testing the range would overflow.
INSTANTIATE_TEST_SUITE_P(FileSlots, FileSlotsNumbers, ::testing::Values(0, -1, 256, 1000, INT_MIN));

TEST_F(FileSlotsTest, FirstAndLastSlotNumbersOpen) {
  succeeds([&] {
    slots.open(1, "DATA.BIN", OpenMode::ByteAccess);
    // Both ends of the range are open at the same time, so neither number shares its place with
    // the other.
    slots.open(255, "OTHER.BIN", OpenMode::ByteAccess);
  });
  EXPECT_TRUE(slots.isOpen(1) && slots.isOpen(255));
}

TEST_F(FileSlotsTest, EmptyNameIsABadNameOrNumber) {
  EXPECT_EQ(failureOf([&] { slots.open(1, "", OpenMode::ByteAccess); }), "Bad file name or number");
  EXPECT_EQ(failureOf([&] { slots.open(1, "", OpenMode::Output); }), "Bad file name or number");
  EXPECT_EQ(failureOf([&] { slots.remove(""); }), "Bad file name or number");
}

// The row holds a letter for the operation, read in the switch below, and a slot number.
class FileSlotsNotOpen : public FileSlotsTable<std::tuple<char, int>> {};

TEST_P(FileSlotsNotOpen, TransfersAndLengthNeedAnOpenSlot) {
  const char operation = std::get<0>(GetParam());
  const int slot = std::get<1>(GetParam());
  std::string buffer(2, '\0');
  EXPECT_EQ(failureOf([&] {
              slots.open(1, "DATA.BIN", OpenMode::ByteAccess);
              // Opened and closed again, so slot 1 is one that was in use. Its earlier state must
              // not let a transfer through.
              slots.close(1);
              switch (operation) {
                case 'r': slots.readAt(slot, 1, buffer); break;
                case 'w': slots.writeAt(slot, 1, std::string_view(buffer)); break;
                case 'a': slots.append(slot, std::string_view(buffer)); break;
                case 'l': slots.length(slot); break;
              }
            }),
            "Bad file name or number");
}

// 1 is closed again, 7 was not opened, 0 and 256 are out of range, and all four give the same
// message. The transfers use position 1, which is valid, so the position rule does not answer
// first.
INSTANTIATE_TEST_SUITE_P(FileSlots, FileSlotsNotOpen,
                         ::testing::Combine(::testing::Values('r', 'w', 'a', 'l'),
                                            ::testing::Values(1, 7, 0, 256)),
                         [](const auto& info) {
                           return std::string(1, std::get<0>(info.param)) + "_slot_" +
                                  std::to_string(std::get<1>(info.param));
                         });

// The row holds the operation's letter and the number of bytes to transfer.
class FileSlotsOutputMode : public FileSlotsTable<std::tuple<char, size_t>> {};

TEST_P(FileSlotsOutputMode, RefusesTransfers) {
  const char operation = std::get<0>(GetParam());
  const size_t size = std::get<1>(GetParam());
  std::string buffer(size, 'q');
  EXPECT_EQ(failureOf([&] {
              slots.open(2, "DATA.BIN", OpenMode::Output);
              // Position 1 is valid and the slot is open, so nothing but the mode is left to be
              // refused.
              switch (operation) {
                case 'r': slots.readAt(2, 1, buffer); break;
                case 'w': slots.writeAt(2, 1, std::string_view(buffer)); break;
                case 'a': slots.append(2, std::string_view(buffer)); break;
              }
            }),
            "Bad file mode");
  EXPECT_EQ(host.fileData(kData), "");  // closed by the report, and so cut
}

// Size 0 is included because the mode is tested even for an empty transfer, which a ByteAccess
// slot accepts without doing anything.
INSTANTIATE_TEST_SUITE_P(FileSlots, FileSlotsOutputMode,
                         ::testing::Combine(::testing::Values('r', 'w', 'a'),
                                            ::testing::Values(size_t{0}, size_t{3})),
                         [](const auto& info) {
                           return std::string(1, std::get<0>(info.param)) + "_" +
                                  std::to_string(std::get<1>(info.param)) + "_bytes";
                         });

// --- Names ---

struct NameCase {
  // One name and its outcome: either a message, or the full name under which the file must exist
  // afterwards.
  const char* label;
  // A string of bytes and not of characters, which matters for the double-byte names: the limits
  // on base and extension count bytes.
  Bytes name;
  const char* openMessage;  // empty: opens, and the file is `fullName`
  Bytes fullName;
};

class FileSlotsNames : public FileSlotsTable<NameCase> {
 protected:
  void SetUp() override {
    // The directories have to exist before a name is resolved, since an open creates a missing
    // file but not a missing directory.
    host.addDirectory("C:\\WORK\\SUB");
    host.addDirectory("C:\\WORK\\LONG DIRECTORY NAME");
    host.addDirectory("C:\\WORK\\A*B");
  }
};

TEST_P(FileSlotsNames, ResolveOrFail) {
  const NameCase& c = GetParam();
  if (*c.openMessage) {
    EXPECT_EQ(failureOf([&] { slots.open(1, c.name, OpenMode::ByteAccess); }), c.openMessage);
    // The same name is tried in a second mode to show that the rules for names do not depend on
    // how the file is opened.
    EXPECT_EQ(failureOf([&] { slots.open(1, c.name, OpenMode::Output); }), c.openMessage);
    // The two files are DATA.BIN and OTHER.BIN. A refused name must be rejected before the host
    // creates anything.
    EXPECT_EQ(host.files.size(), 2u);  // nothing was created
  } else {
    succeeds([&] { slots.open(1, c.name, OpenMode::ByteAccess); });
    EXPECT_TRUE(host.hasFile(c.fullName));
  }
}

// Exactly fills the eight bytes of a base. One more character makes ten bytes, which is refused
// below although it is just five characters.
const Bytes kEightDoubleByte = "\x82\xA0\x82\xA2\x82\xA4\x82\xA6";  // four characters, 8 bytes

// A relative name starts in C:\WORK, even behind "c:", and ".." leads from there to the root. Base
// and extension have at most 8 and 3 bytes, and wildcards are refused there but allowed in
// directories. The kind of mistake picks the message: a malformed last component, a drive other
// than C and a missing directory each have their own.
INSTANTIATE_TEST_SUITE_P(
    FileSlots, FileSlotsNames,
    ::testing::Values(
        NameCase{"eight_three", "abcdefgh.bmp", "", "C:\\WORK\\ABCDEFGH.BMP"},
        NameCase{"no_extension", "abcdefgh", "", "C:\\WORK\\ABCDEFGH"},
        NameCase{"short_extension", "a.b", "", "C:\\WORK\\A.B"},
        NameCase{"drive_c", "c:x.bmp", "", "C:\\WORK\\X.BMP"},
        NameCase{"absolute", "C:\\work\\sub\\x.bmp", "", "C:\\WORK\\SUB\\X.BMP"},
        NameCase{"rooted_slashes", "/work/sub/x.bmp", "", "C:\\WORK\\SUB\\X.BMP"},
        NameCase{"parent", "..\\x.bmp", "", "C:\\X.BMP"},
        NameCase{"long_directory", "long directory name\\x.bmp", "",
                 "C:\\WORK\\LONG DIRECTORY NAME\\X.BMP"},
        NameCase{"wildcard_in_directory", "a*b\\x.bmp", "", "C:\\WORK\\A*B\\X.BMP"},
        NameCase{"double_byte_8_bytes", kEightDoubleByte + ".bmp", "",
                 "C:\\WORK\\" + kEightDoubleByte + ".BMP"},
        NameCase{"base_of_9", "abcdefghi.BMP", "Bad file name", ""},
        NameCase{"empty_base", ".BMP", "Bad file name", ""},
        NameCase{"extension_of_4", "abc.BMPX", "Bad file name", ""},
        NameCase{"two_dots", "a.b.c", "Bad file name", ""},
        NameCase{"double_byte_10_bytes", kEightDoubleByte + "\x82\xA8.bmp", "Bad file name", ""},
        NameCase{"star", "A*.BMP", "Bad file name", ""},
        NameCase{"question_mark", "A?.BMP", "Bad file name", ""},
        NameCase{"star_extension", "A.*", "Bad file name", ""},
        NameCase{"no_last_component", "sub\\", "Bad file name", ""},
        NameCase{"drive_d", "D:X.BMP", "Device unavailable", ""},
        NameCase{"drive_z_lower_case", "z:\\x.bmp", "Device unavailable", ""},
        NameCase{"missing_directory", "NODIR\\X.BMP", "Path not found", ""},
        NameCase{"missing_inner_directory", "sub\\nodir\\x.bmp", "Path not found", ""},
        NameCase{"missing_absolute_directory", "C:\\TMP\\X.BMP", "Path not found", ""}),
    [](const auto& info) { return std::string(info.param.label); });

// Removal has a table of its own because it does not give the same messages as open for every
// name.
struct RemoveNameCase {
  const char* label;
  Bytes name;
  const char* message;
};

class FileSlotsRemoveNames : public FileSlotsTable<RemoveNameCase> {};

TEST_P(FileSlotsRemoveNames, Fail) {
  EXPECT_EQ(failureOf([&] { slots.remove(GetParam().name); }), GetParam().message);
  // A failed removal leaves both files in place, whatever the reason.
  EXPECT_EQ(host.files.size(), 2u);
}

// A missing directory gives "File not found" here, where open reports "Path not found". A
// directory's own name counts as a missing file too. Malformed names and other drives are reported
// as open does.
INSTANTIATE_TEST_SUITE_P(
    FileSlots, FileSlotsRemoveNames,
    ::testing::Values(RemoveNameCase{"missing_file", "NONE.BIN", "File not found"},
                      RemoveNameCase{"missing_directory", "NODIR\\DATA.BIN", "File not found"},
                      RemoveNameCase{"a_directory", "C:\\WORK", "File not found"},
                      RemoveNameCase{"base_of_9", "abcdefghi.BMP", "Bad file name"},
                      RemoveNameCase{"empty_base", ".BMP", "Bad file name"},
                      RemoveNameCase{"drive_d", "d:DATA.BIN", "Device unavailable"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(FileSlotsTest, NamesDifferingInCaseAreOneFile) {
  succeeds([&] {
    slots.open(1, "abcdefgh.bmp", OpenMode::ByteAccess);
    slots.writeAt(1, 1, std::string_view("xyz"));
    // Closed so that the content read through slot 2 comes from the file and the next open meets
    // no other slot.
    slots.close(1);
    slots.open(2, "ABCDEFGH.BMP", OpenMode::ByteAccess);
    EXPECT_EQ(readBack(2, 1, 3), "xyz");
    // Slot 2 still holds the file, so an Output open by a third spelling must recognise it and be
    // refused.
    EXPECT_EQ(failureOf([&] { slots.open(3, "AbcdefgH.Bmp", OpenMode::Output); }),
              "File already open");
  });
  // The fixture's two files and one new one: three spellings have led to a single file.
  EXPECT_EQ(host.files.size(), 3u);
}

// --- Messages ---

TEST(FileSlotsMessages, EveryCodeHasItsText) {
  // Pairs each code with its exact text. The last five rows are codes without a text: below the
  // range, in gaps inside it, and one past the highest code, 76. They must give the general text
  // and not that of a neighbour.
  const std::pair<int, const char*> messages[] = {
      {5, "Illegal function call"},
      {7, "Out of memory"},
      {11, "Division by zero"},
      {14, "Out of string space"},
      {25, "Device fault"},
      {52, "Bad file name or number"},
      {53, "File not found"},
      {54, "Bad file mode"},
      {55, "File already open"},
      {57, "Device I/O error"},
      {61, "Disk full"},
      {62, "Input past end of file"},
      {63, "Bad record number"},
      {64, "Bad file name"},
      {67, "Too many files"},
      {68, "Device unavailable"},
      {70, "Permission denied"},
      {71, "Disk not ready"},
      {72, "Disk-media error"},
      {75, "Path/File access error"},
      {76, "Path not found"},
      {0, "Unprintable error"},
      {6, "Unprintable error"},
      {56, "Unprintable error"},
      {77, "Unprintable error"},
      {-1, "Unprintable error"},
  };
  // STREQ compares the characters; a plain EXPECT_EQ on two char pointers would compare addresses.
  // The code is printed with a failure, as the texts alone would not tell which row it was.
  for (const auto& [code, text] : messages) EXPECT_STREQ(failureMessage(code), text) << code;
}

}  // namespace
}  // namespace veldrix
