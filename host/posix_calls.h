// Small wrappers of POSIX calls that the POSIX host's files share.
#pragma once

#include <fcntl.h>
#include <sys/types.h>

#include <cerrno>

#include "platform/posix_retry.h"

namespace veldrix {

// A lookup that finds nothing: no entry of that name (or none can exist, the name being too
// long for the file system).
inline bool isMissing(int error) {
  return error == ENOENT || error == ENAMETOOLONG;
}

// openat, made again when a signal interrupted it (an open on a slow or network file system
// can be).
inline int openAt(int directory, const char* name, int flags, mode_t mode = 0) {
  return retryOnInterrupt([&] { return openat(directory, name, flags, mode); });
}

}  // namespace veldrix
