// The one table of the mapping from errno values to MS-DOS reasons; everything the program then
// does with a reason follows the MS-DOS rules.
#include "host/posix_errors.h"

#include <cerrno>

namespace veldrix {

DosStatus dosStatusFromErrno(int error, FileService call) {
  switch (error) {
    case ENOENT:
      // While the directories of a name are resolved a missing entry is a missing directory.
      // They are resolved before any other call, so a missing entry there is the file itself,
      // unless a directory vanished while a file was being created in it.
      return DosStatus::failure(call == FileService::Create || call == FileService::FullName
                                    ? dos::kPathNotFound
                                    : dos::kFileNotFound);
    case ENOTDIR:
    case ENAMETOOLONG: return DosStatus::failure(dos::kPathNotFound);
    case EMFILE:
    case ENFILE: return DosStatus::failure(dos::kNoFreeHandle);
    case EACCES:
    case EPERM:
    case EISDIR:
    case ELOOP:  // a symbolic link where none may be followed
      return DosStatus::failure(dos::kAccessDenied);
    case EBUSY:
    case ETXTBSY: return {dos::kAccessDenied, dos::kSharingViolation};
    case EAGAIN: return {dos::kAccessDenied, dos::kLockViolation};
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      // While writing, a full disk is a short write (see writeFile); while creating, the
      // directory has no room for the entry.
      if (call == FileService::Create) return {dos::kAccessDenied, dos::kCannotMakeEntry};
      return DosStatus::critical(dos::kWriteFault);
    case EROFS: return DosStatus::critical(dos::kWriteProtected);
    case ENXIO:
    case ENODEV: return DosStatus::critical(dos::kUnknownUnit);
    case ENOMEDIUM: return DosStatus::critical(dos::kDriveNotReady);
    case EMEDIUMTYPE: return DosStatus::critical(dos::kUnknownMedia);
    case EINVAL:
    case EOVERFLOW: return DosStatus::failure(dos::kInvalidFunction);
    case EBADF: return DosStatus::failure(dos::kInvalidHandle);
    case EIO:
    default: return DosStatus::critical(dos::kGeneralFailure);
  }
}

}  // namespace veldrix
