#include "encoder/flag_difference_pass.h"

#include <utility>
#include <vector>

#include "fileslots/slot_numbers.h"

namespace veldrix {

void differenceFlags(FileSlots& slots, int16_t height, int16_t n) {
  if (n < 0) slots.fail(kIllegalFunctionCall);
  std::vector<char> current(static_cast<size_t>(n)), above(static_cast<size_t>(n));
  // Row r starts at (r - 1) x n + 1; the difference is 16-bit, the product 32-bit.
  auto rowStart = [n](int r) { return static_cast<int16_t>(r - 1) * static_cast<int32_t>(n) + 1; };
  int32_t p = rowStart(height);
  slots.readAt(kFlagSlot, p, current);
  for (int y = height; y >= 2; --y) {
    int32_t q = rowStart(y - 1);
    slots.readAt(kFlagSlot, q, above);
    for (size_t x = 0; x < current.size(); ++x) current[x] ^= above[x];
    slots.writeAt(kFlagSlot, p, current);
    std::swap(current, above);  // the row above, as read, is the next row to rewrite
    p = q;
  }
}

}  // namespace veldrix
