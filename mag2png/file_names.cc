#include "mag2png/file_names.h"

namespace veldrix {

std::string defaultPngName(const std::string& magName) {
  const size_t slash = magName.rfind('/');
  const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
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
