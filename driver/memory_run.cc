#include "driver/memory_run.h"

#include "driver/conversion_driver.h"

namespace veldrix {

#if defined(__cpp_exceptions)
int runOnMemoryHost(MemoryHost& host) {
  return runToExit(host, run);
}
#endif

}  // namespace veldrix
