// How the failure reasons of Windows read as MS-DOS ones.
#pragma once

#include "host/host.h"

namespace veldrix {

// The MS-DOS failure reason for a GetLastError value met in the file service `call`. Windows
// keeps the MS-DOS numbers for most reasons; the table says what becomes of the others.
DosStatus dosStatusFromWin32(unsigned long error, FileService call);

}  // namespace veldrix
