// The errno table of the POSIX host: which MS-DOS reason, and which extended error, each errno
// becomes, in the call where it arises.
#include "host/posix_errors.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <ostream>

#include "fileslots/failure_codes.h"
#include "tests/table_rows.h"

namespace veldrix {
namespace {

// Checks the errno mapping by calling it directly with plain numbers, so no system call has to
// fail and errno itself is not touched. One parameterized test compares both halves of the
// returned status, code and extended, with a row of expected values. A second test takes the
// critical statuses one step further, from the extended reason to the message text. The tests
// share no state, so rows can be added or reordered freely.
struct ErrnoCase {
  const char* label;
  int error;
  // Changes the answer only for ENOENT and for ENOSPC, EDQUOT and EFBIG, which the mapping treats
  // differently while creating; ENOENT also differs for FullName. In the other rows it is just a
  // service where the error could arise.
  FileService call;
  int code;
  // Equal to code for a plain failure. It differs where the code is broader than the reason: EBUSY
  // gives kAccessDenied with kSharingViolation, and EIO gives kFailedOnCritical with
  // kGeneralFailure.
  int extended;
};

// Empty because the cases need no set-up; it only ties the row type to the tests that run over it.
class ErrnoMap : public ::testing::TestWithParam<ErrnoCase> {};

TEST_P(ErrnoMap, GivesTheDosReason) {
  const ErrnoCase& c = GetParam();
  DosStatus status = dosStatusFromErrno(c.error, c.call);
  // Both checks are EXPECT, so a wrong row shows its code and its extended error in one run.
  EXPECT_EQ(status.code, c.code);
  EXPECT_EQ(status.extended, c.extended);
}

// Every critical row has this same code, so only the extended error tells such rows apart.
constexpr int kCritical = dos::kFailedOnCritical;

// The lambda at the end turns each label into part of the test's name. GoogleTest requires these
// names to be unique within the suite, so an errno listed for several services carries a suffix,
// as in ENOSPC_create and ENOSPC_write. A label may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Errno, ErrnoMap,
    ::testing::Values(
        // A missing entry is the file itself, except while creating, where it is its directory.
        ErrnoCase{"ENOENT_open", ENOENT, FileService::Open, dos::kFileNotFound, dos::kFileNotFound},
        ErrnoCase{"ENOENT_delete", ENOENT, FileService::Delete, dos::kFileNotFound,
                  dos::kFileNotFound},
        ErrnoCase{"ENOENT_create", ENOENT, FileService::Create, dos::kPathNotFound,
                  dos::kPathNotFound},
        ErrnoCase{"ENOTDIR", ENOTDIR, FileService::Open, dos::kPathNotFound, dos::kPathNotFound},
        // While the directories of a name are resolved only a missing directory is path not
        // found; every other failure keeps its own reason.
        ErrnoCase{"ENOENT_resolve", ENOENT, FileService::FullName, dos::kPathNotFound,
                  dos::kPathNotFound},
        ErrnoCase{"ENOTDIR_resolve", ENOTDIR, FileService::FullName, dos::kPathNotFound,
                  dos::kPathNotFound},
        ErrnoCase{"EMFILE_resolve", EMFILE, FileService::FullName, dos::kNoFreeHandle,
                  dos::kNoFreeHandle},
        ErrnoCase{"ENFILE_resolve", ENFILE, FileService::FullName, dos::kNoFreeHandle,
                  dos::kNoFreeHandle},
        ErrnoCase{"EACCES_resolve", EACCES, FileService::FullName, dos::kAccessDenied,
                  dos::kAccessDenied},
        ErrnoCase{"EIO_resolve", EIO, FileService::FullName, kCritical, dos::kGeneralFailure},
        ErrnoCase{"ENAMETOOLONG", ENAMETOOLONG, FileService::Create, dos::kPathNotFound,
                  dos::kPathNotFound},
        ErrnoCase{"EMFILE", EMFILE, FileService::Open, dos::kNoFreeHandle, dos::kNoFreeHandle},
        ErrnoCase{"ENFILE", ENFILE, FileService::Create, dos::kNoFreeHandle, dos::kNoFreeHandle},
        ErrnoCase{"EACCES", EACCES, FileService::Open, dos::kAccessDenied, dos::kAccessDenied},
        ErrnoCase{"EPERM", EPERM, FileService::Delete, dos::kAccessDenied, dos::kAccessDenied},
        ErrnoCase{"EISDIR", EISDIR, FileService::Open, dos::kAccessDenied, dos::kAccessDenied},
        ErrnoCase{"ELOOP", ELOOP, FileService::Open, dos::kAccessDenied, dos::kAccessDenied},
        ErrnoCase{"EBUSY", EBUSY, FileService::Open, dos::kAccessDenied, dos::kSharingViolation},
        ErrnoCase{"ETXTBSY", ETXTBSY, FileService::Open, dos::kAccessDenied,
                  dos::kSharingViolation},
        ErrnoCase{"EAGAIN", EAGAIN, FileService::Read, dos::kAccessDenied, dos::kLockViolation},
        // A full disk: while creating there is no room for the entry; anywhere else the disk
        // could not take what was written.
        ErrnoCase{"ENOSPC_create", ENOSPC, FileService::Create, dos::kAccessDenied,
                  dos::kCannotMakeEntry},
        ErrnoCase{"EDQUOT_create", EDQUOT, FileService::Create, dos::kAccessDenied,
                  dos::kCannotMakeEntry},
        ErrnoCase{"EFBIG_create", EFBIG, FileService::Create, dos::kAccessDenied,
                  dos::kCannotMakeEntry},
        ErrnoCase{"ENOSPC_write", ENOSPC, FileService::Write, kCritical, dos::kWriteFault},
        ErrnoCase{"EDQUOT_close", EDQUOT, FileService::Close, kCritical, dos::kWriteFault},
        ErrnoCase{"EFBIG_write", EFBIG, FileService::Write, kCritical, dos::kWriteFault},
        ErrnoCase{"EROFS_create", EROFS, FileService::Create, kCritical, dos::kWriteProtected},
        ErrnoCase{"EROFS_open", EROFS, FileService::Open, kCritical, dos::kWriteProtected},
        ErrnoCase{"ENXIO", ENXIO, FileService::Open, kCritical, dos::kUnknownUnit},
        ErrnoCase{"ENODEV", ENODEV, FileService::Open, kCritical, dos::kUnknownUnit},
        ErrnoCase{"ENOMEDIUM", ENOMEDIUM, FileService::Read, kCritical, dos::kDriveNotReady},
        ErrnoCase{"EMEDIUMTYPE", EMEDIUMTYPE, FileService::Read, kCritical, dos::kUnknownMedia},
        ErrnoCase{"EINVAL", EINVAL, FileService::Seek, dos::kInvalidFunction,
                  dos::kInvalidFunction},
        ErrnoCase{"EOVERFLOW", EOVERFLOW, FileService::Seek, dos::kInvalidFunction,
                  dos::kInvalidFunction},
        ErrnoCase{"EBADF", EBADF, FileService::Write, dos::kInvalidHandle, dos::kInvalidHandle},
        ErrnoCase{"EIO_read", EIO, FileService::Read, kCritical, dos::kGeneralFailure},
        ErrnoCase{"EIO_close", EIO, FileService::Close, kCritical, dos::kGeneralFailure},
        // Anything the table does not name is a disk problem of no particular kind.
        ErrnoCase{"unknown_EXDEV", EXDEV, FileService::Find, kCritical, dos::kGeneralFailure},
        ErrnoCase{"unknown_number", 100000, FileService::Open, kCritical, dos::kGeneralFailure}),
    [](const auto& info) { return std::string(info.param.label); });

// The critical conditions the table produces reach the user as these messages.
TEST(ErrnoMapMessages, CriticalErrnosReadAsTheDiskConditions) {
  struct Row {
    int error;
    // For ENOSPC this must not be Create: that pair yields kAccessDenied with kCannotMakeEntry,
    // which is not critical and has no place among these rows.
    FileService call;
    const char* message;
  };
  // One row for each of the six critical reasons the mapping can give. Each element names Row
  // because the loop deduces the list's type from its elements, which bare braces would not allow.
  for (const Row& row : {Row{EIO, FileService::Read, "Device I/O error"},
                         Row{EROFS, FileService::Create, "Permission denied"},
                         Row{ENXIO, FileService::Open, "Device unavailable"},
                         Row{ENOMEDIUM, FileService::Open, "Disk not ready"},
                         Row{EMEDIUMTYPE, FileService::Open, "Disk-media error"},
                         Row{ENOSPC, FileService::Close, "Device fault"}}) {
    DosStatus status = dosStatusFromErrno(row.error, row.call);
    // An ASSERT, since the extended error is read as a critical condition only under this code. A
    // failure here ends the test and leaves the later rows unchecked; the streamed message tells
    // which row it was.
    ASSERT_EQ(status.code, dos::kFailedOnCritical) << row.message;
    // Two steps are checked together: the extended error picks a failure, and the failure picks
    // its text. For EROFS the path is kWriteProtected, then "Permission denied". STREQ compares
    // the characters, not the pointers.
    EXPECT_STREQ(failureMessage(failureForCriticalCondition(status.extended)), row.message);
  }
}

}  // namespace
}  // namespace veldrix
