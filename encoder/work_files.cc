#include "encoder/work_files.h"

#include <algorithm>

#include "encoder/work_slots.h"

namespace veldrix {

Bytes outputFileName(const Bytes& imageName) {
  return imageName + ".mag";
}

void createFresh(FileSlots& slots, int slot, const Bytes& name, LinkRule links) {
  slots.open(slot, name, OpenMode::Output, links);
  slots.close(slot);  // leaves the file empty
  slots.remove(name);
  slots.open(slot, name, OpenMode::ByteAccess, links);
}

void createImageFiles(FileSlots& slots, const Bytes& workPrefix, const Bytes& imageName,
                      bool decodedRows) {
  // Work files may lie in a shared directory: a symbolic link in their place is never followed.
  slots.lockDirectoryOf(workPrefix + kFlagWorkFile);
  createFresh(slots, kFlagSlot, workPrefix + kFlagWorkFile, LinkRule::Refuse);
  createFresh(slots, kPixelSlot, workPrefix + kPixelWorkFile, LinkRule::Refuse);
  createFresh(slots, kFlagASlot, workPrefix + kFlagAWorkFile, LinkRule::Refuse);
  createFresh(slots, kFlagBSlot, workPrefix + kFlagBWorkFile, LinkRule::Refuse);
  if (decodedRows) {
    createFresh(slots, kDecodedSlot, workPrefix + kDecodedWorkFile, LinkRule::Refuse);
    slots.holdWrites(kDecodedSlot);
  }
  createFresh(slots, kOutputSlot, outputFileName(imageName), LinkRule::Follow);
  // The passes write in small pieces; the file slots hand them over in large ones, always before
  // the next console line, so the files hold at every line what they would hold unheld.
  for (int slot : {kFlagSlot, kPixelSlot, kFlagASlot, kFlagBSlot, kOutputSlot}) {
    slots.holdWrites(slot);
  }
}

void chunkedCopy(FileSlots& slots, int32_t n, int sourceSlot, int targetSlot) {
  if (n <= 0) return;
  // Each chunk is read straight into the memory that holds the target's writes.
  int32_t position = 1;
  for (int32_t remaining = n; remaining > 0; remaining -= kCopyChunk, position += kCopyChunk) {
    const int32_t size = std::min(remaining, kCopyChunk);
    slots.readAt(sourceSlot, position, slots.reserveHeld(targetSlot, size));
    slots.commitHeld(targetSlot, size);
  }
}

void removeWorkFiles(FileSlots& slots, const Bytes& workPrefix, bool decodedRows) {
  slots.remove(workPrefix + kFlagWorkFile);
  slots.remove(workPrefix + kPixelWorkFile);
  slots.remove(workPrefix + kFlagAWorkFile);
  slots.remove(workPrefix + kFlagBWorkFile);
  if (decodedRows) slots.remove(workPrefix + kDecodedWorkFile);
  slots.unlockDirectory();
}

}  // namespace veldrix
