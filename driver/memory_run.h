// The whole program on the memory host, for a build that runs it in memory (the browser page):
// the bitmap on the memory drive, the arguments in `tail` and `env`; afterwards the console
// transcript is in `output` and the MAG file among `files`.
#pragma once

#include "host/memory_host.h"

namespace veldrix {

#if defined(__cpp_exceptions)
// Runs the program on `host` to its end and returns its exit status.
int runOnMemoryHost(MemoryHost& host);
#endif

}  // namespace veldrix
