/*
 * Cuts text into units by stepping unitLength bytes, never zero, so the loop ends.
 */
#include "dos/shift_jis.h"

namespace veldrix {

std::vector<Bytes> splitUnits(const Bytes& text) {
  std::vector<Bytes> units;
  for (size_t i = 0; i < text.size();) {
    const size_t n = unitLength(text, i);
    units.push_back(text.substr(i, n));
    i += n;
  }
  return units;
}

}  // namespace veldrix
