// Fuzz target: the rows of RLE bitmaps alone (bmp/rle_rows.h), against a second decoder written
// plainly here from the rules stated there.
//
// The input: byte 0 the form (bit 0 set: RLE8, else RLE4) and, in bits 1 to 7 modulo 3, the entry
// checked (walkRleRows; rleIndicesBelow16 for RLE8 or walkRleRows for RLE4; RleRows and the row
// source of bmp/row_source.h, top row first), bytes 1-2 and 3-4 the width (1 to 32760) and height
// (1 to 32767) modulo their range (over 8,192 pixels in one row only), byte 5 the row after which
// the walk is asked to stop (0: never), byte 6 how many bytes (modulo 16) lie before the data; the
// file, those bytes and the data, follows. The file is opened in a slot of the memory host as the
// bitmap would be, with a geometry as openBitmap makes it.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bmp/bmp_source.h"
#include "bmp/coded_rows.h"
#include "bmp/rle_rows.h"
#include "bmp/row_source.h"
#include "fileslots/file_slots.h"
#include "fuzz/finding.h"
#include "host/memory_host.h"

namespace veldrix {
namespace {

constexpr size_t kChoiceBytes = 7;
// Larger pictures are not run, but for a single row: every width is reached, and the runs stay
// fast.
constexpr int64_t kPixelBudget = int64_t{1} << 13;
constexpr char kFile[] = "C:\\PIC.BMP";
constexpr int kSlot = 1;

// The rows as the data draws them, bottom row first, as far as the data reaches: a row is
// reached by anything but the end of the bitmap, and every row that a row end or a move passes
// counts. Runs stop at the end of the row; the picture stops at its last row and where the data
// stops.
struct PlainRows {
  size_t width = 0;
  size_t rows = 0;
  std::vector<uint8_t> pixels;  // width a row
  const uint8_t* row(size_t y) const { return pixels.data() + y * width; }
};

PlainRows plainRows(const std::string& data, int width, int height, bool rle8) {
  PlainRows out;
  out.width = static_cast<size_t>(width);
  size_t y = 0;
  int x = 0;
  auto reach = [&] {
    if (out.rows <= y) {
      out.rows = y + 1;
      out.pixels.resize(out.rows * out.width, 0);
    }
  };
  // How many of `count` pixels from x on lie within the row (those past its end are not drawn).
  auto within = [&](int count) { return std::clamp(width - x, 0, count); };
  auto pixel = [&](int i) {
    return out.pixels.data() + y * out.width + static_cast<size_t>(x + i);
  };
  auto byte = [&](size_t at) { return static_cast<unsigned char>(data[at]); };
  auto nextRow = [&] {
    reach();
    ++y;
    x = 0;
    return y < static_cast<size_t>(height);
  };
  size_t at = 0;
  while (at + 2 <= data.size()) {
    const int count = byte(at), second = byte(at + 1);
    at += 2;
    if (count > 0) {
      reach();
      const int shown = within(count);
      if (rle8) {
        if (shown > 0) std::memset(pixel(0), second, static_cast<size_t>(shown));
      } else {
        for (int i = 0; i < shown; ++i)
          *pixel(i) = static_cast<uint8_t>(i % 2 == 0 ? second >> 4 : second & 15);
      }
      x += count;
    } else if (second == 0) {
      if (!nextRow()) break;
    } else if (second == 1) {
      break;
    } else if (second == 2) {
      if (at + 2 > data.size()) break;
      const int right = byte(at), up = byte(at + 1);
      at += 2;
      const int column = x;
      bool more = true;
      for (int i = 0; i < up && more; ++i) more = nextRow();
      if (!more) break;
      x = column + right;
      reach();
    } else {
      reach();
      const size_t bytes = rle8 ? second : (second + 1) / 2;
      // The pixels the data holds, as far as it reaches, are drawn before the picture stops.
      const bool cut = at + bytes > data.size();
      const int held =
          cut ? static_cast<int>(rle8 ? data.size() - at : 2 * (data.size() - at)) : second;
      const int shown = within(held);
      for (int i = 0; i < shown; ++i) {
        const int from = byte(at + static_cast<size_t>(rle8 ? i : i / 2));
        *pixel(i) = static_cast<uint8_t>(rle8 ? from : i % 2 == 0 ? from >> 4 : from & 15);
      }
      x += held;
      if (cut || at + bytes + bytes % 2 > data.size()) break;
      at += bytes + bytes % 2;
    }
  }
  if (out.rows > static_cast<size_t>(height)) {
    out.rows = static_cast<size_t>(height);
    out.pixels.resize(out.rows * out.width);
  }
  return out;
}

// The walk, asked to stop after row `stopAfter` when that is not 0.
void checkWalk(FileSlots& slots, const ImageGeometry& geometry, const PlainRows& expected,
               size_t stopAfter) {
  const int width = geometry.width;
  const int codedWidth = 2 * codedRowBytes(geometry);
  size_t rows = 0;
  bool stopped = false;
  walkRleRows(slots, geometry, [&](const unsigned char* indices) {
    if (stopped) reportFinding("a row after the walk was asked to stop");
    if (rows >= expected.rows) {
      reportFinding("row " + std::to_string(rows + 1) + " (from the bottom) is one too many");
    }
    // The pixels from the width to the coded width are index 0.
    const uint8_t* want = expected.row(rows);
    if (std::memcmp(indices, want, expected.width) != 0 ||
        std::count(indices + width, indices + codedWidth, 0) != codedWidth - width) {
      size_t x = 0;
      while (x < expected.width && indices[x] == want[x]) ++x;
      reportFinding("row " + std::to_string(rows + 1) + " (from the bottom) differs from pixel " +
                    std::to_string(x) + " on");
    }
    ++rows;
    stopped = rows == stopAfter;
    return !stopped;
  });
  const size_t wanted = stopAfter != 0 && stopAfter < expected.rows ? stopAfter : expected.rows;
  if (rows != wanted) {
    reportFinding(std::to_string(rows) + " rows, expected " + std::to_string(wanted));
  }
}

void checkBelow16(FileSlots& slots, const ImageGeometry& geometry, const PlainRows& expected) {
  const bool below =
      std::all_of(expected.pixels.begin(), expected.pixels.end(), [](uint8_t p) { return p < 16; });
  if (rleIndicesBelow16(slots, geometry) != below) {
    reportFinding(below ? "every pixel is below 16, but not so says the check"
                        : "a pixel of 16 or more passes the check");
  }
}

// The rows top row first, as the matcher reads them: each row's indices from RleRows, every row
// the data does not reach all index 0, and the coded rows of the row source, packed two pixels
// to a byte, the low 4 bits each.
void checkTopDown(FileSlots& slots, const ImageGeometry& geometry, const PlainRows& expected) {
  const int height = geometry.height;
  const size_t codedWidth = 2 * static_cast<size_t>(codedRowBytes(geometry));
  RleRows rows(slots, geometry);
  const std::unique_ptr<RowSource> source = openRowSource(slots, geometry);
  std::vector<char> coded(codedWidth / 2);
  for (int y = 1; y <= height; ++y) {
    const size_t stored = static_cast<size_t>(height - y);
    auto at = [&](size_t x) -> uint8_t {
      return stored < expected.rows && x < expected.width ? expected.row(stored)[x] : 0;
    };
    const unsigned char* indices = rows.row(y);
    for (size_t x = 0; x < codedWidth; ++x) {
      if (indices[x] != at(x)) {
        reportFinding("row " + std::to_string(y) + " (from the top) differs from pixel " +
                      std::to_string(x) + " on");
      }
    }
    source->next(y, coded.data());
    for (size_t x = 0; x < codedWidth; x += 2) {
      if (coded[x / 2] != static_cast<char>((at(x) & 15) << 4 | (at(x + 1) & 15))) {
        reportFinding("the coded row " + std::to_string(y) + " (from the top) differs at byte " +
                      std::to_string(x / 2));
      }
    }
  }
}

}  // namespace
}  // namespace veldrix

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace veldrix;
  if (size < kChoiceBytes) return 0;
  const std::string input = fuzzedBytes(data, size);
  auto u8 = [&](size_t i) { return static_cast<unsigned>(data[i]); };
  const bool rle8 = u8(0) & 1;
  const unsigned entry = (u8(0) >> 1) % 3;
  const int width = 1 + static_cast<int>((u8(1) | u8(2) << 8) % 32760);
  const int height = 1 + static_cast<int>((u8(3) | u8(4) << 8) % 32767);
  const size_t stopAfter = u8(5);
  const size_t before = u8(6) % 16;
  if (height > 1 && int64_t{width} * height > kPixelBudget) return -1;
  const std::string file = input.substr(kChoiceBytes);
  if (file.size() < before) return 0;

  ImageGeometry geometry;
  geometry.width = static_cast<int16_t>(width);
  geometry.height = static_cast<int16_t>(height);
  geometry.bitsPerPixel = rle8 ? 8 : 4;
  geometry.compression = rle8 ? 1 : 2;
  geometry.dataPosition = static_cast<int32_t>(before) + 1;
  geometry.fileLength = static_cast<int32_t>(file.size());
  geometry.rowSlot = kSlot;
  geometry.unitsPerRow = static_cast<int16_t>((width + 7) / 8 * 2);
  geometry.flagBytesPerRow = static_cast<int16_t>(geometry.unitsPerRow / 2);

  MemoryHost host;
  host.addFile(kFile, file);
  FileSlots slots(host);
  const PlainRows expected = plainRows(file.substr(before), width, height, rle8);
  try {
    slots.open(kSlot, kFile, OpenMode::ByteAccess);
    if (entry == 0) checkWalk(slots, geometry, expected, stopAfter);
    if (entry == 1) {
      if (rle8) {
        checkBelow16(slots, geometry, expected);
      } else {
        checkWalk(slots, geometry, expected, 0);
      }
    }
    if (entry == 2) checkTopDown(slots, geometry, expected);
  } catch (const ProcessExit& exit) {
    reportFinding("the program ended with status " + std::to_string(exit.status) + ":\n" +
                  host.output);
  }
  return 0;
}
