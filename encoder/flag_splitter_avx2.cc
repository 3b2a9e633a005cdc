// The flag splitter's blocks in AVX2: 32 flag bytes at a time, their non-zero bytes as a mask,
// each group's gathered into flag B by a byte shuffle from kGatherBytes (flag_groups.h).
#include "encoder/flag_groups.h"

#if VELDRIX_X86_VECTORS

#include <immintrin.h>

#include <bit>
#include <cstring>

// The functions that use the instructions; the processor is checked before they are chosen.
#define VELDRIX_AVX2 __attribute__((target("avx2,popcnt")))

namespace veldrix::flag_groups {

VELDRIX_AVX2 void splitBlock256(const char* flags, int32_t n, char*& flagAEnd, char*& flagBEnd) {
  char* flagA = flagAEnd;
  char* flagB = flagBEnd;
  int32_t at = 0;
  for (; at + 32 <= n; at += 32) {
    const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(flags + at));
    const auto nonZero = ~static_cast<uint32_t>(
        _mm256_movemask_epi8(_mm256_cmpeq_epi8(bytes, _mm256_setzero_si256())));
    const auto four = static_cast<uint32_t>(flagABytes(nonZero));
    std::memcpy(flagA, &four, 4);
    flagA += 4;
    if (nonZero == 0) continue;  // as most are, after the difference pass
    // Each group's 8 bytes, within flag B's room: at most `at` bytes lie before it.
    for (int group = 0; group < 4; ++group) {
      const unsigned set = nonZero >> 8 * group & 0xFF;
      const __m128i eight =
          _mm_loadl_epi64(reinterpret_cast<const __m128i*>(flags + at + 8 * group));
      _mm_storel_epi64(
          reinterpret_cast<__m128i*>(flagB),
          _mm_shuffle_epi8(eight,
                           _mm_load_si128(reinterpret_cast<const __m128i*>(&kGatherBytes[set]))));
      flagB += std::popcount(set);
    }
  }
  splitBlockPortable(flags + at, n - at, flagA, flagB);
  flagAEnd = flagA;
  flagBEnd = flagB;
}

}  // namespace veldrix::flag_groups

#endif
