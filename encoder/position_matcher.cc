#include "encoder/position_matcher.h"

#include <cstring>
#include <new>
#include <vector>

#include "fileslots/slot_numbers.h"

namespace veldrix {

namespace {

// The rows a unit can be compared with: the current row and the 17 above it (the deepest copy
// position is 16 rows up). Row y lives in entry y mod 18, so moving on a row copies nothing.
constexpr int kWindowRows = 18;

}  // namespace

int32_t matchPositions(FileSlots& slots, const ImageGeometry& g) {
  int32_t pixelSize = 0;
  if (g.height < 1) return 0;
  int16_t rowBytes = static_cast<int16_t>(g.width / 2);
  if (rowBytes < 0) slots.fail(kIllegalFunctionCall);
  std::vector<char> window;
  try {
    window.resize(static_cast<size_t>(kWindowRows) * rowBytes);
  } catch (const std::bad_alloc&) {
    slots.fail(kOutOfStringSpace);
  }
  auto row = [&](int y) { return window.data() + static_cast<size_t>(y % kWindowRows) * rowBytes; };

  bool secondOfPair = false;
  char flagByte = 0;
  for (int y = 1; y <= g.height; ++y) {
    char* current = row(y);
    slots.readAt(kBitmapSlot, rowPosition(g, static_cast<int16_t>(y)),
                 std::span<char>(current, rowBytes));
    for (int x = 1; x <= g.unitsPerRow; ++x) {
      const char* unit = current + 2 * (x - 1);
      int code = 0;
      for (int c : kSearchOrder) {
        int xx = x - kPositionTable[c].dx;
        int yy = y - kPositionTable[c].dy;
        if (xx < 1 || yy < 1) continue;  // outside the image
        if (std::memcmp(row(yy) + 2 * (xx - 1), unit, 2) == 0) {
          code = c;
          break;
        }
      }
      if (!secondOfPair) {
        flagByte = static_cast<char>(code << 4);
      } else {
        flagByte = static_cast<char>(flagByte | code);
        slots.append(kFlagSlot, std::span<const char>(&flagByte, 1));
      }
      secondOfPair = !secondOfPair;
      if (code == 0) {
        slots.append(kPixelSlot, std::span<const char>(unit, 2));
        pixelSize += 2;
      }
    }
  }
  // Only a width that is no multiple of 8 would leave half a byte; it is written all the same.
  if (secondOfPair) slots.append(kFlagSlot, std::span<const char>(&flagByte, 1));
  return pixelSize;
}

}  // namespace veldrix
