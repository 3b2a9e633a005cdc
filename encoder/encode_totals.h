#pragma once

#include <cstdint>

namespace veldrix {

// The sizes of the three sections of a MAG file, all even.
struct EncodeTotals {
  int32_t flagASize = 0;
  int32_t flagBSize = 0;
  int32_t pixelSize = 0;
};

}  // namespace veldrix
