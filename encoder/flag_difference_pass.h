// FlagDifferencePass: the second encoding pass. Every flag row from the second one down is
// replaced, in place, by its exclusive or with the row above as the position matcher wrote it,
// so that a row equal to the one above becomes all zero bytes. The walk runs bottom-up and
// carries the unaltered row above into the next step.
#pragma once

#include <cstdint>

#include "fileslots/file_slots.h"

namespace veldrix {

// Rewrites the flag work file open in `flagSlot`: `height` rows of `flagBytesPerRow` bytes.
void differenceFlagsInPlace(FileSlots& slots, int flagSlot, int16_t height,
                            int16_t flagBytesPerRow);

}  // namespace veldrix
