// The slot map: the slots the conversion of one image uses, and what each holds. The work files
// (encoder/work_files.h) are made in these slots, and the driver hands each pass the slots it
// reads and writes.
#pragma once

namespace veldrix {

constexpr int kBitmapSlot = 1;
constexpr int kFlagSlot = 2;     // the flag work file: one flag row per image row
constexpr int kPixelSlot = 3;    // the pixel work file: the literal units
constexpr int kFlagASlot = 4;    // the flag A work file: one bit per flag byte
constexpr int kFlagBSlot = 5;    // the flag B work file: the non-zero flag bytes
constexpr int kOutputSlot = 6;   // the MAG file
constexpr int kDecodedSlot = 7;  // the decoded rows work file: the rows of a reduced picture

}  // namespace veldrix
