// The vector widths this build and processor run: for the tests that compare every width with
// the portable 128-bit lanes.
#pragma once

#include <vector>

#include "encoder/vector_width.h"

namespace veldrix {

// The widths this build and processor run, narrowest first.
inline std::vector<VectorWidth> widthsHere() {
  std::vector<VectorWidth> widths;
  for (VectorWidth width : {VectorWidth::k128, VectorWidth::k256, VectorWidth::k512}) {
    if (width <= widestVectorWidth()) widths.push_back(width);
  }
  return widths;
}

}  // namespace veldrix
