/*
 * Each file service first passes through injected, which counts the call and decides whether it
 * fails; a call let through then goes on to MemoryHost, which does the real work. Services that
 * take a handle look up its file name first, so that faults can be matched by name. The call
 * counts, the remaining skips and diskFree change as a run proceeds, so a run is repeated by
 * copying a host from before it, not by using the same one again.
 */
#include "tests/faulty_host.h"

#include <algorithm>

namespace veldrix {

int FaultyHost::allCalls() const {
  int total = 0;
  for (int n : calls) total += n;
  return total;
}

// Every file service comes here first, once per call.
bool FaultyHost::injected(Op op, const Bytes& name, DosStatus& status) {
  ++calls[static_cast<size_t>(op)];
  fileCalls.push_back(op);
  // The call is already in the list here, so the first one sees size 1 and a call number of 0
  // matches none. A short write is not a failure: it passes on to writeFile, which cuts the count.
  if (callFault.call == fileCalls.size() && !callFault.shortWrite) {
    status = callFault.status;
    return true;
  }
  for (Fault& f : faults) {
    if (f.op != op || (!f.name.empty() && f.name != name)) continue;
    // With skip 2 the first two matching calls pass and the third fails, as does every later one,
    // since the entry stays in the list. A call skipped by one entry can still fail by a later
    // entry.
    if (f.skip > 0) {
      --f.skip;
      continue;
    }
    status = f.status;
    return true;
  }
  return false;
}

// A handle that is not open gives an empty name, which only faults without a name match.
Bytes FaultyHost::nameOf(int handle) const {
  const OpenFile* open = openedAs(handle);
  return open ? open->name : Bytes();
}

DosResult<FullName> FaultyHost::fullName(const Bytes& name) {
  DosStatus st;
  if (injected(Op::FullName, name, st)) return {{}, st};
  return MemoryHost::fullName(name);
}

DosResult<int> FaultyHost::openFile(const FullName& name, Access access, LinkRule links) {
  DosStatus st;
  if (injected(Op::Open, name.text, st)) return {-1, st};
  return MemoryHost::openFile(name, access, links);
}

DosStatus FaultyHost::createFile(const FullName& name, LinkRule links) {
  DosStatus st;
  if (injected(Op::Create, name.text, st)) return st;
  return MemoryHost::createFile(name, links);
}

DosStatus FaultyHost::closeFile(int handle) {
  DosStatus st;
  // The name has to be looked up before the handle is released.
  bool fails = injected(Op::Close, nameOf(handle), st);
  DosStatus released = MemoryHost::closeFile(handle);  // released even when the close fails
  if (!released.ok()) return released;
  return fails ? st : DosStatus{};
}

DosResult<int32_t> FaultyHost::readFile(int handle, char* buffer, int32_t count) {
  DosStatus st;
  if (injected(Op::Read, nameOf(handle), st)) return {0, st};
  DosResult<int32_t> got = MemoryHost::readFile(handle, buffer, count);
  if (got.ok()) ++reads;
  return got;
}

DosResult<int32_t> FaultyHost::writeFile(int handle, const char* bytes, int32_t count) {
  DosStatus st;
  if (injected(Op::Write, nameOf(handle), st)) return {0, st};
  const OpenFile* open = openedAs(handle);
  int32_t accepted = count;
  // A closed or read-only handle passes by the limits, so that MemoryHost answers for it.
  if (open && open->access != Access::ReadOnly && count > 0) {
    // Both limits can apply: 9 bytes asked become 4, and with 3 bytes free on the disk they become
    // 3.
    if (callFault.shortWrite && callFault.call == fileCalls.size()) accepted = count / 2;
    if (diskFree >= 0) accepted = static_cast<int32_t>(std::min<int64_t>(accepted, diskFree));
    // Reached on a full disk or when a 1-byte write is halved. In MS-DOS a write of 0 bytes sets
    // the file's length to the pointer, so a write cut to nothing is not passed on as one.
    if (accepted == 0) {
      // Nothing written; a pointer beyond the end still lengthens the file to it.
      Bytes& data = files[open->name].data;
      if (data.size() < static_cast<size_t>(open->offset)) {
        data.resize(static_cast<size_t>(open->offset), '\0');
      }
      ++writes;
      return {0, {}};
    }
  }
  DosResult<int32_t> put = MemoryHost::writeFile(handle, bytes, accepted);
  if (put.ok()) {
    ++writes;
    // Overwritten bytes use up space too, and deleting a file gives none back.
    if (diskFree >= 0) diskFree -= put.value;
  }
  return put;
}

DosResult<int64_t> FaultyHost::seekFile(int handle, int64_t offset, SeekFrom from) {
  DosStatus st;
  if (injected(Op::Seek, nameOf(handle), st)) return {0, st};
  if (openedAs(handle)) ++seeks;
  return MemoryHost::seekFile(handle, offset, from);
}

DosStatus FaultyHost::deleteFile(const FullName& name) {
  DosStatus st;
  if (injected(Op::Delete, name.text, st)) return st;
  return MemoryHost::deleteFile(name);
}

DosStatus FaultyHost::findFile(const FullName& name) {
  DosStatus st;
  if (injected(Op::Find, name.text, st)) return st;
  return MemoryHost::findFile(name);
}

}  // namespace veldrix
