// How the failure reasons of a POSIX system read as MS-DOS ones.
#pragma once

#include "host/host.h"

namespace veldrix {

// The MS-DOS failure reason for an errno value met in the file service `call`; the same errno
// means different things in different services. Errors met while the directories of a name are
// looked up or entered count as FullName's, whichever service asked: resolving the name is where
// MS-DOS finds that a directory is missing.
DosStatus dosStatusFromErrno(int error, FileService call);

}  // namespace veldrix
