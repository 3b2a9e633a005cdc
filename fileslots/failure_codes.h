// The program's failure codes. Every condition that stops a run has one; each code has one text.
#pragma once

namespace veldrix {

enum FailureCode : int {
  kIllegalFunctionCall = 5,
  kOutOfMemory = 7,
  kDivisionByZero = 11,
  kOutOfStringSpace = 14,
  kDeviceFault = 25,
  kBadFileNameOrNumber = 52,
  kFileNotFound = 53,
  kBadFileMode = 54,
  kFileAlreadyOpen = 55,
  kDeviceIoError = 57,
  kDiskFull = 61,
  kInputPastEndOfFile = 62,
  kBadRecordNumber = 63,
  kBadFileName = 64,
  kTooManyFiles = 67,
  kDeviceUnavailable = 68,
  kPermissionDenied = 70,
  kDiskNotReady = 71,
  kDiskMediaError = 72,
  kPathFileAccessError = 75,
  kPathNotFound = 76,
};

// The message of a code; "Unprintable error" for a code without one.
const char* failureMessage(int code);

// The code for a critical condition that the disk reported (an extended error of 19 and up).
int failureForCriticalCondition(int extendedError);

}  // namespace veldrix
