// Fuzz target: the first bytes choose a failure of the host (which call fails and how, and a
// disk that fills), the rest is the bitmap, converted with and without that failure.
#include <cstddef>
#include <cstdint>

#include "fuzz/conversion_fuzzing.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < veldrix::kFaultChoiceBytes) return -1;
  const std::string input(reinterpret_cast<const char*>(data), size);
  const std::string bitmap = input.substr(veldrix::kFaultChoiceBytes);
  if (!veldrix::withinPixelBudget(bitmap)) return -1;
  veldrix::checkFaultedConversion(input.substr(0, veldrix::kFaultChoiceBytes), bitmap);
  return 0;
}
