// MS-DOS names as every host forms them: an optional drive ("C:"), directories separated by
// "\" or "/", and a last component. Shift-JIS double-byte characters are single units: their
// second byte is never taken for a separator or a letter to fold.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "dos/dos_types.h"
#include "dos/shift_jis.h"

namespace veldrix {

// ASCII a to z become A to Z, except the second byte of a double-byte character.
Bytes upperCaseName(const Bytes& text);

// Letters compared without regard to case, double-byte characters as units.
bool sameNameIgnoringCase(const Bytes& a, const Bytes& b);

// The hash of a name's upper-case spelling (as upperCaseName folds it), and whether the name is
// its own upper-case spelling, worked out in one pass without a copy. Names that are the same
// ignoring case have the same hash.
struct FoldedName {
  uint32_t hash;
  bool upperCase;
};
FoldedName foldName(const char* name, size_t length);
inline FoldedName foldName(const Bytes& name) {
  return foldName(name.data(), name.size());
}

// Splits at "\" and "/" that stand outside double-byte characters. Empty pieces stay.
std::vector<Bytes> splitPath(const Bytes& path);

struct DosName {
  char drive = 0;         // upper-case drive letter, or 0 when the name gives none
  bool absolute = false;  // the path starts at the root of the drive
  std::vector<Bytes> directories;
  Bytes last;  // the last component; empty for a name that ends in a separator
};

DosName parseDosName(const Bytes& name);

// The directories of `name`, from the root, for a name relative to `currentDirectory` (the
// directory components of the drive's current directory): "." and ".." resolved, ".." at the
// root staying at the root, each component spelled as given.
std::vector<Bytes> directoryComponents(const DosName& name,
                                       const std::vector<Bytes>& currentDirectory);

// A full name as the file services take it: the name itself, "D:\DIR\...\LAST" in upper case
// (the name the rules look at and that tells files apart), and its components as they were
// given ("D:", the directories from the root, the last component), letters in the case the
// name or the current directory had them. A host whose file system tells case apart looks an
// entry up by the upper-case spelling first and then by the given one; the given spellings
// travel with the name, so that a lookup never depends on which name was formed before it.
struct FullName {
  Bytes text;
  std::vector<Bytes> given;  // as many as splitPath(text) gives, each the same ignoring case

  FullName() = default;
  // A full name known by its text alone: its components are given as the text spells them.
  FullName(Bytes fullText) : text(std::move(fullText)), given(splitPath(text)) {}
  FullName(const char* fullText) : FullName(Bytes(fullText)) {}
  FullName(Bytes fullText, std::vector<Bytes> spellings)
      : text(std::move(fullText)), given(std::move(spellings)) {}
};

// Whether the ".." components of a relative name's directories climb above the directory the
// name starts from.
bool climbsAboveStart(const std::vector<Bytes>& directories);

// Forms the full name of `name` for a name whose drive is `drive`, relative to
// `currentDirectory` (the directory components of the drive's current directory, as spelled).
// "." and ".." in the directory part are resolved; ".." at the root stays at the root.
FullName formFullName(const DosName& name, char drive, const std::vector<Bytes>& currentDirectory);

// The directory part of a full name, without the separator before the last component
// ("C:\TMP\X.FLG" gives "C:\TMP"; "C:\X.FLG" gives "C:\").
Bytes directoryOfFullName(const Bytes& fullName);
// The same for a full name with its given spellings.
FullName directoryOf(const FullName& fullName);

// Whether the last component of a full name keeps the MS-DOS name rules: a base name of 1 to 8
// bytes, an optional extension of up to 3, no wildcard ("*", "?"), control or reserved
// character. Directories may have any name the host allows.
bool keepsNameRules(const Bytes& fullName);

}  // namespace veldrix
