// The names Windows keeps for its devices: a last component whose base (before its first dot)
// is CON, PRN, AUX, NUL, COM1 to COM9 or LPT1 to LPT9, in any case, names the device in every
// directory, whatever its extension. Both programs refuse such a name before anything is opened,
// so that a file name never writes to a serial port or a printer. Header-only, free of any
// platform header.
#pragma once

#include <string_view>

namespace veldrix {

// Whether the last component of a name (no separator in it) names a device.
inline bool isDeviceName(std::string_view component) {
  const std::string_view base = component.substr(0, component.find('.'));
  // The first `name.size()` bytes of the base are `name` (upper case) in any case.
  auto startsAs = [base](std::string_view name) {
    if (base.size() < name.size()) return false;
    for (size_t i = 0; i < name.size(); ++i) {
      const char c = base[i] >= 'a' && base[i] <= 'z' ? static_cast<char>(base[i] - 0x20) : base[i];
      if (c != name[i]) return false;
    }
    return true;
  };
  if (base.size() == 3)
    return startsAs("CON") || startsAs("PRN") || startsAs("AUX") || startsAs("NUL");
  return base.size() == 4 && (startsAs("COM") || startsAs("LPT")) && base[3] >= '1' &&
         base[3] <= '9';
}

// The last component of a name as a user gives it: after the last "\" or "/", and after the
// colon of a drive ("C:NUL").
inline std::string_view lastComponentOf(std::string_view name) {
  const size_t separator = name.find_last_of("\\/");
  std::string_view last = separator == std::string_view::npos ? name : name.substr(separator + 1);
  if (separator == std::string_view::npos && last.size() >= 2 && last[1] == ':')
    last.remove_prefix(2);
  return last;
}

}  // namespace veldrix
