#include "mag2png/file_names.h"

namespace veldrix {

namespace {

// Where the last component of a name starts: after the last "/", and on Windows also after the
// last "\\" or a drive's ":", so that a dot in a directory is never taken for the extension.
size_t lastComponentStart(const std::string& name) {
#ifdef _WIN32
  const size_t separator = name.find_last_of("/\\");
  const bool drive = name.size() >= 2 && name[1] == ':';
  if (separator == std::string::npos) return drive ? 2 : 0;
  return separator + 1;
#else
  const size_t slash = name.rfind('/');
  return slash == std::string::npos ? 0 : slash + 1;
#endif
}

}  // namespace

std::string defaultPngName(const std::string& magName) {
  const size_t nameStart = lastComponentStart(magName);
  const size_t dot = magName.rfind('.');
  if (dot == std::string::npos || dot <= nameStart) return magName + ".png";
  bool capital = false, small = false;
  for (size_t i = dot + 1; i < magName.size(); ++i) {
    capital = capital || (magName[i] >= 'A' && magName[i] <= 'Z');
    small = small || (magName[i] >= 'a' && magName[i] <= 'z');
  }
  return magName.substr(0, dot) + (capital && !small ? ".PNG" : ".png");
}

std::string directoryOfName(const std::string& name) {
#ifdef _WIN32
  // "\" separates too; a drive's root ("C:\") and its current directory ("C:") stay whole.
  const size_t slash = name.find_last_of("/\\");
  const bool drive = name.size() >= 2 && name[1] == ':';
  if (slash == std::string::npos) return drive ? name.substr(0, 2) : ".";
  if (slash == 0 || (drive && slash == 2)) return name.substr(0, slash + 1);
#else
  const size_t slash = name.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
#endif
  return name.substr(0, slash);
}

}  // namespace veldrix
