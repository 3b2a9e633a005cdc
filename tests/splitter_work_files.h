// The flag splitter alone over a flag work file on a memory host, and the work files it leaves:
// for the tests of the splitter and of the vector widths.
#pragma once

#include <cstdint>

#include "encoder/flag_splitter.h"
#include "encoder/work_files.h"
#include "encoder/work_slots.h"
#include "fileslots/file_slots.h"
#include "host/memory_host.h"

namespace veldrix {

struct SplitWorkFiles {
  Bytes flagA, flagB;
  Bytes flags;        // the flag work file after the split, which only reads it
  FlagSizes sizes{};  // what the splitter returns
};

// The splitter over `flags` (as C:\VELDRIX.FLG) of `height` rows of `flagBytesPerRow` bytes,
// writing the flag A and flag B work files.
inline SplitWorkFiles splitWorkFiles(const Bytes& flags, int16_t height, int16_t flagBytesPerRow) {
  MemoryHost host;
  host.addFile("C:\\VELDRIX.FLG", flags);
  FileSlots slots(host);
  slots.open(kFlagSlot, kFlagWorkFile, OpenMode::ByteAccess);
  createFresh(slots, kFlagASlot, kFlagAWorkFile, LinkRule::Refuse);
  createFresh(slots, kFlagBSlot, kFlagBWorkFile, LinkRule::Refuse);
  SplitWorkFiles split;
  split.sizes = splitFlags(slots, {.flags = kFlagSlot, .flagA = kFlagASlot, .flagB = kFlagBSlot},
                           height, flagBytesPerRow);
  slots.closeAll();
  split.flagA = host.fileData("C:\\VELDRIX.FLA");
  split.flagB = host.fileData("C:\\VELDRIX.FLB");
  split.flags = host.fileData("C:\\VELDRIX.FLG");
  return split;
}

}  // namespace veldrix
