#include "encoder/flag_splitter.h"

#include "fileslots/slot_numbers.h"

namespace veldrix {

namespace {

void writeByte(FileSlots& slots, int slot, int32_t position, int value) {
  char byte = static_cast<char>(value);
  slots.writeAt(slot, position, std::span<const char>(&byte, 1));
}

}  // namespace

FlagSizes splitFlags(FileSlots& slots, int16_t height, int16_t flagBytesPerRow) {
  int32_t count = static_cast<int32_t>(height) * static_cast<int32_t>(flagBytesPerRow);
  int bit = 7;
  int flagA = 0;
  FlagSizes sizes{0, 0};
  for (int32_t i = 1; i <= count; ++i) {
    char flag;
    slots.readAt(kFlagSlot, i, std::span<char>(&flag, 1));
    if (flag != 0) {
      writeByte(slots, kFlagBSlot, ++sizes.flagBSize, flag);
      flagA += 1 << bit;
    }
    if (--bit < 0) {
      writeByte(slots, kFlagASlot, ++sizes.flagASize, flagA);
      bit = 7;
      flagA = 0;
    }
  }
  if (bit != 7) writeByte(slots, kFlagASlot, ++sizes.flagASize, flagA);
  if (sizes.flagASize % 2 != 0) writeByte(slots, kFlagASlot, ++sizes.flagASize, 0);
  if (sizes.flagBSize % 2 != 0) writeByte(slots, kFlagBSlot, ++sizes.flagBSize, 0);
  return sizes;
}

}  // namespace veldrix
