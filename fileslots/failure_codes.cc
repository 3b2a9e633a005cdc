/*
 * Turns failure codes into the words a run reports, and DOS extended errors from critical
 * conditions into those codes. The two lookups chain: each code the second one returns has its own
 * text in the first. Neither keeps state, so they can be called in any order.
 */
#include "fileslots/failure_codes.h"

#include "host/host.h"

namespace veldrix {

// The result is a string literal, so it is not null and the caller must not free it. The tests
// compare reports with these words exactly, so a changed text changes the program's output.
const char* failureMessage(int code) {
  switch (code) {
    case kIllegalFunctionCall: return "Illegal function call";
    case kOutOfMemory: return "Out of memory";
    case kDivisionByZero: return "Division by zero";
    case kOutOfStringSpace: return "Out of string space";
    case kDeviceFault: return "Device fault";
    case kBadFileNameOrNumber: return "Bad file name or number";
    case kFileNotFound: return "File not found";
    case kBadFileMode: return "Bad file mode";
    case kFileAlreadyOpen: return "File already open";
    case kDeviceIoError: return "Device I/O error";
    case kDiskFull: return "Disk full";
    case kInputPastEndOfFile: return "Input past end of file";
    case kBadRecordNumber: return "Bad record number";
    case kBadFileName: return "Bad file name";
    case kTooManyFiles: return "Too many files";
    case kDeviceUnavailable: return "Device unavailable";
    case kPermissionDenied: return "Permission denied";
    case kDiskNotReady: return "Disk not ready";
    case kDiskMediaError: return "Disk-media error";
    case kPathFileAccessError: return "Path/File access error";
    case kPathNotFound: return "Path not found";
    default: return "Unprintable error";
  }
}

// A write fault, for example, becomes kDeviceFault, which failureMessage words as "Device fault".
int failureForCriticalCondition(int extendedError) {
  switch (extendedError) {
    // These three conditions share one code, so the report cannot tell a locked file from a
    // write-protected disk.
    case dos::kSharingViolation:
    case dos::kLockViolation:
    case dos::kWriteProtected: return kPermissionDenied;
    case dos::kUnknownUnit: return kDeviceUnavailable;
    case dos::kWriteFault: return kDeviceFault;
    case dos::kDriveNotReady: return kDiskNotReady;
    case dos::kUnknownMedia: return kDiskMediaError;
    // An extended error without a case above still gives a reportable code, worded "Device I/O
    // error".
    default: return kDeviceIoError;
  }
}

}  // namespace veldrix
