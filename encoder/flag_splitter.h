// FlagSplitter: the third encoding pass. The differenced flag bytes become two files: flag A,
// one bit per flag byte (1 for a non-zero byte; the first byte of a group of eight in bit 7),
// and flag B, the non-zero flag bytes in their order. Groups of eight run on across flag rows.
// Each file is made even with one zero byte where needed.
#pragma once

#include <cstdint>

#include "encoder/encode_totals.h"
#include "fileslots/file_slots.h"

namespace veldrix {

struct FlagSizes {
  int32_t flagASize;
  int32_t flagBSize;
};

// The work files the splitter reads and writes.
struct SplitterSlots {
  int flags;  // read: the differenced flag rows
  int flagA;  // written, empty when it starts
  int flagB;  // written, empty when it starts
};

FlagSizes splitFlags(FileSlots& slots, const SplitterSlots& files, int16_t height,
                     int16_t flagBytesPerRow);

}  // namespace veldrix
