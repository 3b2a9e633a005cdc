// How the fuzz targets of the single parsers report a finding: what is wrong on standard error,
// then an abort, which libFuzzer keeps as a crash together with the input that caused it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace veldrix {

[[noreturn]] inline void reportFinding(const std::string& what) {
  std::fprintf(stderr, "\n*** %s\n", what.c_str());
  std::abort();
}

// The fuzzed bytes as a string.
inline std::string fuzzedBytes(const uint8_t* data, size_t size) {
  return std::string(reinterpret_cast<const char*>(data), size);
}

}  // namespace veldrix
