// FileSlots: the only door to the disk. Every file is opened in a numbered slot (1 to 255) and
// every later operation names the slot. An operation either succeeds or ends the program through
// `fail`, which prints the failure report (fileslots/failure_report.h); no failure is ever handed
// back to the caller.
//
// Positions are 1-based and 32-bit signed: position p is the byte at file offset p - 1. A read
// past the end of a file delivers zero bytes for the missing part. A transfer is one
// operating-system call, with a repositioning only where the file does not already stand at the
// wanted offset; except that a slot may be told to hold its writes (holdWrites) and hand them
// over in transfers of up to 64 KiB, always before the bytes could be missed: before any read
// of the file, before the console prints, before a failure report.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "fileslots/failure_report.h"
#include "host/host.h"

namespace veldrix {

enum class OpenMode { Output, RandomAccess, ByteAccess };

class FileSlots {
 public:
  static constexpr int kLastSlot = 255;

  explicit FileSlots(Host& host) : host_(host) {}
  FileSlots(const FileSlots&) = delete;
  FileSlots& operator=(const FileSlots&) = delete;

  // Opens `name` in `slot` with current position 1. A missing file is created empty. An Output
  // slot writes nothing: closing it leaves the file empty, unless the file has another name (a
  // symbolic link in its place, a hard link, the same file open in another slot); such a file is
  // left as it is.
  void open(int slot, const Bytes& name, OpenMode mode, LinkRule links = LinkRule::Follow,
            Where where = Where::current());
  int32_t length(int slot, Where where = Where::current());
  void close(int slot, Where where = Where::current());
  void closeAll(Where where = Where::current());
  void remove(const Bytes& name, Where where = Where::current());
  void readAt(int slot, int32_t position, std::span<char> buffer, Where where = Where::current());
  void writeAt(int slot, int32_t position, std::span<const char> bytes,
               Where where = Where::current());
  void append(int slot, std::span<const char> bytes, Where where = Where::current());

  // From now until the slot is closed, its writes may be held in memory and handed to the
  // operating system together, in transfers of up to kHeldBytes. Held writes go to the file
  // when a write does not continue them or fills them up, before any read or length of the
  // same file and before a write to it through another slot, when the slot closes, at flushAll
  // (the console calls it before it prints anything), and before a failure report. A transfer
  // that fails then is reported then, as if the write had been made at that moment.
  void holdWrites(int slot);
  static constexpr int32_t kHeldBytes = 65536;

  // A write made in place: reserveHeldAt gives room for up to `maxBytes` bytes to be written at
  // `position`, and commitHeld(slot, count) then writes the first `count` of them there, with
  // the same transfers, at the same moments and with the same failures as writeAt would;
  // reserveHeld does the same at the slot's current position, as append. Where the slot holds
  // its writes and the room continues its held run (or begins one), the room lies in the memory
  // that holds them, so nothing is copied; otherwise (or when the room would not fit there, or
  // not start at a multiple of `alignment`) it is memory of its own, which commitHeld writes.
  // Reserving makes no transfer. Between the two, the slots may read other files and reserve
  // room in other slots, and nothing else may happen to this slot.
  std::span<char> reserveHeld(int slot, int32_t maxBytes, size_t alignment = 1,
                              Where where = Where::current());
  std::span<char> reserveHeldAt(int slot, int32_t position, int32_t maxBytes, size_t alignment = 1,
                                Where where = Where::current());
  void commitHeld(int slot, int32_t count, Where where = Where::current());
  // Hands every held write to the operating system and frees the memory that held them.
  void flushAll(Where where = Where::current());

  // Prints the failure report, closes every slot and ends the process with status 255.
  [[noreturn]] void fail(int code, Where where = Where::current());

  // Holds the work directory of `name` locked from the creation of the work files to their
  // removal, so that two runs sharing a work directory never mix their files.
  void lockDirectoryOf(const Bytes& name);
  void unlockDirectory();

  Host& host() { return host_; }
  bool isOpen(int slot) const { return slot >= 1 && slot <= kLastSlot && slots_[slot].has_value(); }
  int32_t currentPosition(int slot) const { return slots_[slot]->position; }
  Access grantedAccess(int slot) const { return slots_[slot]->access; }

 private:
  struct Slot {
    OpenMode mode;
    Access access;
    int handle;
    int32_t position;    // where the next append goes
    int64_t fileOffset;  // where the operating system's file pointer stands
    bool emptyOnClose;   // Output slots: cut the file to length 0 when closing
    Bytes resolvedName;
  };

  // Room handed out by reserveHeldAt and not yet committed.
  enum class Reserved { None, InHeld, Apart };

  // Writes held for a slot: `length` bytes that belong at file offsets from `offset` on.
  struct HeldWrites {
    bool enabled = false;
    // `capacity` bytes, allocated at the first held write: kHeldBytes, more once room reserved
    // beyond them is asked for, so that the bytes past a full run wait there for the next one.
    std::unique_ptr<char[]> data;
    int32_t capacity = 0;
    int64_t offset = 0;
    int32_t length = 0;
    Reserved reserved = Reserved::None;
    int32_t reservedPosition = 0;
    std::unique_ptr<char[]> apart;  // the room of its own, when the held memory cannot take it
    int32_t apartCapacity = 0;
  };

  FullName resolve(const Bytes& name, Where where);
  void tryOpen(int slot, const FullName& resolved, OpenMode mode, Access access, LinkRule links,
               bool mayCreate, Where where);
  void positionAt(Slot& s, int64_t offset, Where where);
  void transfer(int slot, int32_t position, char* data, int32_t count, bool isRead, Where where);
  bool cutsOnClose(const Slot& s);
  void writeThrough(int slot, int64_t offset, const char* data, int32_t count, Where where);
  bool hold(int slot, int64_t offset, const char* data, int32_t count, Where where);
  bool roomInHeld(HeldWrites& h, int32_t end);
  void holdInPlace(int slot, int64_t offset, int32_t count, Where where);
  void flushHeld(int slot, Where where);
  void flushSameFile(int slot, bool includingThisSlot, Where where);
  void flushAllQuietly();
  void dropHeld(int slot);
  void release(int slot);
  void closeQuietly();
  [[noreturn]] void failOnCritical(const DosStatus& status, Where where);
  [[noreturn]] void failTransfer(const DosStatus& status, Where where);

  Host& host_;
  std::array<std::optional<Slot>, kLastSlot + 1> slots_;
  std::array<HeldWrites, kLastSlot + 1> held_;
  std::vector<int> slotsWithHeldWrites_;  // in the order their held runs began
};

}  // namespace veldrix
