#include "encoder/flag_difference_pass.h"

#include <algorithm>
#include <new>
#include <vector>

namespace veldrix {

namespace {

// Flag rows rewritten with one read and one write: as many as fit in 64 KiB, at least one.
constexpr int32_t kBlockBytes = 65536;

}  // namespace

void differenceFlagsInPlace(FileSlots& slots, int flagSlot, int16_t height, int16_t n) {
  if (n < 0) slots.fail(kIllegalFunctionCall);
  // Row r starts at (r - 1) x n + 1; the difference is 16-bit, the product 32-bit.
  auto rowStart = [n](int r) { return static_cast<int16_t>(r - 1) * static_cast<int32_t>(n) + 1; };
  int rowsPerBlock = n == 0 ? 1 : std::max<int>(1, kBlockBytes / n);
  std::vector<char> rows;
  try {
    rows.resize(static_cast<size_t>(std::min<int>(rowsPerBlock, std::max<int>(height, 1)) + 1) *
                static_cast<size_t>(n));
  } catch (const std::bad_alloc&) {
    slots.fail(kOutOfStringSpace);
  }
  if (height < 2 || n == 0) {
    // Nothing to rewrite; the bottom row is read all the same, which refuses a height of 0 or
    // below as a bad record number.
    slots.readAt(flagSlot, rowStart(height), std::span<char>(rows.data(), static_cast<size_t>(n)));
    return;
  }
  // Bottom-up, a block of rows at a time. Each block is read together with the row above it,
  // which is still as the matcher wrote it, and each row is taken against the unaltered row
  // above, the differences written straight into the memory that holds the file's writes.
  for (int last = height; last >= 2;) {
    int first = std::max(2, last - rowsPerBlock + 1);
    size_t count = static_cast<size_t>(last - first + 2);  // rows first - 1 to last
    slots.readAt(flagSlot, rowStart(first - 1),
                 std::span<char>(rows.data(), count * static_cast<size_t>(n)));
    const auto bytes = static_cast<int32_t>((count - 1) * static_cast<size_t>(n));
    char* differences = slots.reserveHeldAt(flagSlot, rowStart(first), bytes).data();
    const char* above = rows.data();
    for (int32_t x = 0; x < bytes; ++x) differences[x] = above[x + n] ^ above[x];
    slots.commitHeld(flagSlot, bytes);
    last = first - 1;
  }
}

}  // namespace veldrix
