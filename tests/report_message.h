// Reading the failure report back in tests: the message of a report such as
// "\r\nDisk full in module VELDRIX  at address 1A2B:0042\r\n".
#pragma once

#include <optional>
#include <string>

namespace veldrix {

inline constexpr char kReportTail[] = " in module VELDRIX  at address ";

// The message of the one failure report that `output` is, from its leading CR LF to the CR LF
// after its address of four and four hexadecimal digits; nullopt when `output` is anything else.
inline std::optional<std::string> reportMessage(const std::string& output) {
  const std::string tail = kReportTail;
  size_t at = output.find(tail);
  if (output.rfind("\r\n", 0) != 0 || at == std::string::npos) return std::nullopt;
  const std::string address = output.substr(at + tail.size());
  if (address.size() != 11 || address[4] != ':' || address.substr(9) != "\r\n") return std::nullopt;
  for (size_t i = 0; i < 9; ++i) {
    const char c = address[i];
    if (i != 4 && !((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return std::nullopt;
  }
  return output.substr(2, at - 2);
}

}  // namespace veldrix
