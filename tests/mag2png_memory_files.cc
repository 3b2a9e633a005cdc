/*
 * Keeps a small file system in two maps: files by path, and open handles by number. A handle on a
 * named file holds the path and not the contents, so the file is looked up again at each use, and
 * removing or renaming it shows at once on handles already open. Scratch files are the exception:
 * their bytes live in the handle's own entry. Each operation first goes through failsNow, which
 * records the call and decides whether it is the one to fail; only then does it touch the maps.
 * Results are 0 or an errno value.
 */
#include "tests/mag2png_memory_files.h"

#include <algorithm>
#include <cerrno>

namespace veldrix {

namespace {

// The reason for a file removed while it was open (the C runtime of Windows has no ESTALE).
#ifdef ESTALE
constexpr int kRemovedWhileOpen = ESTALE;
#else
constexpr int kRemovedWhileOpen = ENOENT;
#endif

// The ranges keep inodes apart: these three are fixed, named files count up from 10, and a scratch
// file takes 2^40 plus its handle, so handle 3 gives 2^40 + 3.
constexpr uint64_t kStandardInputInode = 1, kStandardOutputInode = 2, kDirectoryInode = 3;
constexpr uint64_t kScratchInodes = uint64_t{1} << 40;  // and the handle

}  // namespace

// Both standard handles have entries from the start, so lookups by handle find them and
// openHandles can subtract 2.
MemoryMag2pngFiles::MemoryMag2pngFiles() {
  open_[kStandardInput] = Open{};
  open_[kStandardOutput] = Open{};
}

// Adding a path that exists replaces its contents and gives it a new inode, as for a file made
// anew.
void MemoryMag2pngFiles::add(const std::string& path, const std::string& data, bool fifo) {
  files_[path] = File{data, fifo, nextInode_++};
}

std::set<std::string> MemoryMag2pngFiles::names() const {
  std::set<std::string> names;
  for (const auto& [path, file] : files_) names.insert(path);
  return names;
}

// The call is recorded before the comparison, so the size is this call's number counted from 1.
// With failingCall 3 only the third call fails and later ones work again; 0 matches no call.
bool MemoryMag2pngFiles::failsNow(const char* call) {
  calls.push_back(call);
  return calls.size() == failingCall;
}

// Does not check the path, which is left to the callers. Numbers are not reused, so a closed
// handle stays unknown instead of reaching a later file.
int MemoryMag2pngFiles::openAs(const std::string& path, int& handle) {
  handle = nextHandle_++;
  open_[handle] = Open{path, 0, false, ""};
  return 0;
}

// Null means that no file has the handle's path any more.
std::string* MemoryMag2pngFiles::contents(Open& open) {
  if (open.scratch) return &open.scratchData;
  auto file = files_.find(open.path);
  return file == files_.end() ? nullptr : &file->second.data;
}

int MemoryMag2pngFiles::openForReading(const std::string& path, int& handle) {
  handle = -1;
  if (failsNow("openForReading")) return failure;
  // A directory can be opened for reading, as with open() on POSIX systems.
  if (directories.count(path)) return openAs(path, handle);
  if (!files_.count(path)) return ENOENT;
  return openAs(path, handle);
}

int MemoryMag2pngFiles::openInPlace(const std::string& path, int& handle) {
  handle = -1;
  if (failsNow("openInPlace")) return failure;
  if (directories.count(path)) return EISDIR;
  auto file = files_.find(path);
  if (file == files_.end()) return ENOENT;
  // Emptied at the opening, so the old contents are gone even if a later write fails; the inode
  // stays. A FIFO has nothing to truncate.
  if (!file->second.fifo) file->second.data.clear();
  return openAs(path, handle);
}

int MemoryMag2pngFiles::createTemporary(const std::string& directory, std::string& path,
                                        int& handle) {
  handle = -1;
  if (failsNow("createTemporary")) return failure;
  if (!directories.count(directory)) return ENOENT;
  path = directory + "/.mag2png-" + std::to_string(++temporaries_);
  add(path, "");
  return openAs(path, handle);
}

int MemoryMag2pngFiles::createScratch(std::string& directory, int& handle) {
  handle = -1;
  // Set before the call can fail, so the caller has the directory's name on failure too.
  directory = scratchDirectory;
  if (failsNow("createScratch")) return failure;
  if (!directories.count(scratchDirectory)) return ENOENT;
  handle = nextHandle_++;
  open_[handle] = Open{"", 0, true, ""};
  ++scratchFilesMade;
  return 0;
}

// Summing over all handles works because scratchData stays empty in those that are not scratch
// files.
uint64_t MemoryMag2pngFiles::scratchHeld() const {
  uint64_t held = 0;
  for (const auto& [handle, open] : open_) held += open.scratchData.size();
  return held;
}

int MemoryMag2pngFiles::infoOf(int handle, FileInfo& info) {
  if (failsNow("infoOf")) return failure;
  auto open = open_.find(handle);
  if (open == open_.end()) return EBADF;
  info = FileInfo{};
  if (handle == kStandardInput || handle == kStandardOutput) {
    info.type = FileInfo::kOther;
    info.inode = handle == kStandardInput ? kStandardInputInode : kStandardOutputInode;
    return 0;
  }
  if (open->second.scratch) {
    info.type = FileInfo::kRegular;
    info.size = open->second.scratchData.size();
    info.inode = kScratchInodes + static_cast<uint64_t>(handle);
    return 0;
  }
  if (directories.count(open->second.path)) {
    info.type = FileInfo::kDirectory;
    info.inode = kDirectoryInode;
    return 0;
  }
  auto file = files_.find(open->second.path);
  if (file == files_.end()) return kRemovedWhileOpen;
  info.type = file->second.fifo ? FileInfo::kOther : FileInfo::kRegular;
  info.size = file->second.fifo ? 0 : file->second.data.size();
  info.inode = file->second.inode;
  return 0;
}

// The flag for following links is ignored, since no links are held here.
int MemoryMag2pngFiles::infoOfName(const std::string& path, bool, FileInfo& info) {
  if (failsNow("infoOfName")) return failure;
  info = FileInfo{};
  if (directories.count(path)) {
    info.type = FileInfo::kDirectory;
    info.inode = kDirectoryInode;
    return 0;
  }
  auto file = files_.find(path);
  if (file == files_.end()) return ENOENT;
  info.type = file->second.fifo ? FileInfo::kOther : FileInfo::kRegular;
  info.size = file->second.fifo ? 0 : file->second.data.size();
  info.inode = file->second.inode;
  return 0;
}

int MemoryMag2pngFiles::read(int handle, char* bytes, size_t size, size_t& got) {
  got = 0;
  if (failsNow("read")) return failure;
  auto open = open_.find(handle);
  if (open == open_.end()) return EBADF;
  const std::string* data = handle == kStandardInput ? &standardInput : contents(open->second);
  if (!data) return kRemovedWhileOpen;
  if (directories.count(open->second.path)) return EISDIR;
  const bool stream =
      handle == kStandardInput || (!open->second.scratch && files_.at(open->second.path).fifo);
  // Streams give short reads: with a chunk of 61, 150 waiting bytes asked for 100 at a time arrive
  // as 61, 61 and 28, then 0 for the end.
  const size_t most = stream ? std::min(size, streamChunk) : size;
  if (open->second.position < data->size()) {
    got = data->copy(bytes, most, static_cast<size_t>(open->second.position));
  }
  open->second.position += got;
  return 0;
}

int MemoryMag2pngFiles::readAt(int handle, uint64_t offset, char* bytes, size_t size, size_t& got) {
  got = 0;
  if (failsNow("readAt")) return failure;
  auto open = open_.find(handle);
  if (open == open_.end() || handle == kStandardInput) return EBADF;
  const std::string* data = contents(open->second);
  if (!data) return kRemovedWhileOpen;
  if (!open->second.scratch && files_.at(open->second.path).fifo) return ESPIPE;
  if (offset < data->size()) got = data->copy(bytes, size, static_cast<size_t>(offset));
  return 0;
}

// Appends whatever the handle's position is, and leaves that position alone.
int MemoryMag2pngFiles::write(int handle, const char* bytes, size_t size) {
  if (failsNow("write")) return failure;
  auto open = open_.find(handle);
  if (open == open_.end() || handle == kStandardInput) return EBADF;
  std::string* data = handle == kStandardOutput ? &standardOutput : contents(open->second);
  if (!data) return kRemovedWhileOpen;
  data->append(bytes, size);
  return 0;
}

int MemoryMag2pngFiles::writeAt(int handle, uint64_t offset, const char* bytes, size_t size) {
  if (failsNow("writeAt")) return failure;
  auto open = open_.find(handle);
  if (open == open_.end() || handle < 2) return EBADF;
  std::string* data = contents(open->second);
  if (!data) return kRemovedWhileOpen;
  if (!open->second.scratch && files_.at(open->second.path).fifo) return ESPIPE;
  const uint64_t end = offset + size;
  // Only growth counts against the room, which all scratch files share. Writing 64 bytes at offset
  // 96 of a file of 100 ends at 160 and needs 60 more. A write that does not fit changes nothing.
  if (open->second.scratch && end > data->size() &&
      scratchHeld() + (end - data->size()) > scratchRoom) {
    return ENOSPC;
  }
  // Growing first fills any gap with zeros and puts the offset inside the string; replace throws
  // for an offset past the end.
  if (end > data->size()) data->resize(static_cast<size_t>(end), '\0');
  data->replace(static_cast<size_t>(offset), size, bytes, size);
  if (open->second.scratch) largestScratch = std::max(largestScratch, scratchHeld());
  return 0;
}

int MemoryMag2pngFiles::sync(int handle) {
  if (failsNow("sync")) return failure;
  return open_.count(handle) ? 0 : EBADF;
}

// As on POSIX systems, a close that fails lets the handle go all the same; a scratch file goes
// with it.
int MemoryMag2pngFiles::close(int handle) {
  const bool fails = failsNow("close");
  // Standard handles keep their entries when closed, or the count in openHandles would be wrong.
  const bool wasOpen = handle >= 2 ? open_.erase(handle) > 0 : open_.count(handle) > 0;
  if (fails) return failure;
  return wasOpen ? 0 : EBADF;
}

int MemoryMag2pngFiles::rename(const std::string& from, const std::string& to) {
  if (failsNow("rename")) return failure;
  if (directories.count(to)) return EISDIR;
  auto file = files_.find(from);
  if (file == files_.end()) return ENOENT;
  // Copied because erase ends the iterator. Erasing before storing also keeps the file when both
  // names are the same. The moved file brings its inode along and replaces what the target name
  // held.
  File moved = file->second;
  files_.erase(file);
  files_[to] = moved;
  return 0;
}

int MemoryMag2pngFiles::remove(const std::string& path) {
  if (failsNow("remove")) return failure;
  return files_.erase(path) ? 0 : ENOENT;
}

}  // namespace veldrix
