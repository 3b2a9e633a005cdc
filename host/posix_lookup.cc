// The POSIX host's lookup of names on a file system that tells case apart: a full name's
// directories are walked one by one through directory handles, and each component is matched
// without regard to case (see posix_host.h for the order of the spellings tried and for what is
// kept of a directory's entries).
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "dos/dos_names.h"
#include "host/posix_calls.h"
#include "host/posix_errors.h"
#include "host/posix_host.h"

namespace veldrix {

namespace {

bool isAscii(const char* text, size_t length) {
  return std::all_of(text, text + length,
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool sameTime(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Opens the directory open under `directory` for reading its entries; null, with errno set,
// when it cannot be.
DIR* openEntries(int directory) {
  int fd = openAt(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  DIR* dir = fdopendir(fd);
  if (!dir) {
    int error = errno;
    close(fd);
    errno = error;
  }
  return dir;
}

// Hands every entry of `dir` to `take` (its name and length), in directory order, and closes
// it. 0, or the errno of a read that failed.
template <typename Take>
int takeEntries(DIR* dir, Take take) {
  int error = 0;
  for (;;) {
    // An interrupted read leaves the position where it was: the next read goes on from there.
    dirent* entry = retryOnInterrupt([&] {
      errno = 0;
      return readdir(dir);
    });
    if (!entry) {
      error = errno;
      break;
    }
    take(entry->d_name, std::char_traits<char>::length(entry->d_name));
  }
  closedir(dir);
  return error;
}

constexpr size_t kListingsKept = 8;

}  // namespace

int PosixHost::rootDirectory() {
  if (root_ < 0) root_ = openAt(AT_FDCWD, "/", O_PATH | O_DIRECTORY | O_CLOEXEC);
  return root_;
}

// Walks the directories of a full name one by one, each matched without regard to case, from
// the process's own current directory for names inside it and from the root for all others.
DosResult<PosixHost::Location> PosixHost::locate(const FullName& fullName) {
  const std::vector<Bytes> pieces = splitPath(fullName.text);  // "C:", directories..., last
  const std::vector<Bytes>& given =
      fullName.given.size() == pieces.size() ? fullName.given : pieces;
  const size_t count = pieces.size();
  Location at;
  size_t next = 1;
  if (count - 1 >= currentDirectoryDos_.size() &&
      std::equal(currentDirectoryDos_.begin(), currentDirectoryDos_.end(), pieces.begin() + 1)) {
    at.directory = AT_FDCWD;
    next += currentDirectoryDos_.size();
  } else {
    int root = rootDirectory();
    if (root < 0) return {{}, dosStatusFromErrno(errno, FileService::FullName)};
    at.directory = dup(root);
    if (at.directory < 0) return {{}, dosStatusFromErrno(errno, FileService::FullName)};
  }
  for (; next + 1 < count; ++next) {
    DosResult<Bytes> entry = matchEntry(at.directory, pieces[next], given[next]);
    if (!entry.ok()) return {{}, entry.status};
    if (entry.value.empty()) return {{}, DosStatus::failure(dos::kPathNotFound)};
    int inner = openAt(at.directory, entry.value.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (inner < 0) return {{}, dosStatusFromErrno(errno, FileService::FullName)};
    if (at.directory >= 0) close(at.directory);
    at.directory = inner;
  }
  if (next >= count || pieces.back().empty()) {
    at.entry = Bytes(1, '.');  // the directory itself
    at.exists = true;
    return {std::move(at), {}};
  }
  DosResult<Bytes> entry = matchEntry(at.directory, pieces.back(), given.back());
  if (!entry.ok()) return {{}, entry.status};
  at.exists = !entry.value.empty();
  if (at.exists) {
    at.entry = entry.value;
  } else if (std::optional<Bytes> name = newEntryName(pieces.back())) {
    at.entry = *name;
  }
  return {std::move(at), {}};
}

// The entry of `directory` that a component (inside) names: the spelling the rules prefer
// (upper case) if it exists, else the spelling as given, else the first entry whose inside
// form differs from it only in case. The entry as spelled on disk; empty when there is none.
// Only the last step reads the directory: once per run while it does not change, and once
// more for a name whose hash is among the entries' but which was not looked up when they were
// read.
DosResult<Bytes> PosixHost::matchEntry(int directory, const Bytes& preferred, const Bytes& given) {
  // A component holding a character that has no outside form names no entry at all.
  const std::optional<Bytes> preferredOnDisk = charset_.nameToOutside(preferred);
  if (!preferredOnDisk) return {"", {}};
  struct stat st;
  if (fstatat(directory, preferredOnDisk->c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    return {*preferredOnDisk, {}};
  }
  if (!isMissing(errno)) return {"", dosStatusFromErrno(errno, FileService::FullName)};
  if (given != preferred && sameNameIgnoringCase(given, preferred)) {
    if (std::optional<Bytes> givenOnDisk = charset_.nameToOutside(given)) {
      if (fstatat(directory, givenOnDisk->c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        return {*givenOnDisk, {}};
      }
      if (!isMissing(errno)) return {"", dosStatusFromErrno(errno, FileService::FullName)};
    }
  }
  DosResult<Listing*> listing = listingOf(directory, preferred);
  if (!listing.ok()) return {"", listing.status};
  if (!listing.value) return {"", {}};
  Listing& entries = *listing.value;
  takeUpKnownEntries(entries);
  auto named = entries.found.find(preferred);
  if (named == entries.found.end()) {
    Wanted wanted{preferred, foldName(preferred).hash, {}};
    if (!entries.hashes.mayHold(wanted.hash)) return {"", {}};
    DosResult<bool> read = readEntriesNamed(directory, wanted);
    if (!read.ok()) return {"", read.status};
    if (!read.value) return {"", {}};
    named = entries.found.emplace(preferred, std::move(wanted.entries)).first;
  }
  for (const Bytes& spelling : named->second) {
    // The entry may have gone since the entries were read (by another process).
    if (fstatat(directory, spelling.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return {spelling, {}};
    if (!isMissing(errno)) return {"", dosStatusFromErrno(errno, FileService::FullName)};
  }
  return {"", {}};
}

// The on-disk name of a new file: the upper-case spelling of its component, as the full name
// holds it, in the outside character set. Nothing when the component has no outside form.
std::optional<Bytes> PosixHost::newEntryName(const Bytes& component) {
  return charset_.nameToOutside(component);
}

// The inside form of an entry read from disk: the entry itself (always so for ASCII), or its
// conversion, kept in `converted`. Nothing when it needs a code not handed out yet.
std::optional<std::string_view> PosixHost::insideForm(const char* entry, size_t length,
                                                      Bytes& converted) {
  if (!charset_.converts() || isAscii(entry, length)) return std::string_view(entry, length);
  std::optional<Bytes> inside = charset_.toInsideIfKnown(Bytes(entry, length));
  if (!inside) return std::nullopt;
  converted = std::move(*inside);
  return std::string_view(converted);
}

// Takes an entry of inside form `inside` into `wanted`'s entries if it is of the name wanted.
void PosixHost::noteIfWanted(Wanted& wanted, const char* entry, size_t length,
                             std::string_view inside, FoldedName folded) {
  if (folded.upperCase || folded.hash != wanted.hash) return;
  if (sameNameIgnoringCase(Bytes(inside), wanted.name)) wanted.entries.emplace_back(entry, length);
}

// Takes an entry read from disk into a listing: its hash into `hashes`, unless its inside form
// is its own upper-case spelling (a direct lookup finds such an entry), or the entry into
// `unknown` while it has no inside form. Gives the inside form (kept in `converted` where it
// differs) and its folding when the hash was taken.
std::optional<PosixHost::ListedEntry> PosixHost::addToListing(Listing& listing,
                                                              NameHashes::Gathering& hashes,
                                                              const char* entry, size_t length,
                                                              Bytes& converted) {
  std::optional<std::string_view> inside = insideForm(entry, length, converted);
  if (!inside) {
    listing.unknown.append(entry, length + 1);
    return std::nullopt;
  }
  FoldedName folded = foldName(inside->data(), inside->size());
  if (folded.upperCase) return std::nullopt;
  hashes.add(folded.hash);
  return ListedEntry{*inside, folded};
}

// Entries that needed a code nobody had may have become names since: codes were handed out.
// Such an entry holds a code that no name had when the entries were read, so no entry read
// with an inside form then is of its name, and every entry of its name waited with it: they
// are kept whole, as the entries of a name looked up, in directory order.
void PosixHost::takeUpKnownEntries(Listing& listing) {
  if (listing.unknown.empty() || listing.codesTried == charset_.codesHandedOut()) return;
  listing.codesTried = charset_.codesHandedOut();
  Bytes waiting;
  waiting.swap(listing.unknown);
  Bytes converted;
  NameHashes::Gathering hashes;
  for (size_t at = 0; at < waiting.size();) {
    const char* entry = waiting.data() + at;
    const size_t length = std::char_traits<char>::length(entry);
    at += length + 1;
    if (std::optional<ListedEntry> listed =
            addToListing(listing, hashes, entry, length, converted)) {
      listing.found[upperCaseName(Bytes(listed->inside))].emplace_back(entry, length);
    }
  }
  if (!hashes.empty()) listing.hashes.add(hashes);
}

// The listing of `directory` if one was read and the directory has not changed since (other
// than by the run's own changes, which the listing follows).
PosixHost::Listing* PosixHost::currentListing(int directory) {
  if (listings_.empty()) return nullptr;
  struct stat st;
  if (fstatat(directory, ".", &st, 0) != 0) return nullptr;
  for (auto listing = listings_.begin(); listing != listings_.end(); ++listing) {
    if (listing->device != st.st_dev || listing->inode != st.st_ino) continue;
    if (sameTime(listing->modified, st.st_mtim)) return &*listing;
    listings_.erase(listing);  // changed under the run: read again when needed
    return nullptr;
  }
  return nullptr;
}

// The listing of `directory`, read once and kept while the directory does not change; a read
// made now keeps the entries of the name `wanted` (upper case, inside) too. Null when the
// directory may be searched but not read: then only direct lookups can find names.
DosResult<PosixHost::Listing*> PosixHost::listingOf(int directory, const Bytes& wanted) {
  if (Listing* current = currentListing(directory)) return {current, {}};
  struct stat st;
  if (fstatat(directory, ".", &st, 0) != 0)
    return {nullptr, dosStatusFromErrno(errno, FileService::FullName)};
  // A directory that has been removed (a removed current directory) holds nothing, ever.
  if (st.st_nlink == 0) return {nullptr, DosStatus::failure(dos::kPathNotFound)};
  DIR* dir = openEntries(directory);
  if (!dir) {
    if (errno == EACCES) return {nullptr, {}};
    return {nullptr, dosStatusFromErrno(errno, FileService::FullName)};
  }
  ++directoryReads_;
  Listing listing;
  listing.device = st.st_dev;
  listing.inode = st.st_ino;
  listing.modified = st.st_mtim;  // taken before reading: a change while reading shows later
  listing.codesTried = charset_.codesHandedOut();
  Wanted named{wanted, foldName(wanted).hash, {}};
  NameHashes::Gathering hashes;
  Bytes converted;
  // "." and ".." are no names: in upper case, they are left out like every such entry.
  int error = takeEntries(dir, [&](const char* entry, size_t length) {
    if (std::optional<ListedEntry> listed =
            addToListing(listing, hashes, entry, length, converted)) {
      noteIfWanted(named, entry, length, listed->inside, listed->folded);
    }
  });
  if (error != 0) return {nullptr, dosStatusFromErrno(error, FileService::FullName)};
  listing.hashes = NameHashes(hashes);
  listing.found.emplace(wanted, std::move(named.entries));
  if (listings_.size() >= kListingsKept) listings_.erase(listings_.begin());
  listings_.push_back(std::move(listing));
  return {&listings_.back(), {}};
}

// Reads the entries of `directory` again for those of `wanted`'s name. False when the
// directory may not be read (then only direct lookups can find names).
DosResult<bool> PosixHost::readEntriesNamed(int directory, Wanted& wanted) {
  DIR* dir = openEntries(directory);
  if (!dir) {
    if (errno == EACCES) return {false, {}};
    return {false, dosStatusFromErrno(errno, FileService::FullName)};
  }
  ++directoryReads_;
  Bytes converted;
  int error = takeEntries(dir, [&](const char* entry, size_t length) {
    std::optional<std::string_view> inside = insideForm(entry, length, converted);
    if (inside) {
      noteIfWanted(wanted, entry, length, *inside, foldName(inside->data(), inside->size()));
    }
  });
  if (error != 0) return {false, dosStatusFromErrno(error, FileService::FullName)};
  return {true, {}};
}

// After the run made or removed `entry` in `directory`: the listing follows the change, so
// that the run's own work never makes it read the directory again. `wasCurrent` tells whether
// the listing was current just before the change.
void PosixHost::noteEntry(int directory, const Bytes& entry, bool added, bool wasCurrent) {
  if (listings_.empty()) return;
  struct stat st;
  if (fstatat(directory, ".", &st, 0) != 0) return;
  auto listing = std::find_if(listings_.begin(), listings_.end(), [&](const Listing& l) {
    return l.device == st.st_dev && l.inode == st.st_ino;
  });
  if (listing == listings_.end()) return;
  if (!wasCurrent) {
    listings_.erase(listing);
    return;
  }
  std::optional<Bytes> inside = charset_.converts() ? charset_.toInsideIfKnown(entry) : entry;
  if (!inside) {
    // Not a name the run made or found (those all have inside forms): read again when needed.
    listings_.erase(listing);
    return;
  }
  listing->modified = st.st_mtim;
  // An entry that waited for a code is among the hashes from here on.
  takeUpKnownEntries(*listing);
  FoldedName folded = foldName(*inside);
  if (folded.upperCase) return;
  auto named = listing->found.find(upperCaseName(*inside));
  if (added) {
    listing->hashes.add(folded.hash);
    if (named != listing->found.end() && std::ranges::count(named->second, entry) == 0) {
      named->second.push_back(entry);
    }
  } else {
    // The entry was there when the run removed it, so one of the hashes is its own.
    listing->hashes.remove(folded.hash);
    if (named != listing->found.end()) std::erase(named->second, entry);
  }
}

}  // namespace veldrix
