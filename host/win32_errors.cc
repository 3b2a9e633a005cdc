// The one table of the mapping from GetLastError values to MS-DOS reasons; everything the
// program then does with a reason follows the MS-DOS rules.
#include "host/win32_errors.h"

#include <windows.h>

namespace veldrix {

DosStatus dosStatusFromWin32(unsigned long error, FileService call) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND: return DosStatus::failure(dos::kFileNotFound);
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:  // a character no name may hold: no such file can be made
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_DIRECTORY:  // a file where a directory of the name should be
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME: return DosStatus::failure(dos::kPathNotFound);
    case ERROR_TOO_MANY_OPEN_FILES: return DosStatus::failure(dos::kNoFreeHandle);
    case ERROR_ACCESS_DENIED:
    case ERROR_FILE_READ_ONLY:
    case ERROR_DELETE_PENDING:
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
    case ERROR_CANT_ACCESS_FILE:
    case ERROR_CANT_RESOLVE_FILENAME:  // a symbolic link that leads nowhere, or round in a loop
      return DosStatus::failure(dos::kAccessDenied);
    case ERROR_INVALID_HANDLE: return DosStatus::failure(dos::kInvalidHandle);
    case ERROR_INVALID_DRIVE: return DosStatus::failure(dos::kInvalidDrive);
    case ERROR_NO_MORE_FILES: return DosStatus::failure(dos::kNoMoreFiles);
    case ERROR_SHARING_VIOLATION: return {dos::kAccessDenied, dos::kSharingViolation};
    case ERROR_LOCK_VIOLATION: return {dos::kAccessDenied, dos::kLockViolation};
    case ERROR_CANNOT_MAKE: return {dos::kAccessDenied, dos::kCannotMakeEntry};
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      // While writing, a full disk is a short write (see writeFile); while creating, the
      // directory has no room for the entry.
      if (call == FileService::Create) return {dos::kAccessDenied, dos::kCannotMakeEntry};
      return DosStatus::critical(dos::kWriteFault);
    case ERROR_WRITE_PROTECT: return DosStatus::critical(dos::kWriteProtected);
    case ERROR_BAD_UNIT: return DosStatus::critical(dos::kUnknownUnit);
    case ERROR_NOT_READY:
    case ERROR_NO_MEDIA_IN_DRIVE: return DosStatus::critical(dos::kDriveNotReady);
    case ERROR_CRC: return DosStatus::critical(dos::kDataError);
    case ERROR_SEEK: return DosStatus::critical(dos::kSeekError);
    case ERROR_NOT_DOS_DISK:
    case ERROR_UNRECOGNIZED_MEDIA: return DosStatus::critical(dos::kUnknownMedia);
    case ERROR_SECTOR_NOT_FOUND: return DosStatus::critical(dos::kSectorNotFound);
    case ERROR_WRITE_FAULT: return DosStatus::critical(dos::kWriteFault);
    case ERROR_READ_FAULT: return DosStatus::critical(dos::kReadFault);
    case ERROR_INVALID_FUNCTION:
    case ERROR_INVALID_PARAMETER:
    case ERROR_NOT_SUPPORTED:
    case ERROR_NEGATIVE_SEEK: return DosStatus::failure(dos::kInvalidFunction);
    case ERROR_GEN_FAILURE:
    default: return DosStatus::critical(dos::kGeneralFailure);
  }
}

}  // namespace veldrix
