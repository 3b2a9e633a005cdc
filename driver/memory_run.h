// The whole program on the memory host, for a build that runs it in memory (the browser page):
// the bitmap on the memory drive, the arguments in `tail` (or given as arguments) and `env`;
// afterwards the console transcript is in `output` and the MAG file among `files`.
#pragma once

#include <vector>

#include "driver/conversion_observer.h"
#include "host/memory_host.h"

namespace veldrix {

#if defined(__cpp_exceptions)
// Runs the program on `host` to its end and returns its exit status.
int runOnMemoryHost(MemoryHost& host);

// The same, started with `arguments` (in the program's character set) as a process is: they
// become the host's command tail. `observer` is told what becomes of each image.
int runOnMemoryHost(MemoryHost& host, const std::vector<Bytes>& arguments,
                    ConversionObserver& observer);
#endif

}  // namespace veldrix
