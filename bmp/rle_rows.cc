#include "bmp/rle_rows.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "bmp/coded_rows.h"
#include "fileslots/slot_numbers.h"

namespace veldrix {

namespace {

constexpr int32_t kReadBytes = 65536;

// The bitmap's bytes from the data position on, read a block at a time, up to the end of the
// file.
struct ByteStream {
  FileSlots& slots;
  int32_t next;  // the position of the next block
  int32_t end;   // the file's length: the last position
  std::vector<char> block;
  size_t at = 0, have = 0;

  bool get(unsigned char& byte) {
    if (at == have) {
      if (next > end || next < 1) return false;
      have = static_cast<size_t>(std::min<int64_t>(kReadBytes, int64_t{end} - next + 1));
      slots.readAt(kBitmapSlot, next, std::span<char>(block.data(), have));
      next += static_cast<int32_t>(have);
      at = 0;
    }
    byte = static_cast<unsigned char>(block[at++]);
    return true;
  }
};

}  // namespace

void walkRleRows(FileSlots& slots, const ImageGeometry& g,
                 const std::function<bool(const unsigned char* indices)>& row) {
  const int width = g.width;
  const bool rle8 = g.compression == 1;
  ByteStream in{slots, g.dataPosition, g.fileLength, {}};
  std::vector<unsigned char> pixels;
  try {
    in.block.resize(kReadBytes);
    pixels.assign(2 * static_cast<size_t>(codedRowBytes(g)), 0);  // index 0 right of the width
  } catch (const std::bad_alloc&) {
    slots.fail(kOutOfStringSpace);
  }
  int x = 0, y = 0;       // the next pixel, and the rows finished
  bool reached = false;   // the data has reached row y
  auto finishRow = [&] {  // false once the last row is done or `row` asks to stop
    bool more = row(pixels.data());
    std::fill(pixels.begin(), pixels.end(), 0);
    x = 0;
    reached = false;
    return more && ++y < g.height;
  };
  auto put = [&](unsigned char index) {
    reached = true;
    if (x < width) pixels[static_cast<size_t>(x++)] = index;
  };
  unsigned char count, value;
  while (in.get(count) && in.get(value)) {
    if (count > 0) {
      // An encoded run, cut at the end of the row.
      const int n = std::min<int>(count, width - x);
      if (rle8) {
        std::memset(pixels.data() + x, value, static_cast<size_t>(std::max(n, 0)));
        x += std::max(n, 0);
        reached = true;
      } else {
        for (int i = 0; i < n; ++i) put(i % 2 == 0 ? value >> 4 : value & 15);
        reached = true;
      }
    } else if (value == 0) {
      if (!finishRow()) return;
    } else if (value == 1) {
      break;
    } else if (value == 2) {
      unsigned char right, up;
      if (!in.get(right) || !in.get(up)) break;
      const int column = std::min(width, x + right);
      for (int i = 0; i < up; ++i) {
        if (!finishRow()) return;
      }
      x = column;
      reached = true;
    } else {
      // An absolute run of `value` pixels, in whole 16-bit words.
      const int bytes = rle8 ? value : (value + 1) / 2;
      for (int i = 0; i < bytes + bytes % 2; ++i) {
        unsigned char b;
        if (!in.get(b)) break;
        if (i >= bytes) continue;
        if (rle8) {
          put(b);
        } else {
          put(b >> 4);
          if (2 * i + 1 < value) put(b & 15);
        }
      }
    }
  }
  if (reached) row(pixels.data());
}

bool rleIndicesBelow16(FileSlots& slots, const ImageGeometry& g) {
  bool below = true;
  walkRleRows(slots, g, [&](const unsigned char* indices) {
    below = indicesBelow16(indices, g.width);
    return below;
  });
  return below;
}

ImageGeometry decodeRleRows(FileSlots& slots, const ImageGeometry& g) {
  ImageGeometry decoded = g;
  decoded.bitsPerPixel = 4;
  decoded.compression = 0;
  decoded.topDown = false;
  decoded.dataPosition = 1;
  decoded.rowSlot = kDecodedSlot;
  std::vector<char> coded(static_cast<size_t>(codedRowBytes(g)));
  walkRleRows(slots, g, [&](const unsigned char* indices) {
    for (size_t i = 0; i < coded.size(); ++i) {
      coded[i] = static_cast<char>((indices[2 * i] & 15) << 4 | (indices[2 * i + 1] & 15));
    }
    slots.append(kDecodedSlot, coded);
    return true;
  });
  return decoded;
}

}  // namespace veldrix
