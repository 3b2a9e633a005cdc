/*
 * Keeps a small DOS drive C: in maps and sets and answers the host's file services from them. A
 * name is first made full by fullName; openFile then gives a handle whose entry holds that full
 * name, the access and a file pointer. Reads, writes and seeks find the entry by handle and look
 * the data up in `files` by name at each call, so handles on one file share its bytes but not
 * their pointers. Refusals come back as a DosStatus, checked before anything is changed.
 */
#include "host/memory_host.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "dos/dos_names.h"

namespace veldrix {

MemoryHost::MemoryHost() {
  // The root is spelled with its trailing backslash, unlike the names addDirectory stores. Without
  // this entry a file such as C:\F would be refused with path not found.
  directories.insert("C:\\");
}

void MemoryHost::exitProcess(int status) {
  // Both fields are set first, because neither the hook nor the throw comes back here.
  keyInputActive = false;
  exitStatus = status;
  if (exitHook) exitHook(status);
#if defined(__cpp_exceptions)
  throw ProcessExit{status};
#else
  std::exit(status);
#endif
}

#if defined(__cpp_exceptions)
// A program that returns without calling exitProcess gets the host's exitStatus: -1 on a fresh
// host, or the status of an earlier run, as nothing here resets it. Exceptions of other types pass
// through.
int runToExit(MemoryHost& host, const std::function<void(Host&)>& program) {
  try {
    program(host);
  } catch (const ProcessExit& e) {
    return e.status;
  }
  return host.exitStatus;
}
#endif

void MemoryHost::type(const Bytes& bytes) {
  // Taken as unsigned, a byte of 0xE9 is queued as 233, not as a negative number where char is
  // signed.
  for (unsigned char c : bytes) keys.push_back({Key::Char, c});
}

void MemoryHost::addDirectory(const Bytes& fullName) {
  std::vector<Bytes> pieces = splitPath(fullName);
  Bytes path = pieces[0];
  for (size_t i = 1; i < pieces.size(); ++i) {
    // Empty pieces, as from a doubled or trailing backslash, add nothing. C:\A\B inserts C:\A,
    // then C:\A\B.
    if (pieces[i].empty()) continue;
    path += "\\" + pieces[i];
    directories.insert(path);
  }
}

void MemoryHost::addFile(const Bytes& fullName, Bytes data, bool readOnly, bool otherName) {
  // Replaces a file of the same name, flags included. The directory is neither checked nor added,
  // so the caller adds it first.
  files[fullName] = File{std::move(data), readOnly, otherName};
}

// The pointer leads into the handle map and holds until that handle is closed.
const MemoryHost::OpenFile* MemoryHost::openedAs(int handle) const {
  auto h = handles_.find(handle);
  return h == handles_.end() ? nullptr : &h->second;
}

Key MemoryHost::readKey() {
  if (keys.empty()) return {Key::EndOfInput, 0};
  Key k = keys.front();
  keys.pop_front();
  return k;
}

// Looks for the directory that holds the name, not for the name itself: for C:\DIR\A it asks about
// C:\DIR.
bool MemoryHost::directoryExists(const Bytes& fullName) const {
  return directories.count(directoryOfFullName(fullName)) != 0;
}

bool MemoryHost::inFixedDirectory(const Bytes& fullName) const {
  return fixedDirectories.count(directoryOfFullName(fullName)) != 0;
}

DosResult<FullName> MemoryHost::fullName(const Bytes& name) {
  DosName parsed = parseDosName(name);
  // Drive 0 means that the name gave none, which is taken as C:.
  if (parsed.drive != 0 && parsed.drive != 'C') return {{}, DosStatus::failure(dos::kInvalidDrive)};
  return {formFullName(parsed, 'C', currentDirectory), {}};
}

DosResult<int> MemoryHost::openFile(const FullName& full, Access access, LinkRule) {
  const Bytes& name = full.text;
  if (!directoryExists(name)) return {-1, DosStatus::failure(dos::kPathNotFound)};
  if (directories.count(name)) return {-1, DosStatus::failure(dos::kAccessDenied)};
  auto file = files.find(name);
  if (file == files.end()) return {-1, DosStatus::failure(dos::kFileNotFound)};
  if (file->second.readOnly && access != Access::ReadOnly) {
    return {-1, DosStatus::failure(dos::kAccessDenied)};
  }
  // Numbers count up and are not given out again, so a closed handle stays invalid after later
  // opens.
  int handle = nextHandle_++;
  handles_[handle] = OpenFile{name, access, 0};
  return {handle, {}};
}

DosStatus MemoryHost::createFile(const FullName& full, LinkRule) {
  const Bytes& name = full.text;
  if (!directoryExists(name)) return DosStatus::failure(dos::kPathNotFound);
  if (directories.count(name)) return DosStatus::failure(dos::kAccessDenied);
  if (inFixedDirectory(name) && !files.count(name)) return DosStatus::failure(dos::kAccessDenied);
  // An existing file keeps its data and flags: creating does not cut it.
  files.try_emplace(name);
  return {};
}

DosStatus MemoryHost::closeFile(int handle) {
  auto h = handles_.find(handle);
  if (h == handles_.end()) return DosStatus::failure(dos::kInvalidHandle);
  handles_.erase(h);
  return {};
}

bool MemoryHost::hasNoOtherName(int handle) {
  auto h = handles_.find(handle);
  if (h == handles_.end()) return false;
  auto file = files.find(h->second.name);
  if (file == files.end() || file->second.otherName) return false;
  // A name that cannot be removed keeps its file as it is.
  if (inFixedDirectory(h->second.name)) return false;
  // A second handle on the same name counts against it too, since cutting the file would show
  // through that handle.
  for (const auto& [other, open] : handles_) {
    if (other != handle && open.name == h->second.name) return false;
  }
  return true;
}

DosResult<int32_t> MemoryHost::readFile(int handle, char* buffer, int32_t count) {
  auto found = handles_.find(handle);
  if (found == handles_.end()) return {0, DosStatus::failure(dos::kInvalidHandle)};
  OpenFile& h = found->second;
  if (h.access == Access::WriteOnly) return {0, DosStatus::failure(dos::kAccessDenied)};
  const Bytes& data = files[h.name].data;
  // A seek may have left the pointer beyond the end; the difference is then held at 0, and the
  // read succeeds with no bytes.
  int64_t available = std::max<int64_t>(0, static_cast<int64_t>(data.size()) - h.offset);
  auto n = static_cast<int32_t>(std::min<int64_t>(count, available));
  if (n > 0) std::copy_n(data.data() + h.offset, n, buffer);
  h.offset += n;
  return {n, {}};
}

DosResult<int32_t> MemoryHost::writeFile(int handle, const char* bytes, int32_t count) {
  auto found = handles_.find(handle);
  if (found == handles_.end()) return {0, DosStatus::failure(dos::kInvalidHandle)};
  OpenFile& h = found->second;
  if (h.access == Access::ReadOnly) return {0, DosStatus::failure(dos::kAccessDenied)};
  Bytes& data = files[h.name].data;
  if (count == 0) {
    // A write of no bytes sets the length to the pointer, which stays put: six bytes with the
    // pointer at 3 become three.
    data.resize(static_cast<size_t>(h.offset));
    return {0, {}};
  }
  // Over the bytes that are there, then on at the end (after zeros up to a pointer beyond it):
  // appended rather than first filled with zeros and then overwritten.
  const auto offset = static_cast<size_t>(h.offset);
  if (data.size() < offset) data.resize(offset, '\0');
  // With "abcdef", the pointer at 4 and three bytes to write, two overwrite and one is appended.
  // The resize above must come first, or the unsigned subtraction would wrap.
  const size_t over = std::min(data.size() - offset, static_cast<size_t>(count));
  std::copy_n(bytes, over, data.data() + offset);
  data.append(bytes + over, static_cast<size_t>(count) - over);
  h.offset += count;
  return {count, {}};
}

DosResult<int64_t> MemoryHost::seekFile(int handle, int64_t offset, SeekFrom from) {
  auto found = handles_.find(handle);
  if (found == handles_.end()) return {0, DosStatus::failure(dos::kInvalidHandle)};
  OpenFile& h = found->second;
  int64_t base = from == SeekFrom::Start     ? 0
                 : from == SeekFrom::Current ? h.offset
                                             : static_cast<int64_t>(files[h.name].data.size());
  // Tested before the pointer is stored, so a refused seek leaves it where it was. A place beyond
  // the end is accepted and does not lengthen the file.
  if (base + offset < 0) return {0, DosStatus::failure(dos::kInvalidFunction)};
  h.offset = base + offset;
  return {h.offset, {}};
}

DosStatus MemoryHost::deleteFile(const FullName& full) {
  const Bytes& name = full.text;
  if (!directoryExists(name)) return DosStatus::failure(dos::kPathNotFound);
  if (directories.count(name)) return DosStatus::failure(dos::kAccessDenied);
  auto file = files.find(name);
  if (file == files.end()) return DosStatus::failure(dos::kFileNotFound);
  if (file->second.readOnly || inFixedDirectory(name)) {
    return DosStatus::failure(dos::kAccessDenied);
  }
  // As on the real host: a file with no other name is not deleted while it is open.
  for (const auto& [handle, open] : handles_) {
    if (open.name == name && !file->second.otherName) {
      return {dos::kAccessDenied, dos::kSharingViolation};
    }
  }
  files.erase(file);
  return {};
}

DosStatus MemoryHost::findFile(const FullName& full) {
  const Bytes& name = full.text;
  if (!directoryExists(name)) return DosStatus::failure(dos::kPathNotFound);
  // A missing file is answered with no more files here, where openFile says file not found.
  return files.count(name) ? DosStatus{} : DosStatus::failure(dos::kNoMoreFiles);
}

}  // namespace veldrix
