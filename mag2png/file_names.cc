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

}  // namespace veldrix
