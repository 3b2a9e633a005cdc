#include "fileslots/file_slots.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

#include "dos/dos_names.h"

namespace veldrix {

namespace {

constexpr int32_t kMaxPosition = std::numeric_limits<int32_t>::max();

// The most memory a slot's held writes take: a full run and room reserved after it, kept below
// 128 KiB, from which the C library's allocator would give each block by a system call of its
// own.
constexpr int32_t kMostHeld = 2 * FileSlots::kHeldBytes - 64;

bool isSharingOrLock(int extended) {
  return extended == dos::kSharingViolation || extended == dos::kLockViolation;
}

// Why a file could not be looked for or deleted. A host that enters the directories of a name
// one by one can find no free handle for one, or a directory that may not be searched: those
// keep their reasons. Every other refusal is "File not found".
FailureCode removalFailure(const DosStatus& status) {
  if (status.code == dos::kNoFreeHandle) return kTooManyFiles;
  if (status.code == dos::kAccessDenied) return kPathFileAccessError;
  return kFileNotFound;
}

}  // namespace

FullName FileSlots::resolve(const Bytes& name, Where where) {
  DosResult<FullName> full = host_.fullName(name);
  if (!full.ok()) {
    if (full.status.code == dos::kFailedOnCritical) failOnCritical(full.status, where);
    if (full.status.code == dos::kInvalidDrive) fail(kDeviceUnavailable, where);
    if (full.status.code == dos::kPathNotFound) fail(kPathNotFound, where);
    fail(kBadFileName, where);
  }
  if (!keepsNameRules(full.value.text)) fail(kBadFileName, where);
  return full.value;
}

void FileSlots::open(int slot, const Bytes& name, OpenMode mode, LinkRule links, Where where) {
  if (slot < 1 || slot > kLastSlot || name.empty()) fail(kBadFileNameOrNumber, where);
  FullName resolved = resolve(name, where);
  if (slots_[slot]) fail(kFileAlreadyOpen, where);
  for (const auto& other : slots_) {
    if (other && other->resolvedName == resolved.text &&
        (mode == OpenMode::Output || other->mode == OpenMode::Output)) {
      fail(kFileAlreadyOpen, where);
    }
  }
  Access wanted = mode == OpenMode::Output ? Access::WriteOnly : Access::ReadWrite;
  tryOpen(slot, resolved, mode, wanted, links, true, where);
}

// One attempt of the open with the given access, and what follows from its outcome: success,
// the creation of a missing file, a weaker access, or the failure report.
void FileSlots::tryOpen(int slot, const FullName& resolved, OpenMode mode, Access access,
                        LinkRule links, bool mayCreate, Where where) {
  // An Output slot is only ever cut, never written through: a symbolic link in its place is
  // opened as the link, so that the cut cannot reach the file it points to.
  LinkRule rule = mode == OpenMode::Output && links == LinkRule::Follow ? LinkRule::AsLink : links;
  DosResult<int> opened = host_.openFile(resolved, access, rule);
  if (opened.ok()) {
    slots_[slot] = Slot{mode, access, opened.value, 1, 0, mode == OpenMode::Output, resolved.text};
    return;
  }
  const DosStatus& st = opened.status;
  bool output = mode == OpenMode::Output;
  switch (st.code) {
    case dos::kFailedOnCritical: failOnCritical(st, where);
    case dos::kFileNotFound: {
      if (!mayCreate) fail(kFileNotFound, where);
      DosStatus created = host_.createFile(resolved, links);
      if (created.ok()) return tryOpen(slot, resolved, mode, access, links, false, where);
      if (created.code == dos::kFailedOnCritical) failOnCritical(created, where);
      if (created.code == dos::kAccessDenied) {
        fail(created.extended == dos::kCannotMakeEntry ? kTooManyFiles : kPathFileAccessError,
             where);
      }
      if (created.code == dos::kFileNotFound) fail(kFileNotFound, where);
      if (created.code == dos::kNoFreeHandle) fail(kTooManyFiles, where);
      fail(output ? kTooManyFiles : kPathFileAccessError, where);
    }
    case dos::kPathNotFound: fail(kPathNotFound, where);
    case dos::kNoFreeHandle: fail(kTooManyFiles, where);
    case dos::kInvalidDrive: fail(kDeviceUnavailable, where);
    case dos::kAccessDenied:
      if (!output && access != Access::ReadOnly) {
        Access weaker = access == Access::ReadWrite ? Access::WriteOnly : Access::ReadOnly;
        return tryOpen(slot, resolved, mode, weaker, links, mayCreate, where);
      }
      fail(isSharingOrLock(st.extended) ? kPermissionDenied : kPathFileAccessError, where);
    default: fail(output ? kTooManyFiles : kPathFileAccessError, where);
  }
}

int32_t FileSlots::length(int slot, Where where) {
  if (!isOpen(slot)) fail(kBadFileNameOrNumber, where);
  flushSameFile(slot, true, where);
  Slot& s = *slots_[slot];
  DosResult<int64_t> end = host_.seekFile(s.handle, 0, SeekFrom::End);
  if (!end.ok()) {
    if (end.status.code == dos::kFailedOnCritical) failOnCritical(end.status, where);
    fail(kBadRecordNumber, where);
  }
  DosResult<int64_t> back = host_.seekFile(s.handle, s.fileOffset, SeekFrom::Start);
  if (!back.ok()) {
    if (back.status.code == dos::kFailedOnCritical) failOnCritical(back.status, where);
    fail(kBadRecordNumber, where);
  }
  return end.value > kMaxPosition ? kMaxPosition : static_cast<int32_t>(end.value);
}

// An Output slot leaves its file empty when it closes. A file that has another name (a hard
// link, a symbolic link that led to it, the same file open in another slot) is not cut: the
// removal that follows in the making of a fresh file takes away this name only.
bool FileSlots::cutsOnClose(const Slot& s) {
  return s.mode == OpenMode::Output && s.emptyOnClose && host_.hasNoOtherName(s.handle);
}

void FileSlots::release(int slot) {
  dropHeld(slot);
  if (slots_[slot]) host_.closeFile(slots_[slot]->handle);
  slots_[slot].reset();
}

void FileSlots::close(int slot, Where where) {
  if (slot < 1 || slot > kLastSlot) fail(kBadFileNameOrNumber, where);
  if (!slots_[slot]) return;
  flushHeld(slot, where);
  dropHeld(slot);
  Slot s = *slots_[slot];
  if (cutsOnClose(s)) {
    // Cut the file to length 0: a write of zero bytes at its start.
    DosResult<int64_t> start = host_.seekFile(s.handle, 0, SeekFrom::Start);
    DosStatus cut = start.status;
    if (start.ok()) cut = host_.writeFile(s.handle, nullptr, 0).status;
    if (!cut.ok()) {
      release(slot);
      failTransfer(cut, where);
    }
  }
  slots_[slot].reset();
  DosStatus closed = host_.closeFile(s.handle);
  if (!closed.ok()) failTransfer(closed, where);
}

void FileSlots::closeAll(Where where) {
  for (int slot = 1; slot <= kLastSlot; ++slot) close(slot, where);
}

void FileSlots::closeQuietly() {
  for (int slot = 1; slot <= kLastSlot; ++slot) {
    if (!slots_[slot]) continue;
    Slot& s = *slots_[slot];
    if (cutsOnClose(s) && host_.seekFile(s.handle, 0, SeekFrom::Start).ok()) {
      host_.writeFile(s.handle, nullptr, 0);
    }
    release(slot);
  }
}

void FileSlots::remove(const Bytes& name, Where where) {
  if (name.empty()) fail(kBadFileNameOrNumber, where);
  FullName resolved = resolve(name, where);
  DosStatus found = host_.findFile(resolved);
  if (!found.ok()) {
    if (found.code == dos::kFailedOnCritical) failOnCritical(found, where);
    fail(removalFailure(found), where);
  }
  for (const auto& s : slots_) {
    if (s && s->resolvedName == resolved.text) fail(kFileAlreadyOpen, where);
  }
  DosStatus deleted = host_.deleteFile(resolved);
  if (deleted.ok()) return;
  if (deleted.code == dos::kFailedOnCritical) failOnCritical(deleted, where);
  fail(removalFailure(deleted), where);
}

void FileSlots::readAt(int slot, int32_t position, std::span<char> buffer, Where where) {
  if (position <= 0) fail(kBadRecordNumber, where);
  transfer(slot, position, buffer.data(), static_cast<int32_t>(buffer.size()), true, where);
}

void FileSlots::writeAt(int slot, int32_t position, std::span<const char> bytes, Where where) {
  if (position <= 0) fail(kBadRecordNumber, where);
  transfer(slot, position, const_cast<char*>(bytes.data()), static_cast<int32_t>(bytes.size()),
           false, where);
}

void FileSlots::append(int slot, std::span<const char> bytes, Where where) {
  if (!isOpen(slot)) fail(kBadFileNameOrNumber, where);
  transfer(slot, slots_[slot]->position, const_cast<char*>(bytes.data()),
           static_cast<int32_t>(bytes.size()), false, where);
}

void FileSlots::positionAt(Slot& s, int64_t offset, Where where) {
  if (s.fileOffset == offset) return;
  DosResult<int64_t> moved = host_.seekFile(s.handle, offset, SeekFrom::Start);
  if (!moved.ok()) {
    if (moved.status.code == dos::kFailedOnCritical) failOnCritical(moved.status, where);
    fail(kBadRecordNumber, where);
  }
  s.fileOffset = offset;
}

void FileSlots::transfer(int slot, int32_t position, char* data, int32_t count, bool isRead,
                         Where where) {
  if (!isOpen(slot)) fail(kBadFileNameOrNumber, where);
  Slot& s = *slots_[slot];
  if (s.mode == OpenMode::Output) fail(kBadFileMode, where);
  if (count == 0) return;
  int64_t offset = static_cast<int64_t>(position) - 1;
  int64_t next = static_cast<int64_t>(position) + count;
  if (isRead) {
    flushSameFile(slot, true, where);
    positionAt(s, offset, where);
    DosResult<int32_t> got = host_.readFile(s.handle, data, count);
    if (!got.ok()) failTransfer(got.status, where);
    std::memset(data + got.value, 0, static_cast<size_t>(count - got.value));
    s.fileOffset = offset + got.value;
    next = static_cast<int64_t>(position) + got.value;
  } else {
    flushSameFile(slot, false, where);
    // A write that would leave the position range goes out at once, so that it fails in the
    // same order as an unheld one: first the disk, then the position.
    if (next > kMaxPosition || !hold(slot, offset, data, count, where)) {
      flushHeld(slot, where);
      writeThrough(slot, offset, data, count, where);
    }
  }
  if (next > kMaxPosition) fail(kBadRecordNumber, where);
  s.position = static_cast<int32_t>(next);
}

// One write of the operating system at `offset`. A short one closes the slot: the disk is full.
void FileSlots::writeThrough(int slot, int64_t offset, const char* data, int32_t count,
                             Where where) {
  Slot& s = *slots_[slot];
  positionAt(s, offset, where);
  DosResult<int32_t> put = host_.writeFile(s.handle, data, count);
  if (!put.ok()) failTransfer(put.status, where);
  s.fileOffset = offset + put.value;
  if (put.value < count) {
    release(slot);
    fail(kDiskFull, where);
  }
}

void FileSlots::holdWrites(int slot) {
  if (isOpen(slot)) held_[slot].enabled = true;
}

// Takes the write into the slot's held run; false when the slot does not hold its writes.
bool FileSlots::hold(int slot, int64_t offset, const char* data, int32_t count, Where where) {
  HeldWrites& h = held_[slot];
  if (!h.enabled) return false;
  if (!h.data) {
    h.data.reset(new (std::nothrow) char[kHeldBytes]);
    if (!h.data) return false;  // no memory to hold it: written at once
    h.capacity = kHeldBytes;
  }
  // The run holds one stretch of the file: a write must start inside it or right after it.
  if (h.length > 0 && (offset < h.offset || offset > h.offset + h.length)) flushHeld(slot, where);
  while (count > 0) {
    if (h.length == 0) {
      h.offset = offset;
      slotsWithHeldWrites_.push_back(slot);
    }
    auto at = static_cast<int32_t>(offset - h.offset);
    int32_t part = std::min(count, kHeldBytes - at);
    std::memcpy(h.data.get() + at, data, static_cast<size_t>(part));
    h.length = std::max(h.length, at + part);
    data += part;
    offset += part;
    count -= part;
    if (h.length == kHeldBytes) flushHeld(slot, where);
  }
  return true;
}

// Memory for the held run and `maxBytes` after it, grown (the run moved along) when the run's
// memory is too small; false when it cannot be had.
bool FileSlots::roomInHeld(HeldWrites& h, int32_t maxBytes) {
  const int64_t end = static_cast<int64_t>(h.length) + maxBytes;
  if (end <= h.capacity) return true;
  if (end > kMostHeld) return false;
  const int32_t capacity = std::min(kMostHeld, kHeldBytes + maxBytes);
  std::unique_ptr<char[]> grown(new (std::nothrow) char[static_cast<size_t>(capacity)]);
  if (!grown) return false;
  if (h.length > 0) std::memcpy(grown.get(), h.data.get(), static_cast<size_t>(h.length));
  h.data = std::move(grown);
  h.capacity = capacity;
  return true;
}

std::span<char> FileSlots::reserveHeld(int slot, int32_t maxBytes, size_t alignment, Where where) {
  if (!isOpen(slot)) fail(kBadFileNameOrNumber, where);
  return reserveHeldAt(slot, slots_[slot]->position, maxBytes, alignment, where);
}

std::span<char> FileSlots::reserveHeldAt(int slot, int32_t position, int32_t maxBytes,
                                         size_t alignment, Where where) {
  if (!isOpen(slot)) fail(kBadFileNameOrNumber, where);
  const Slot& s = *slots_[slot];
  HeldWrites& h = held_[slot];
  const size_t size = static_cast<size_t>(std::max(maxBytes, 0));
  h.reservedPosition = position;
  // The room continues the held run (or begins one), as a write there would.
  const int64_t offset = static_cast<int64_t>(position) - 1;
  if (h.enabled && s.mode != OpenMode::Output && position > 0 &&
      (h.length == 0 || offset == h.offset + h.length) &&
      roomInHeld(h, static_cast<int32_t>(size))) {
    char* room = h.data.get() + h.length;
    if (reinterpret_cast<uintptr_t>(room) % alignment == 0) {
      h.reserved = Reserved::InHeld;
      return {room, size};
    }
  }
  if (h.apartCapacity < static_cast<int64_t>(size)) {
    h.apart.reset(new (std::nothrow) char[size]);
    if (!h.apart) fail(kOutOfStringSpace, where);
    h.apartCapacity = static_cast<int32_t>(size);
  }
  h.reserved = Reserved::Apart;
  return {h.apart.get(), size};
}

void FileSlots::commitHeld(int slot, int32_t count, Where where) {
  if (!isOpen(slot)) fail(kBadFileNameOrNumber, where);
  HeldWrites& h = held_[slot];
  const Reserved reserved = std::exchange(h.reserved, Reserved::None);
  const int32_t position = h.reservedPosition;
  if (reserved == Reserved::None) fail(kIllegalFunctionCall, where);
  if (reserved == Reserved::Apart) {
    writeAt(slot, position, std::span<const char>(h.apart.get(), static_cast<size_t>(count)),
            where);
    return;
  }
  // What transfer does for a write that continues the held run.
  if (count == 0) return;
  Slot& s = *slots_[slot];
  flushSameFile(slot, false, where);
  const int64_t next = static_cast<int64_t>(position) + count;
  if (next > kMaxPosition) {
    const int32_t at = h.length;
    flushHeld(slot, where);
    writeThrough(slot, position - 1, h.data.get() + at, count, where);
    fail(kBadRecordNumber, where);
  }
  holdInPlace(slot, static_cast<int64_t>(position) - 1, count, where);
  s.position = static_cast<int32_t>(next);
}

// Takes `count` bytes for `offset` that already lie right after the slot's held run into it,
// handing each full run over as hold does; what lies past a full run moves to the start of the
// next.
void FileSlots::holdInPlace(int slot, int64_t offset, int32_t count, Where where) {
  HeldWrites& h = held_[slot];
  if (h.length == 0) {
    h.offset = offset;
    slotsWithHeldWrites_.push_back(slot);
  }
  h.length += count;
  while (h.length >= kHeldBytes) {
    const int32_t beyond = h.length - kHeldBytes;
    h.length = 0;  // taken out before the transfer, which may end the run
    std::erase(slotsWithHeldWrites_, slot);
    writeThrough(slot, h.offset, h.data.get(), kHeldBytes, where);
    if (beyond > 0) {
      std::memmove(h.data.get(), h.data.get() + kHeldBytes, static_cast<size_t>(beyond));
      h.offset += kHeldBytes;
      h.length = beyond;
      slotsWithHeldWrites_.push_back(slot);
    }
  }
}

void FileSlots::flushHeld(int slot, Where where) {
  HeldWrites& h = held_[slot];
  if (h.length == 0) return;
  int32_t count = h.length;
  h.length = 0;  // taken out before the transfer, which may end the run
  std::erase(slotsWithHeldWrites_, slot);
  writeThrough(slot, h.offset, h.data.get(), count, where);
}

// Held writes on the file that `slot` has open, through other slots and, for a read, this one.
void FileSlots::flushSameFile(int slot, bool includingThisSlot, Where where) {
  for (size_t i = 0; i < slotsWithHeldWrites_.size();) {
    int other = slotsWithHeldWrites_[i];
    bool sameFile = other == slot ? includingThisSlot
                                  : slots_[other]->resolvedName == slots_[slot]->resolvedName;
    if (sameFile) {
      flushHeld(other, where);  // takes it out of the list
    } else {
      ++i;
    }
  }
}

void FileSlots::flushAll(Where where) {
  while (!slotsWithHeldWrites_.empty()) flushHeld(slotsWithHeldWrites_.front(), where);
  for (HeldWrites& h : held_) {
    h.data.reset();
    h.capacity = 0;
    h.apart.reset();
    h.apartCapacity = 0;
  }
}

// Before a failure report: whatever can still be written goes to the files, and nothing that
// goes wrong now changes the report.
void FileSlots::flushAllQuietly() {
  std::vector<int> pending;
  pending.swap(slotsWithHeldWrites_);
  for (int slot : pending) {
    HeldWrites& h = held_[slot];
    Slot& s = *slots_[slot];
    int32_t count = h.length;
    h.length = 0;
    if (s.fileOffset != h.offset && !host_.seekFile(s.handle, h.offset, SeekFrom::Start).ok()) {
      continue;
    }
    s.fileOffset = h.offset;
    DosResult<int32_t> put = host_.writeFile(s.handle, h.data.get(), count);
    s.fileOffset += put.value;
  }
}

void FileSlots::dropHeld(int slot) {
  held_[slot] = HeldWrites{};
  std::erase(slotsWithHeldWrites_, slot);
}

void FileSlots::failOnCritical(const DosStatus& status, Where where) {
  fail(failureForCriticalCondition(status.extended), where);
}

void FileSlots::failTransfer(const DosStatus& status, Where where) {
  if (status.code == dos::kFailedOnCritical) failOnCritical(status, where);
  fail(isSharingOrLock(status.extended) ? kPermissionDenied : kPathFileAccessError, where);
}

void FileSlots::fail(int code, Where where) {
  flushAllQuietly();
  writeFailureReport(host_, code, where);
  closeQuietly();
  endFailedRun(host_);
}

void FileSlots::lockDirectoryOf(const Bytes& name) {
  DosResult<FullName> full = host_.fullName(name);
  if (full.ok()) host_.lockDirectory(directoryOf(full.value));
}

void FileSlots::unlockDirectory() {
  host_.unlockDirectory();
}

}  // namespace veldrix
