// The flag splitter's work on one block of flag bytes, in the vectors of each width
// (encoder/vector_width.h): portable code in flag_splitter.cc, AVX2 in flag_splitter_avx2.cc,
// AVX-512 in flag_splitter_avx512.cc, WebAssembly's 128-bit SIMD in flag_splitter_simd128.cc (the
// 128-bit width of that build). Each gives the same bytes.
#pragma once

#include <array>
#include <cstdint>

#include "encoder/byte_gathers.h"
#include "encoder/vector_width.h"

namespace veldrix::flag_groups {

// Splits the n flag bytes of a block in groups of eight from its first byte (the last group
// may be shorter): one flag A byte for each group to `flagA`, the group's non-zero bytes to
// `flagB`; both advance past what they got. `flagB` has room for n bytes, `flagA` for n / 8 + 1.
using BlockSplitter = void (*)(const char* flags, int32_t n, char*& flagA, char*& flagB);
void splitBlockPortable(const char* flags, int32_t n, char*& flagA, char*& flagB);
#if defined(__wasm_simd128__)
void splitBlockSimd128(const char* flags, int32_t n, char*& flagA, char*& flagB);
#endif
#if VELDRIX_X86_VECTORS
void splitBlock256(const char* flags, int32_t n, char*& flagA, char*& flagB);
void splitBlock512(const char* flags, int32_t n, char*& flagA, char*& flagB);
#endif

// The flag A bytes of eight groups from the bits of their flag bytes, bit i set for a non-zero
// byte i: byte g of the result for group g, with the group's first byte in bit 7.
inline uint64_t flagABytes(uint64_t nonZero) {
  uint64_t bits = nonZero;
  bits = (bits >> 1 & 0x5555555555555555) | (bits & 0x5555555555555555) << 1;
  bits = (bits >> 2 & 0x3333333333333333) | (bits & 0x3333333333333333) << 2;
  bits = (bits >> 4 & 0x0F0F0F0F0F0F0F0F) | (bits & 0x0F0F0F0F0F0F0F0F) << 4;
  return bits;
}

// For each set of 8 bytes (bit j for byte j), the byte indices that move those bytes, in their
// order, to the front of 16: for AVX2's byte shuffle and WebAssembly's byte swizzle.
inline constexpr std::array<ByteGather, 256> kGatherBytes = byteGathers<1>();

}  // namespace veldrix::flag_groups
