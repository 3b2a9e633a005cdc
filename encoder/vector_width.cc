/*
 * Settles the vector width while static initialisation runs, from the processor's features and the
 * environment, and holds it in two file-level variables. vectorWidth() reads the choice and
 * useVectorWidth() replaces it. Both the setting and a later replacement are cut down to the
 * widest width.
 */
#include "encoder/vector_width.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace veldrix {

namespace {

VectorWidth widestOfProcessor() {
#if VELDRIX_X86_VECTORS
  __builtin_cpu_init();  // the processor's features may be asked before libgcc's constructor ran
  // A processor with only some of these features falls through to the AVX2 test.
  if (__builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl") &&
      __builtin_cpu_supports("avx512vbmi2") && __builtin_cpu_supports("popcnt")) {
    return VectorWidth::k512;
  }
  if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt")) return VectorWidth::k256;
#endif
  return VectorWidth::k128;
}

// Must stay defined before `chosen`, whose initialiser reads it: within one file these run in
// order of definition.
const VectorWidth widest = widestOfProcessor();
VectorWidth chosen = widthForSetting(std::getenv("VELDRIX_VECTOR_WIDTH"), widest);

}  // namespace

VectorWidth widestVectorWidth() {
  return widest;
}

VectorWidth vectorWidth() {
  return chosen;
}

VectorWidth widthForSetting(const char* setting, VectorWidth widest) {
  if (setting == nullptr) return widest;
  for (VectorWidth width : {VectorWidth::k128, VectorWidth::k256, VectorWidth::k512}) {
    const char* name = width == VectorWidth::k128   ? "128"
                       : width == VectorWidth::k256 ? "256"
                                                    : "512";
    if (std::strcmp(setting, name) == 0) return std::min(width, widest);
  }
  return widest;
}

VectorWidth useVectorWidth(VectorWidth width) {
  VectorWidth before = chosen;
  chosen = std::min(width, widest);
  return before;
}

}  // namespace veldrix
