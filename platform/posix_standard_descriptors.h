// Standard input, output and error that a program is started without (`prog >&-`) are opened
// on the null device before anything else, so that no file the program opens later takes one
// of their descriptors: console lines would be written into it, or its bytes read as keys.
// Header-only, for veldrix and mag2png alike.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix_retry.h"

namespace veldrix {

// False when a closed descriptor could not be given the null device.
inline bool openClosedStandardDescriptors() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    // Descriptors below `fd` are open, so the lowest free one is `fd` itself.
    int opened = retryOnInterrupt(
        [fd] { return open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY); });
    if (opened != fd) {
      if (opened >= 0) close(opened);
      return false;
    }
  }
  return true;
}

}  // namespace veldrix
