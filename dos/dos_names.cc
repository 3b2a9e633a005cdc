/*
 * Takes path strings apart and builds full names from them. parseDosName cuts a name into drive,
 * root flag, directories and last component, and formFullName resolves these against a current
 * directory into an upper-case text and a matching list of given spellings. directoryOf steps from
 * such a name to its directory and shortens text and list together. Nothing is kept between calls,
 * so the current directory comes in as an argument.
 */
#include "dos/dos_names.h"

#include <cstring>

namespace veldrix {

namespace {

unsigned char foldAscii(unsigned char c) {
  return (c >= 'a' && c <= 'z') ? c - 0x20 : c;
}

bool isSeparator(unsigned char c) {
  return c == '\\' || c == '/';
}

// Characters MS-DOS does not allow in a file name.
bool isReservedNameByte(unsigned char c) {
  return c < 0x20 || std::strchr("\"*+,;<=>?[]|", c) != nullptr;
}

}  // namespace

Bytes upperCaseName(const Bytes& text) {
  Bytes out = text;
  // The step is measured after the fold; a folded letter is still a single byte, so the walk keeps
  // its place.
  for (size_t i = 0; i < out.size(); i += unitLength(out, i)) {
    // Of a double-byte character neither byte changes; only single bytes are folded.
    if (unitLength(out, i) == 1) out[i] = static_cast<char>(foldAscii(out[i]));
  }
  return out;
}

bool sameNameIgnoringCase(const Bytes& a, const Bytes& b) {
  // Folding never changes a length, so names of different sizes are told apart without making the
  // two copies.
  return a.size() == b.size() && upperCaseName(a) == upperCaseName(b);
}

FoldedName foldName(const char* name, size_t length) {
  uint32_t hash = 2166136261u;  // FNV-1a over the bytes of the upper-case spelling
  bool upperCase = true;
  for (size_t i = 0; i < length; ++i) {
    auto c = static_cast<unsigned char>(name[i]);
    if (unitLength(name, length, i) == 2) {
      // The lead byte is mixed in here and its second byte by the line after the branches, so both
      // count.
      hash = (hash ^ c) * 16777619u;
      c = static_cast<unsigned char>(name[++i]);  // the second byte stays as it is
    } else if (c >= 'a' && c <= 'z') {
      c = foldAscii(c);
      upperCase = false;
    }
    hash = (hash ^ c) * 16777619u;
  }
  return {hash, upperCase};
}

std::vector<Bytes> splitPath(const Bytes& path) {
  // One empty piece stands ready from the start, so the result is never empty and callers may take
  // back() even of an empty path.
  std::vector<Bytes> pieces(1);
  for (size_t i = 0; i < path.size();) {
    const size_t n = unitLength(path, i);
    if (n == 1 && isSeparator(path[i])) {
      pieces.emplace_back();
    } else {
      pieces.back().append(path, i, n);
    }
    i += n;
  }
  return pieces;
}

DosName parseDosName(const Bytes& name) {
  DosName parsed;
  Bytes rest = name;
  if (rest.size() >= 2 && rest[1] == ':' &&
      ((rest[0] >= 'A' && rest[0] <= 'Z') || (rest[0] >= 'a' && rest[0] <= 'z'))) {
    parsed.drive = static_cast<char>(foldAscii(rest[0]));
    rest = rest.substr(2);
  }
  if (!rest.empty() && isSeparator(rest[0])) {
    parsed.absolute = true;
    rest = rest.substr(1);
  }
  std::vector<Bytes> pieces = splitPath(rest);
  parsed.last = pieces.back();
  // The last piece leaves before empty ones are dropped: "C:\TMP\" gives "TMP" and "", and the ""
  // must survive as `last`.
  pieces.pop_back();
  for (const Bytes& piece : pieces) {
    if (!piece.empty()) parsed.directories.push_back(piece);  // "a\\b" is "a\b"
  }
  return parsed;
}

std::vector<Bytes> directoryComponents(const DosName& name,
                                       const std::vector<Bytes>& currentDirectory) {
  std::vector<Bytes> path;
  if (!name.absolute) path = currentDirectory;
  for (const Bytes& dir : name.directories) {
    if (dir == ".") continue;
    if (dir == "..") {
      if (!path.empty()) path.pop_back();
      continue;
    }
    path.push_back(dir);
  }
  return path;
}

bool climbsAboveStart(const std::vector<Bytes>& directories) {
  int depth = 0;
  for (const Bytes& dir : directories) {
    if (dir == ".") continue;
    if (dir == "..") {
      // Answers at once, since the final depth would hide it: {"..", "a"} climbs although it ends
      // level with its start.
      if (depth == 0) return true;
      --depth;
    } else {
      ++depth;
    }
  }
  return false;
}

FullName formFullName(const DosName& name, char drive, const std::vector<Bytes>& currentDirectory) {
  FullName full;
  full.given.emplace_back(Bytes{drive, ':'});
  full.text = full.given[0] + "\\";
  for (Bytes& dir : directoryComponents(name, currentDirectory)) {
    full.text += upperCaseName(dir) + "\\";
    // The spelling is moved away only after its upper-case form has gone into the text.
    full.given.push_back(std::move(dir));
  }
  full.text += upperCaseName(name.last);
  // Added even when empty, to match the empty piece that a text ending in a separator splits into.
  full.given.push_back(name.last);
  return full;
}

Bytes directoryOfFullName(const Bytes& fullName) {
  std::vector<Bytes> pieces = splitPath(fullName);
  // "C:\X.FLG" has two pieces; joining all but the last would give "C:" and lose the root's
  // separator.
  if (pieces.size() <= 2) return fullName.substr(0, 3);  // "C:\"
  Bytes dir = pieces[0];
  for (size_t i = 1; i + 1 < pieces.size(); ++i) dir += "\\" + pieces[i];
  return dir;
}

FullName directoryOf(const FullName& fullName) {
  FullName dir(directoryOfFullName(fullName.text), fullName.given);
  if (!dir.given.empty()) dir.given.pop_back();
  if (dir.given.size() == 1) dir.given.emplace_back();  // the root: "C:\" splits into "C:" and ""
  return dir;
}

bool keepsNameRules(const Bytes& fullName) {
  const Bytes last = splitPath(fullName).back();
  size_t baseLength = 0, extensionLength = 0;
  bool sawDot = false;
  for (size_t i = 0; i < last.size();) {
    const size_t n = unitLength(last, i);
    if (n == 1 && last[i] == '.') {
      if (sawDot) return false;
      sawDot = true;
    } else if (n == 1 && isReservedNameByte(last[i])) {
      return false;
    } else {
      (sawDot ? extensionLength : baseLength) += n;
    }
    i += n;
  }
  return baseLength >= 1 && baseLength <= 8 && extensionLength <= 3;
}

}  // namespace veldrix
