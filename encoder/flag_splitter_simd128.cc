// The flag splitter's blocks in WebAssembly's 128-bit SIMD (the web page's build): 32 flag bytes
// at a time, their non-zero bytes as a mask, each group's gathered into flag B by a byte swizzle
// from kGatherBytes (flag_groups.h).
#include "encoder/flag_groups.h"

#if defined(__wasm_simd128__)

#include <wasm_simd128.h>

#include <bit>
#include <cstring>

namespace veldrix::flag_groups {

namespace {

// Bit j for a non-zero byte j of the 16.
uint32_t nonZeroBytes(v128_t bytes) {
  return ~static_cast<uint32_t>(wasm_i8x16_bitmask(wasm_i8x16_eq(bytes, wasm_i8x16_splat(0)))) &
         0xFFFF;
}

}  // namespace

void splitBlockSimd128(const char* flags, int32_t n, char*& flagAEnd, char*& flagBEnd) {
  char* flagA = flagAEnd;
  char* flagB = flagBEnd;
  int32_t at = 0;
  for (; at + 32 <= n; at += 32) {
    const uint32_t nonZero = nonZeroBytes(wasm_v128_load(flags + at)) |
                             nonZeroBytes(wasm_v128_load(flags + at + 16)) << 16;
    const auto four = static_cast<uint32_t>(flagABytes(nonZero));
    std::memcpy(flagA, &four, 4);
    flagA += 4;
    if (nonZero == 0) continue;  // as most are, after the difference pass
    // Each group's 8 bytes, within flag B's room: at most `at` bytes lie before it.
    for (int group = 0; group < 4; ++group) {
      const unsigned set = nonZero >> 8 * group & 0xFF;
      const v128_t eight = wasm_v128_load64_zero(flags + at + 8 * group);
      wasm_v128_store64_lane(flagB, wasm_i8x16_swizzle(eight, wasm_v128_load(&kGatherBytes[set])),
                             0);
      flagB += std::popcount(set);
    }
  }
  splitBlockPortable(flags + at, n - at, flagA, flagB);
  flagAEnd = flagA;
  flagBEnd = flagB;
}

}  // namespace veldrix::flag_groups

#endif
