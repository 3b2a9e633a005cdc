// Fuzz target: the fuzzed bytes are the bitmap, converted on a disk without failures.
#include <cstddef>
#include <cstdint>

#include "fuzz/conversion_fuzzing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bitmap(reinterpret_cast<const char*>(data), size);
  if (!veldrix::withinPixelBudget(bitmap)) return -1;  // not kept in the corpus
  veldrix::checkedConversion(bitmap);
  return 0;
}
