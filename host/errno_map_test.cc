// The errno table of the POSIX host: which MS-DOS reason, and which extended error, each errno
// becomes, in the call where it arises.
#include <gtest/gtest.h>

#include <cerrno>
#include <ostream>

#include "fileslots/failure_codes.h"
#include "host/posix_host.h"
#include "tests/table_rows.h"

namespace veldrix {
namespace {

struct ErrnoCase {
  const char* label;
  int error;
  FileCall call;
  int code;
  int extended;
};

class ErrnoMap : public ::testing::TestWithParam<ErrnoCase> {};

TEST_P(ErrnoMap, GivesTheDosReason) {
  const ErrnoCase& c = GetParam();
  DosStatus status = dosStatusFromErrno(c.error, c.call);
  EXPECT_EQ(status.code, c.code);
  EXPECT_EQ(status.extended, c.extended);
}

constexpr int kCritical = dos::kFailedOnCritical;

INSTANTIATE_TEST_SUITE_P(
    Errno, ErrnoMap,
    ::testing::Values(
        // A missing entry is the file itself, except while creating, where it is its directory.
        ErrnoCase{"ENOENT_open", ENOENT, FileCall::Open, dos::kFileNotFound, dos::kFileNotFound},
        ErrnoCase{"ENOENT_delete", ENOENT, FileCall::Delete, dos::kFileNotFound,
                  dos::kFileNotFound},
        ErrnoCase{"ENOENT_create", ENOENT, FileCall::Create, dos::kPathNotFound,
                  dos::kPathNotFound},
        ErrnoCase{"ENOTDIR", ENOTDIR, FileCall::Open, dos::kPathNotFound, dos::kPathNotFound},
        // While the directories of a name are resolved only a missing directory is path not
        // found; every other failure keeps its own reason.
        ErrnoCase{"ENOENT_resolve", ENOENT, FileCall::Resolve, dos::kPathNotFound,
                  dos::kPathNotFound},
        ErrnoCase{"ENOTDIR_resolve", ENOTDIR, FileCall::Resolve, dos::kPathNotFound,
                  dos::kPathNotFound},
        ErrnoCase{"EMFILE_resolve", EMFILE, FileCall::Resolve, dos::kNoFreeHandle,
                  dos::kNoFreeHandle},
        ErrnoCase{"ENFILE_resolve", ENFILE, FileCall::Resolve, dos::kNoFreeHandle,
                  dos::kNoFreeHandle},
        ErrnoCase{"EACCES_resolve", EACCES, FileCall::Resolve, dos::kAccessDenied,
                  dos::kAccessDenied},
        ErrnoCase{"EIO_resolve", EIO, FileCall::Resolve, kCritical, dos::kGeneralFailure},
        ErrnoCase{"ENAMETOOLONG", ENAMETOOLONG, FileCall::Create, dos::kPathNotFound,
                  dos::kPathNotFound},
        ErrnoCase{"EMFILE", EMFILE, FileCall::Open, dos::kNoFreeHandle, dos::kNoFreeHandle},
        ErrnoCase{"ENFILE", ENFILE, FileCall::Create, dos::kNoFreeHandle, dos::kNoFreeHandle},
        ErrnoCase{"EACCES", EACCES, FileCall::Open, dos::kAccessDenied, dos::kAccessDenied},
        ErrnoCase{"EPERM", EPERM, FileCall::Delete, dos::kAccessDenied, dos::kAccessDenied},
        ErrnoCase{"EISDIR", EISDIR, FileCall::Open, dos::kAccessDenied, dos::kAccessDenied},
        ErrnoCase{"ELOOP", ELOOP, FileCall::Open, dos::kAccessDenied, dos::kAccessDenied},
        ErrnoCase{"EBUSY", EBUSY, FileCall::Open, dos::kAccessDenied, dos::kSharingViolation},
        ErrnoCase{"ETXTBSY", ETXTBSY, FileCall::Open, dos::kAccessDenied, dos::kSharingViolation},
        ErrnoCase{"EAGAIN", EAGAIN, FileCall::Read, dos::kAccessDenied, dos::kLockViolation},
        // A full disk: while creating there is no room for the entry; anywhere else the disk
        // could not take what was written.
        ErrnoCase{"ENOSPC_create", ENOSPC, FileCall::Create, dos::kAccessDenied,
                  dos::kCannotMakeEntry},
        ErrnoCase{"EDQUOT_create", EDQUOT, FileCall::Create, dos::kAccessDenied,
                  dos::kCannotMakeEntry},
        ErrnoCase{"EFBIG_create", EFBIG, FileCall::Create, dos::kAccessDenied,
                  dos::kCannotMakeEntry},
        ErrnoCase{"ENOSPC_write", ENOSPC, FileCall::Write, kCritical, dos::kWriteFault},
        ErrnoCase{"EDQUOT_close", EDQUOT, FileCall::Close, kCritical, dos::kWriteFault},
        ErrnoCase{"EFBIG_write", EFBIG, FileCall::Write, kCritical, dos::kWriteFault},
        ErrnoCase{"EROFS_create", EROFS, FileCall::Create, kCritical, dos::kWriteProtected},
        ErrnoCase{"EROFS_open", EROFS, FileCall::Open, kCritical, dos::kWriteProtected},
        ErrnoCase{"ENXIO", ENXIO, FileCall::Open, kCritical, dos::kUnknownUnit},
        ErrnoCase{"ENODEV", ENODEV, FileCall::Open, kCritical, dos::kUnknownUnit},
        ErrnoCase{"ENOMEDIUM", ENOMEDIUM, FileCall::Read, kCritical, dos::kDriveNotReady},
        ErrnoCase{"EMEDIUMTYPE", EMEDIUMTYPE, FileCall::Read, kCritical, dos::kUnknownMedia},
        ErrnoCase{"EINVAL", EINVAL, FileCall::Seek, dos::kInvalidFunction, dos::kInvalidFunction},
        ErrnoCase{"EOVERFLOW", EOVERFLOW, FileCall::Seek, dos::kInvalidFunction,
                  dos::kInvalidFunction},
        ErrnoCase{"EBADF", EBADF, FileCall::Write, dos::kInvalidHandle, dos::kInvalidHandle},
        ErrnoCase{"EIO_read", EIO, FileCall::Read, kCritical, dos::kGeneralFailure},
        ErrnoCase{"EIO_close", EIO, FileCall::Close, kCritical, dos::kGeneralFailure},
        // Anything the table does not name is a disk problem of no particular kind.
        ErrnoCase{"unknown_EXDEV", EXDEV, FileCall::Find, kCritical, dos::kGeneralFailure},
        ErrnoCase{"unknown_number", 100000, FileCall::Open, kCritical, dos::kGeneralFailure}),
    [](const auto& info) { return std::string(info.param.label); });

// The critical conditions the table produces reach the user as these messages.
TEST(ErrnoMapMessages, CriticalErrnosReadAsTheDiskConditions) {
  struct Row {
    int error;
    FileCall call;
    const char* message;
  };
  for (const Row& row : {Row{EIO, FileCall::Read, "Device I/O error"},
                         Row{EROFS, FileCall::Create, "Permission denied"},
                         Row{ENXIO, FileCall::Open, "Device unavailable"},
                         Row{ENOMEDIUM, FileCall::Open, "Disk not ready"},
                         Row{EMEDIUMTYPE, FileCall::Open, "Disk-media error"},
                         Row{ENOSPC, FileCall::Close, "Device fault"}}) {
    DosStatus status = dosStatusFromErrno(row.error, row.call);
    ASSERT_EQ(status.code, dos::kFailedOnCritical) << row.message;
    EXPECT_STREQ(failureMessage(failureForCriticalCondition(status.extended)), row.message);
  }
}

}  // namespace
}  // namespace veldrix
