// What the readers of a picture's rows share: how much of the file one read takes, and the
// buffers they size, whose want of memory fails the run as every other does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

#include "fileslots/file_slots.h"

namespace veldrix {

// Bytes of the picture's file read at a time (whole rows where rows are read, at least one).
inline constexpr int32_t kPictureReadBytes = 65536;

// `buffer` as `size` elements of T{}; the run fails with "Out of string space" when there is
// not the memory.
template <typename T>
void sizeOrFail(FileSlots& slots, std::vector<T>& buffer, size_t size) {
  try {
    buffer.assign(size, T{});
  } catch (const std::bad_alloc&) {
    slots.fail(kOutOfStringSpace);
  }
}

}  // namespace veldrix
