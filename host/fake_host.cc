/*
 * Keeps an MS-DOS file system for drive C: in maps, so that tests run file services without a disk
 * and make them fail on demand. The services that open, change or look for files first go through
 * injected, which counts the call and may supply a planned failure; the built-in refusals come
 * after it. A handle holds a full name, an access and a pointer but no data, so transfers look the
 * file up by name and a write through one handle is seen at once through another.
 */
#include "host/fake_host.h"

#include <algorithm>

#include "dos/dos_names.h"

namespace veldrix {

FakeHost::FakeHost() {
  directories.insert("C:\\");
}

void FakeHost::exitProcess(int status) {
  // Cleared before the throw, since nothing after it runs.
  keyInputActive = false;
  throw ProcessExit{status};
}

void FakeHost::type(const Bytes& bytes) {
  for (unsigned char c : bytes) keys.push_back({Key::Char, c});
}

void FakeHost::addDirectory(const Bytes& fullName) {
  std::vector<Bytes> pieces = splitPath(fullName);
  Bytes path = pieces[0];
  for (size_t i = 1; i < pieces.size(); ++i) {
    // An empty piece would put a doubled backslash into the key. Pieces C:, A and B insert C:\A,
    // then C:\A\B.
    if (pieces[i].empty()) continue;
    path += "\\" + pieces[i];
    directories.insert(path);
  }
}

void FakeHost::addFile(const Bytes& fullName, const Bytes& data, bool readOnly, bool otherName) {
  // Replaces a file already there and adds no directory: openFile answers kPathNotFound until the
  // directory is in the set.
  files[fullName] = File{data, readOnly, otherName};
}

Key FakeHost::readKey() {
  if (keys.empty()) return {Key::EndOfInput, 0};
  Key k = keys.front();
  keys.pop_front();
  return k;
}

int FakeHost::allCalls() const {
  int total = 0;
  for (int n : calls) total += n;
  return total;
}

// Every file service comes here first, once per call.
bool FakeHost::injected(Op op, const Bytes& name, DosStatus& status) {
  // Counted before any fault is looked at, so that failed calls count too and fileCalls.size() is
  // the 1-based number of the current call.
  ++calls[static_cast<size_t>(op)];
  fileCalls.push_back(op);
  // The size is at least 1 here, so a call of 0 matches nothing. A short write passes through, as
  // writeFile applies it.
  if (callFault.call == fileCalls.size() && !callFault.shortWrite) {
    status = callFault.status;
    return true;
  }
  for (Fault& f : faults) {
    if (f.op != op || (!f.name.empty() && f.name != name)) continue;
    // A fault is not used up: with skip 2, the first two matching calls pass it and the third and
    // later ones fail. A skipped call still goes on to the faults after it.
    if (f.skip > 0) {
      --f.skip;
      continue;
    }
    status = f.status;
    return true;
  }
  return false;
}

bool FakeHost::directoryExists(const Bytes& fullName) const {
  return directories.count(directoryOfFullName(fullName)) != 0;
}

DosResult<FullName> FakeHost::fullName(const Bytes& name) {
  DosStatus st;
  if (injected(Op::FullName, name, st)) return {{}, st};
  DosName parsed = parseDosName(name);
  // A drive of 0 means that the name gave none; C is then used.
  if (parsed.drive != 0 && parsed.drive != 'C') return {{}, DosStatus::failure(dos::kInvalidDrive)};
  return {formFullName(parsed, 'C', currentDirectory), {}};
}

DosResult<int> FakeHost::openFile(const FullName& full, Access access, LinkRule) {
  const Bytes& name = full.text;
  DosStatus st;
  if (injected(Op::Open, name, st)) return {-1, st};
  if (!directoryExists(name)) return {-1, DosStatus::failure(dos::kPathNotFound)};
  if (directories.count(name)) return {-1, DosStatus::failure(dos::kAccessDenied)};
  auto file = files.find(name);
  if (file == files.end()) return {-1, DosStatus::failure(dos::kFileNotFound)};
  if (file->second.readOnly && access != Access::ReadOnly) {
    return {-1, DosStatus::failure(dos::kAccessDenied)};
  }
  // Numbers are not reused, so a closed handle cannot come to mean a later file.
  int handle = nextHandle_++;
  handles_[handle] = Handle{name, access, 0};
  return {handle, {}};
}

DosStatus FakeHost::createFile(const FullName& full, LinkRule) {
  const Bytes& name = full.text;
  DosStatus st;
  if (injected(Op::Create, name, st)) return st;
  if (!directoryExists(name)) return DosStatus::failure(dos::kPathNotFound);
  if (directories.count(name)) return DosStatus::failure(dos::kAccessDenied);
  // try_emplace leaves an existing file's data and attributes as they are.
  files.try_emplace(name);
  return {};
}

DosStatus FakeHost::closeFile(int handle) {
  auto h = handles_.find(handle);
  DosStatus st;
  // The name is read before the erase below. An unknown handle still counts as a call, but its
  // kInvalidHandle wins over an injected status.
  bool fails = injected(Op::Close, h == handles_.end() ? "" : h->second.name, st);
  if (h == handles_.end()) return DosStatus::failure(dos::kInvalidHandle);
  handles_.erase(h);  // released even when the close reports a failure
  return fails ? st : DosStatus{};
}

bool FakeHost::hasNoOtherName(int handle) {
  auto h = handles_.find(handle);
  if (h == handles_.end()) return false;
  auto file = files.find(h->second.name);
  if (file == files.end() || file->second.otherName) return false;
  for (const auto& [other, open] : handles_) {
    if (other != handle && open.name == h->second.name) return false;
  }
  return true;
}

DosResult<int32_t> FakeHost::readFile(int handle, char* buffer, int32_t count) {
  Handle& h = handles_.at(handle);
  DosStatus st;
  if (injected(Op::Read, h.name, st)) return {0, st};
  if (h.access == Access::WriteOnly) return {0, DosStatus::failure(dos::kAccessDenied)};
  ++reads;
  const Bytes& data = files[h.name].data;
  // The pointer may lie beyond the end: at 8 in a file of 6 bytes, -2 becomes 0 and nothing is
  // read.
  int64_t available = std::max<int64_t>(0, static_cast<int64_t>(data.size()) - h.offset);
  auto n = static_cast<int32_t>(std::min<int64_t>(count, available));
  if (n > 0) std::copy_n(data.data() + h.offset, n, buffer);
  h.offset += n;
  return {n, {}};
}

DosResult<int32_t> FakeHost::writeFile(int handle, const char* bytes, int32_t count) {
  Handle& h = handles_.at(handle);
  DosStatus st;
  if (injected(Op::Write, h.name, st)) return {0, st};
  if (h.access == Access::ReadOnly) return {0, DosStatus::failure(dos::kAccessDenied)};
  ++writes;
  Bytes& data = files[h.name].data;
  if (count == 0) {
    // Cuts or lengthens the file to the pointer, without charging diskFree.
    data.resize(static_cast<size_t>(h.offset));
    return {0, {}};
  }
  int32_t accepted = count;
  if (callFault.shortWrite && callFault.call == fileCalls.size()) accepted = count / 2;
  // The limits add up: 10 bytes asked, halved to 5, with diskFree at 3, gives 3 accepted and still
  // a successful status. Overwritten bytes are charged as well.
  if (diskFree >= 0) accepted = static_cast<int32_t>(std::min<int64_t>(accepted, diskFree));
  if (diskFree >= 0) diskFree -= accepted;
  // Writing 2 bytes at 8 in a file of 6 makes it 10 long, with zeros at 6 and 7.
  if (data.size() < static_cast<size_t>(h.offset + accepted)) {
    data.resize(static_cast<size_t>(h.offset + accepted), '\0');
  }
  std::copy_n(bytes, accepted, data.begin() + h.offset);
  h.offset += accepted;
  return {accepted, {}};
}

DosResult<int64_t> FakeHost::seekFile(int handle, int64_t offset, SeekFrom from) {
  Handle& h = handles_.at(handle);
  DosStatus st;
  if (injected(Op::Seek, h.name, st)) return {0, st};
  ++seeks;
  int64_t base = from == SeekFrom::Start     ? 0
                 : from == SeekFrom::Current ? h.offset
                                             : static_cast<int64_t>(files[h.name].data.size());
  // Refused before the pointer is changed, so it stays where it was; there is no upper limit.
  if (base + offset < 0) return {0, DosStatus::failure(dos::kInvalidFunction)};
  h.offset = base + offset;
  return {h.offset, {}};
}

DosStatus FakeHost::deleteFile(const FullName& full) {
  const Bytes& name = full.text;
  DosStatus st;
  if (injected(Op::Delete, name, st)) return st;
  auto file = files.find(name);
  if (file == files.end()) return DosStatus::failure(dos::kFileNotFound);
  if (file->second.readOnly) return DosStatus::failure(dos::kAccessDenied);
  // As on the real host: a file with no other name is not deleted while it is open.
  for (const auto& [handle, open] : handles_) {
    if (open.name == name && !file->second.otherName) {
      return {dos::kAccessDenied, dos::kSharingViolation};
    }
  }
  files.erase(file);
  return {};
}

DosStatus FakeHost::findFile(const FullName& full) {
  const Bytes& name = full.text;
  DosStatus st;
  if (injected(Op::Find, name, st)) return st;
  if (!directoryExists(name)) return DosStatus::failure(dos::kPathNotFound);
  // Directories are kept in a set of their own, so the name of one gives kNoMoreFiles.
  return files.count(name) ? DosStatus{} : DosStatus::failure(dos::kNoMoreFiles);
}

}  // namespace veldrix
