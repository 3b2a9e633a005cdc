/*
 * Creates the work files and the output file afresh in their slots, copies bytes from a slot to
 * the end of the output, and finally deletes the work files. createImageFiles takes the directory
 * lock that removeWorkFiles gives back, so the second must follow the first.
 */
#include "mag/work_files.h"

#include <algorithm>
#include <array>

#include "fileslots/slot_numbers.h"

namespace veldrix {

// The Output open gives remove a file to delete even when none existed, so the ByteAccess open
// starts without old bytes.
void createFresh(FileSlots& slots, int slot, const Bytes& name, LinkRule links) {
  slots.open(slot, name, OpenMode::Output, links);
  slots.close(slot);  // leaves the file empty
  slots.remove(name);
  slots.open(slot, name, OpenMode::ByteAccess, links);
}

void createImageFiles(FileSlots& slots, const Bytes& workPrefix, const Bytes& imageName) {
  // Work files may lie in a shared directory: a symbolic link in their place is never followed.
  slots.lockDirectoryOf(workPrefix + kFlagWorkFile);
  createFresh(slots, kFlagSlot, workPrefix + kFlagWorkFile, LinkRule::Refuse);
  createFresh(slots, kPixelSlot, workPrefix + kPixelWorkFile, LinkRule::Refuse);
  createFresh(slots, kFlagASlot, workPrefix + kFlagAWorkFile, LinkRule::Refuse);
  createFresh(slots, kFlagBSlot, workPrefix + kFlagBWorkFile, LinkRule::Refuse);
  createFresh(slots, kOutputSlot, imageName + ".mag", LinkRule::Follow);
}

void chunkedCopy(FileSlots& slots, int32_t n, int sourceSlot) {
  std::array<char, 256> chunk;
  int32_t position = 1;
  // With n = 600 this reads 256 bytes at 1, 256 at 257 and 88 at 513; zero or negative n copies
  // nothing.
  for (int32_t remaining = n; remaining > 0; remaining -= 256, position += 256) {
    std::span<char> part(chunk.data(), static_cast<size_t>(std::min<int32_t>(remaining, 256)));
    slots.readAt(sourceSlot, position, part);
    slots.append(kOutputSlot, part);
  }
}

void removeWorkFiles(FileSlots& slots, const Bytes& workPrefix) {
  slots.remove(workPrefix + kFlagWorkFile);
  slots.remove(workPrefix + kPixelWorkFile);
  slots.remove(workPrefix + kFlagAWorkFile);
  slots.remove(workPrefix + kFlagBWorkFile);
  // Comes last so that the removals happen under the lock.
  slots.unlockDirectory();
}

}  // namespace veldrix
