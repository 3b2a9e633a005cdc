/*
 * Both entry points hand the driver's run to runToExit and return its result as the status, the
 * second passing an observer along.
 */
#include "driver/memory_run.h"

#include "dos/command_tail.h"
#include "driver/conversion_driver.h"

namespace veldrix {

#if defined(__cpp_exceptions)
int runOnMemoryHost(MemoryHost& host) {
  return runToExit(host, [](Host& h) { run(h); });
}

int runOnMemoryHost(MemoryHost& host, const std::vector<Bytes>& arguments,
                    ConversionObserver& observer) {
  // Replaces whatever tail the host held, before the run starts.
  host.tail = commandTailOf(arguments);
  return runToExit(host, [&observer](Host& h) { run(h, observer); });
}
#endif

}  // namespace veldrix
