// The GetLastError table of the Win32 host: which MS-DOS reason, and which extended error, each
// Windows error becomes, in the service where it arises.
#include "host/win32_errors.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <ostream>

#include "tests/table_rows.h"

namespace veldrix {
namespace {

// One row of the table: the first three fields name the test and give the call's arguments, the
// last two the status expected back. Rows are filled by position, and `code` and `extended` are
// both int, so swapping them still compiles.
struct Win32ErrorCase {
  // Becomes the last part of the test's name through the lambda at the end of the table, so it
  // must be unique among the rows and hold only letters, digits and underscores, as GoogleTest
  // requires.
  const char* label;
  unsigned long error;
  // Changes the outcome only for the two disk-full errors, where Create is told apart from the
  // other services; in the other rows it is simply a service the error may arise in.
  FileService call;
  // The general reason: for a plain failure the MS-DOS number itself, for a critical condition the
  // one code they share.
  int code;
  // The precise reason. It repeats `code` for a plain failure such as 2, 2, and says more where
  // `code` is only "access denied" or "failed on critical".
  int extended;
};

// Holds no state: the mapping depends on its two arguments alone, so a row needs no file, drive or
// real failure to set up.
class Win32ErrorTable : public ::testing::TestWithParam<Win32ErrorCase> {};

// Runs once for each row, as a test of its own: the row "crc" is
// Win32/Win32ErrorTable.GivesTheDosReason/crc.
TEST_P(Win32ErrorTable, GivesTheDosReason) {
  const Win32ErrorCase& c = GetParam();
  DosStatus status = dosStatusFromWin32(c.error, c.call);
  // Both halves are checked without stopping at the first mismatch, so a wrong row shows its whole
  // status.
  EXPECT_EQ(status.code, c.code);
  EXPECT_EQ(status.extended, c.extended);
}

// Rows with this code differ only in their extended error, which alone tells one critical
// condition from another.
constexpr int kCritical = dos::kFailedOnCritical;
// Used where the extended error is narrower than the code; a plain denial is written 5, 5.
constexpr int kDenied = dos::kAccessDenied;

// Plain failures are written as literal numbers, so a changed dos constant fails here too.
// ERROR_IO_DEVICE in the last row has no case in the switch and so exercises its default.
INSTANTIATE_TEST_SUITE_P(
    Win32, Win32ErrorTable,
    ::testing::Values(
        // The MS-DOS numbers that Windows kept.
        Win32ErrorCase{"file_not_found", ERROR_FILE_NOT_FOUND, FileService::Open, 2, 2},
        Win32ErrorCase{"path_not_found", ERROR_PATH_NOT_FOUND, FileService::Create, 3, 3},
        Win32ErrorCase{"too_many_open_files", ERROR_TOO_MANY_OPEN_FILES, FileService::Open, 4, 4},
        Win32ErrorCase{"access_denied", ERROR_ACCESS_DENIED, FileService::Delete, 5, 5},
        Win32ErrorCase{"invalid_handle", ERROR_INVALID_HANDLE, FileService::Read, 6, 6},
        Win32ErrorCase{"invalid_drive", ERROR_INVALID_DRIVE, FileService::FullName, 15, 15},
        Win32ErrorCase{"no_more_files", ERROR_NO_MORE_FILES, FileService::Find, 18, 18},
        Win32ErrorCase{"sharing_violation", ERROR_SHARING_VIOLATION, FileService::Open, kDenied,
                       dos::kSharingViolation},
        Win32ErrorCase{"lock_violation", ERROR_LOCK_VIOLATION, FileService::Write, kDenied,
                       dos::kLockViolation},
        Win32ErrorCase{"cannot_make", ERROR_CANNOT_MAKE, FileService::Create, kDenied,
                       dos::kCannotMakeEntry},
        // Critical conditions, as the critical-error handler would have been asked about them.
        Win32ErrorCase{"write_protect", ERROR_WRITE_PROTECT, FileService::Write, kCritical,
                       dos::kWriteProtected},
        Win32ErrorCase{"bad_unit", ERROR_BAD_UNIT, FileService::Read, kCritical, dos::kUnknownUnit},
        Win32ErrorCase{"not_ready", ERROR_NOT_READY, FileService::Open, kCritical,
                       dos::kDriveNotReady},
        Win32ErrorCase{"no_media", ERROR_NO_MEDIA_IN_DRIVE, FileService::Open, kCritical,
                       dos::kDriveNotReady},
        Win32ErrorCase{"crc", ERROR_CRC, FileService::Read, kCritical, dos::kDataError},
        Win32ErrorCase{"seek", ERROR_SEEK, FileService::Seek, kCritical, dos::kSeekError},
        Win32ErrorCase{"not_dos_disk", ERROR_NOT_DOS_DISK, FileService::Open, kCritical,
                       dos::kUnknownMedia},
        Win32ErrorCase{"sector_not_found", ERROR_SECTOR_NOT_FOUND, FileService::Read, kCritical,
                       dos::kSectorNotFound},
        Win32ErrorCase{"write_fault", ERROR_WRITE_FAULT, FileService::Write, kCritical,
                       dos::kWriteFault},
        Win32ErrorCase{"read_fault", ERROR_READ_FAULT, FileService::Read, kCritical,
                       dos::kReadFault},
        Win32ErrorCase{"gen_failure", ERROR_GEN_FAILURE, FileService::Close, kCritical,
                       dos::kGeneralFailure},
        // A full disk: no room for an entry while creating, a write fault elsewhere (a write
        // itself turns it into a short write before the table is asked).
        Win32ErrorCase{"disk_full_create", ERROR_DISK_FULL, FileService::Create, kDenied,
                       dos::kCannotMakeEntry},
        Win32ErrorCase{"handle_disk_full_create", ERROR_HANDLE_DISK_FULL, FileService::Create,
                       kDenied, dos::kCannotMakeEntry},
        Win32ErrorCase{"disk_full_write", ERROR_DISK_FULL, FileService::Write, kCritical,
                       dos::kWriteFault},
        Win32ErrorCase{"handle_disk_full_close", ERROR_HANDLE_DISK_FULL, FileService::Close,
                       kCritical, dos::kWriteFault},
        // Reasons MS-DOS did not have.
        Win32ErrorCase{"invalid_name", ERROR_INVALID_NAME, FileService::Create, 3, 3},
        Win32ErrorCase{"name_too_long", ERROR_FILENAME_EXCED_RANGE, FileService::Open, 3, 3},
        Win32ErrorCase{"directory_invalid", ERROR_DIRECTORY, FileService::Open, 3, 3},
        Win32ErrorCase{"bad_netpath", ERROR_BAD_NETPATH, FileService::FullName, 3, 3},
        Win32ErrorCase{"file_read_only", ERROR_FILE_READ_ONLY, FileService::Open, 5, 5},
        Win32ErrorCase{"delete_pending", ERROR_DELETE_PENDING, FileService::Open, 5, 5},
        Win32ErrorCase{"link_loop", ERROR_CANT_RESOLVE_FILENAME, FileService::Open, 5, 5},
        Win32ErrorCase{"invalid_parameter", ERROR_INVALID_PARAMETER, FileService::Seek, 1, 1},
        Win32ErrorCase{"negative_seek", ERROR_NEGATIVE_SEEK, FileService::Seek, 1, 1},
        Win32ErrorCase{"unknown", ERROR_IO_DEVICE, FileService::Read, kCritical,
                       dos::kGeneralFailure}),
    [](const ::testing::TestParamInfo<Win32ErrorCase>& info) { return info.param.label; });

}  // namespace
}  // namespace veldrix
