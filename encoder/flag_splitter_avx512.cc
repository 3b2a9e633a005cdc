// The flag splitter's blocks in AVX-512 (BW, VBMI2): 64 flag bytes at a time, their non-zero
// bytes as a mask, gathered into flag B by one compression.
#include "encoder/flag_groups.h"

#if VELDRIX_X86_VECTORS

#include <immintrin.h>

#include <bit>
#include <cstring>

// The functions that use the instructions; the processor is checked before they are chosen.
#define VELDRIX_AVX512 __attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi2,popcnt")))

namespace veldrix::flag_groups {

VELDRIX_AVX512 void splitBlock512(const char* flags, int32_t n, char*& flagAEnd, char*& flagBEnd) {
  char* flagA = flagAEnd;
  char* flagB = flagBEnd;
  int32_t at = 0;
  for (; at + 64 <= n; at += 64) {
    const __m512i bytes = _mm512_loadu_si512(flags + at);
    const __mmask64 nonZero = _mm512_test_epi8_mask(bytes, bytes);
    const uint64_t eight = flagABytes(nonZero);
    std::memcpy(flagA, &eight, 8);
    flagA += 8;
    // Within flag B's room: at most `at` bytes lie before it.
    _mm512_storeu_si512(flagB, _mm512_maskz_compress_epi8(nonZero, bytes));
    flagB += std::popcount(static_cast<uint64_t>(nonZero));
  }
  splitBlockPortable(flags + at, n - at, flagA, flagB);
  flagAEnd = flagA;
  flagBEnd = flagB;
}

}  // namespace veldrix::flag_groups

#endif
