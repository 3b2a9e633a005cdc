#include "encoder/flag_splitter.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "encoder/flag_groups.h"
#include "encoder/vector_width.h"

namespace veldrix {

namespace {

// Flag bytes read at a time: a multiple of 8, so that a group of eight never spans two reads.
constexpr int32_t kReadBytes = 65536;

void writeByte(FileSlots& slots, int slot, int32_t position, int value) {
  char byte = static_cast<char>(value);
  slots.writeAt(slot, position, std::span<const char>(&byte, 1));
}

// The flag A byte for up to eight flag bytes (the first in bit 7); their non-zero bytes go to
// `flagB`, which advances past them.
unsigned char splitGroup(const char* flags, int count, char*& flagB) {
  unsigned bits = 0;
  for (int j = 0; j < count; ++j) {
    bool nonZero = flags[j] != 0;
    *flagB = flags[j];
    flagB += nonZero;
    bits |= static_cast<unsigned>(nonZero) << (7 - j);
  }
  return static_cast<unsigned char>(bits);
}

flag_groups::BlockSplitter blockSplitter(VectorWidth width) {
#if VELDRIX_X86_VECTORS
  if (width == VectorWidth::k512) return flag_groups::splitBlock512;
  if (width == VectorWidth::k256) return flag_groups::splitBlock256;
#endif
  (void)width;
#if defined(__wasm_simd128__)
  return flag_groups::splitBlockSimd128;
#else
  return flag_groups::splitBlockPortable;
#endif
}

}  // namespace

void flag_groups::splitBlockPortable(const char* flags, int32_t n, char*& flagAEnd,
                                     char*& flagBEnd) {
  char* flagA = flagAEnd;
  char* flagB = flagBEnd;
  for (int32_t at = 0; at < n; at += 8) {
    int group = static_cast<int>(std::min<int32_t>(n - at, 8));
    uint64_t eight = 0;
    if (group == 8) std::memcpy(&eight, flags + at, 8);
    // Most groups of a picture are all zero after the difference pass.
    // A whole group is split with a count the compiler knows, so that it unrolls the loop.
    if (group == 8) {
      *flagA++ = eight == 0 ? 0 : static_cast<char>(splitGroup(flags + at, 8, flagB));
    } else {
      *flagA++ = static_cast<char>(splitGroup(flags + at, group, flagB));
    }
  }
  flagAEnd = flagA;
  flagBEnd = flagB;
}

FlagSizes splitFlags(FileSlots& slots, const SplitterSlots& files, int16_t height,
                     int16_t flagBytesPerRow) {
  int32_t count = static_cast<int32_t>(height) * static_cast<int32_t>(flagBytesPerRow);
  FlagSizes sizes{0, 0};
  if (count <= 0) return sizes;
  std::vector<char> flags;
  try {
    flags.resize(static_cast<size_t>(std::min(count, kReadBytes)));
  } catch (const std::bad_alloc&) {
    slots.fail(kOutOfStringSpace);
  }
  const flag_groups::BlockSplitter splitBlock = blockSplitter(vectorWidth());
  for (int32_t i = 1; i <= count; i += kReadBytes) {
    auto n = static_cast<int32_t>(std::min(count - i + 1, kReadBytes));
    slots.readAt(files.flags, i, std::span<char>(flags.data(), static_cast<size_t>(n)));
    // Flag A and flag B are written straight into the memory that holds the writes of their
    // files, each right after what the blocks before gave it.
    char* const flagA = slots.reserveHeld(files.flagA, n / 8 + 1).data();
    char* const flagB = slots.reserveHeld(files.flagB, n).data();
    char* a = flagA;
    char* b = flagB;
    splitBlock(flags.data(), n, a, b);
    auto aBytes = static_cast<int32_t>(a - flagA);
    auto bBytes = static_cast<int32_t>(b - flagB);
    slots.commitHeld(files.flagA, aBytes);
    slots.commitHeld(files.flagB, bBytes);
    sizes.flagASize += aBytes;
    sizes.flagBSize += bBytes;
  }
  if (sizes.flagASize % 2 != 0) writeByte(slots, files.flagA, ++sizes.flagASize, 0);
  if (sizes.flagBSize % 2 != 0) writeByte(slots, files.flagB, ++sizes.flagBSize, 0);
  return sizes;
}

}  // namespace veldrix
