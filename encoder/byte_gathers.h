// The index tables of a byte shuffle (AVX2) or byte swizzle (WebAssembly) that gathers some of
// 8 items of a vector to its front: the matcher's literal units (two bytes an item) and the
// splitter's flag B bytes (one byte an item).
#pragma once

#include <array>
#include <cstdint>

namespace veldrix {

struct alignas(16) ByteGather {
  uint8_t bytes[16];
};

// For each set of 8 items of `kItemBytes` bytes (bit j for item j), the byte indices that move
// those items, in their order, to the front of 16: the rest are 0x80, which gives a zero byte in
// both instructions (the shuffle zeroes a byte whose index has its high bit set, the swizzle one
// whose index is 16 or more).
template <int kItemBytes>
constexpr std::array<ByteGather, 256> byteGathers() {
  std::array<ByteGather, 256> gathers{};
  for (int set = 0; set < 256; ++set) {
    int to = 0;
    for (int j = 0; j < 8; ++j) {
      if (set >> j & 1) {
        for (int b = 0; b < kItemBytes; ++b) {
          gathers[set].bytes[to++] = static_cast<uint8_t>(kItemBytes * j + b);
        }
      }
    }
    while (to < 16) gathers[set].bytes[to++] = 0x80;
  }
  return gathers;
}

}  // namespace veldrix
