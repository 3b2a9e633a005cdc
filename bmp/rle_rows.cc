#include "bmp/rle_rows.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <stdexcept>
#include <vector>

#include "bmp/coded_rows.h"
#include "bmp/picture_reads.h"

namespace veldrix {

namespace {

// The bitmap's bytes from the data position on, read a block at a time, up to the end of the
// file.
struct ByteStream {
  FileSlots& slots;
  int slot;
  int64_t first;  // the data position
  int64_t next;   // the position of the next block
  int32_t end;    // the file's length: the last position
  std::vector<char> block;
  size_t at = 0, have = 0;

  ByteStream(FileSlots& slots, const ImageGeometry& geometry)
      : slots(slots),
        slot(geometry.rowSlot),
        first(geometry.dataPosition),
        next(geometry.dataPosition),
        end(geometry.fileLength) {
    // No larger than the data can be: a read never reaches before the data position.
    sizeOrFail(
        slots, block,
        static_cast<size_t>(std::clamp<int64_t>(int64_t{end} - first + 1, 1, kPictureReadBytes)));
  }

  // Reads the block from `next` on; false when the file has no bytes there.
  bool readBlock() {
    if (next > end || next < 1) return false;
    have = static_cast<size_t>(std::min<int64_t>(kPictureReadBytes, int64_t{end} - next + 1));
    slots.readAt(slot, static_cast<int32_t>(next), std::span<char>(block.data(), have));
    next += static_cast<int64_t>(have);
    at = 0;
    return true;
  }

  bool get(unsigned char& byte) {
    if (at == have && !readBlock()) return false;
    byte = static_cast<unsigned char>(block[at++]);
    return true;
  }

  // The position of the next byte.
  int64_t position() const { return next - static_cast<int64_t>(have - at); }

  // Makes `begin` the position of the next byte, for data that runs up to `stop`: the block held
  // is kept when it holds all of it, else the block is read that ends at `stop` (so that it also
  // holds the data before, which the rows below come from), or that begins at `begin` when the
  // data is longer than a block.
  void moveTo(int64_t begin, int64_t stop) {
    const int64_t blockStart = next - static_cast<int64_t>(have);
    if (have > 0 && begin >= blockStart && stop <= next) {
      at = static_cast<size_t>(begin - blockStart);
      return;
    }
    next = std::min(begin, std::max(stop - kPictureReadBytes, first));
    have = at = 0;
    if (readBlock()) at = static_cast<size_t>(begin - (next - static_cast<int64_t>(have)));
  }
};

// The row being drawn: a byte a pixel, index 0 where nothing is drawn and right of the width.
// Every pixel of a row is written once, drawn or skipped, from left to right, so a run may write
// a few bytes past its end: they are written again before the row is complete. The buffer holds
// the coded width and 32 bytes more for that.
//
// The drawing itself is done by a Pen, which holds the row's address in a value of its own: the
// bytes it writes may alias anything in memory, and a pen kept in a local is not read again
// after each of them, as a member of the row would be.
struct PixelPen {
  unsigned char* pixels;

  // n pixels from x on, a and b in turn, 8 at a time: always 32, so that the short runs that
  // most pictures are made of take no branch.
  void fill(int x, int n, unsigned char a, unsigned char b) const {
    fillEight(x, n, (a | uint64_t{b} << 8) * 0x0001000100010001u);
  }
  // The same with the 8 pixels given, in memory order.
  void fillEight(int x, int n, uint64_t eight) const {
    unsigned char* out = pixels + x;
    for (int i = 0; i < 32; i += 8) std::memcpy(out + i, &eight, 8);
    for (int i = 32; i < n; i += 8) std::memcpy(out + i, &eight, 8);
  }
  // n pixels from x on, from `src`: a byte each, or two to a byte, the high nibble first.
  void copy(int x, int n, const unsigned char* src, bool nibbles) const {
    unsigned char* out = pixels + x;
    if (!nibbles) {
      std::memcpy(out, src, static_cast<size_t>(n));
    } else {
      for (int i = 0; i < n; ++i) out[i] = (src[i / 2] >> (i % 2 == 0 ? 4 : 0)) & 15;
    }
  }
  // n pixels from x on that the data does not draw.
  void skip(int x, int n) const { std::memset(pixels + x, 0, static_cast<size_t>(n)); }
};

// `done` is told of each complete row, and says whether to go on; without it the walk ends with
// the first row.
struct DrawnRow {
  std::vector<unsigned char> pixels;
  const std::function<bool(const unsigned char*)>* done;
  int codedWidth;

  PixelPen pen() { return {pixels.data()}; }
  void keep(const PixelPen&) {}
  void fill(int x, int n, unsigned char a, unsigned char b) { pen().fill(x, n, a, b); }
  void copy(int x, int n, const unsigned char* src, bool nibbles) {
    pen().copy(x, n, src, nibbles);
  }
  void skip(int x, int n) { pen().skip(x, n); }
  // The row is complete from x on: what is left of it, to the coded width, is skipped.
  bool endRow(int x) {
    pen().skip(x, codedWidth - x);
    return done != nullptr && (*done)(pixels.data());
  }
};

DrawnRow drawnRow(FileSlots& slots, const ImageGeometry& geometry,
                  const std::function<bool(const unsigned char*)>* done) {
  DrawnRow row{{}, done, 2 * codedRowBytes(geometry)};
  try {
    row.pixels.assign(static_cast<size_t>(row.codedWidth) + 32, 0);
  } catch (const std::bad_alloc&) {
    slots.fail(kOutOfStringSpace);
  }
  return row;
}

// Draws nothing.
struct NoPen {
  void fillEight(int, int, uint64_t) const {}
  void copy(int, int, const unsigned char*, bool) const {}
};

// Where each row's data begins, and the column there: the index of RleRows.
struct RowBeginnings {
  static constexpr bool kDrawsNothing = true;
  std::vector<RleRows::Beginning>& rows;

  NoPen pen() const { return {}; }
  void keep(const NoPen&) {}
  void fill(int, int, unsigned char, unsigned char) {}
  void copy(int, int, const unsigned char*, bool) {}
  void skip(int, int) {}
  bool endRow(int) { return true; }
  void begins(int y, int64_t position, int column) {
    // A row that begins past the last position of a file of 2 GiB has no data: no beginning.
    if (position > std::numeric_limits<int32_t>::max()) return;
    rows[static_cast<size_t>(y)] = {static_cast<int32_t>(position), static_cast<int16_t>(column)};
  }
};

// Only whether every pixel drawn is below 16, row by row.
struct IndexCheck {
  unsigned char high = 0;
  bool below = true;

  IndexCheck pen() const { return *this; }
  void keep(const IndexCheck& pen) { high = pen.high; }

  void fill(int, int n, unsigned char a, unsigned char b) {
    if (n > 0) high = static_cast<unsigned char>(high | a | b);
  }
  void fillEight(int x, int n, uint64_t eight) {
    fill(x, n, static_cast<unsigned char>(eight), static_cast<unsigned char>(eight >> 8));
  }
  void copy(int, int n, const unsigned char* src, bool) {
    unsigned char any = 0;  // a local, which the bytes read cannot alias
    for (int i = 0; i < n; ++i) any = static_cast<unsigned char>(any | src[i]);
    high = static_cast<unsigned char>(high | any);
  }
  void skip(int, int) {}
  bool endRow(int) {
    below = high < 16;
    return below;
  }
};

// The 8 pixels of an RLE4 run of each value byte: its high nibble, then its low one, in turn,
// in memory order.
constexpr std::array<uint64_t, 256> kNibblesEight = [] {
  std::array<uint64_t, 256> eights{};
  for (unsigned v = 0; v < 256; ++v) {
    for (int i = 0; i < 8; ++i) eights[v] |= uint64_t{i % 2 == 0 ? v >> 4 : v & 15} << (8 * i);
  }
  return eights;
}();

// The 8 pixels, in memory order, that an encoded run of value v repeats.
template <bool rle8>
uint64_t runEight(unsigned char v) {
  return rle8 ? v * 0x0101010101010101u : kNibblesEight[v];
}

// Whether the row draws no pixels (only the columns and the rows count).
template <class Row>
concept DrawsNothing = Row::kDrawsNothing;

struct Place {
  size_t at;   // in the block
  int column;  // in the row
};

// Draws the runs from `at` on that lie wholly in the block's `have` bytes: encoded runs and
// absolute runs, up to the first escape of another kind. The column never passes the width.
// Kept apart from the walk, and out of line, so that its few values stay in registers: inlined,
// the column shares the walk's variable, which the walk's lambda takes by reference, and is read
// from memory again after every pixel written.
// The form is a parameter of the template, so that each form's loop has no test of it.
template <bool rle8, class Row>
[[gnu::noinline]] Place runs(const unsigned char* block, size_t at, size_t have, int column,
                             int width, Row& row) {
  auto pen = row.pen();
  while (at + 2 <= have) {
    if constexpr (DrawsNothing<Row> && std::endian::native == std::endian::little) {
      // Only the column counts: four encoded runs at once while they are all encoded runs, in
      // the 16-bit lanes of a word (a lane's count is 0 where bit 8 of (count | 0x100) - 1 is
      // clear), their counts summed in the top lane. A column cut at the width after each run is
      // the same as one cut after their sum.
      constexpr uint64_t kOnes = 0x0001000100010001u, kBit8 = kOnes << 8;
      while (at + 8 <= have) {
        uint64_t word;
        std::memcpy(&word, block + at, 8);
        const uint64_t counted = (((word & (kBit8 - kOnes)) | kBit8) - kOnes) & kBit8;
        // The runs before the first escape, all four when there is none.
        const int runs = counted == kBit8 ? 4 : std::countr_zero(~counted & kBit8) / 16;
        const uint64_t lanes = runs == 4 ? ~uint64_t{0} : (uint64_t{1} << (16 * runs)) - 1;
        const uint64_t counts = word & (kBit8 - kOnes) & lanes;
        column = std::min(width, column + static_cast<int>(counts * kOnes >> 48));
        at += 2 * static_cast<size_t>(runs);
        if (runs < 4) break;
      }
      if (at + 2 > have) break;
    }
    if constexpr (!DrawsNothing<Row>) {
      // Encoded runs while no run can pass the end of the row: a run is then never cut, and the
      // next column is the sum alone, which the next run's stores wait for.
      while (column <= width - 255 && at + 2 <= have && block[at] != 0) {
        pen.fillEight(column, block[at], runEight<rle8>(block[at + 1]));
        column += block[at];
        at += 2;
      }
      if (at + 2 > have) break;
    }
    const unsigned char first = block[at], v = block[at + 1];
    if (first != 0) {
      const int n = std::min<int>(first, width - column);
      pen.fillEight(column, n, runEight<rle8>(v));
      column += n;
      at += 2;
      continue;
    }
    const int bytes = rle8 ? v : (v + 1) / 2;
    const size_t words = static_cast<size_t>(bytes + bytes % 2);
    if (v < 3 || at + 2 + words > have) break;
    const int n = std::min<int>(v, width - column);
    pen.copy(column, n, block + at + 2, !rle8);
    column += n;
    at += 2 + words;
  }
  row.keep(pen);
  return {at, column};
}

// Where a walk begins: the row (0 the bottom one), the column, and whether the data has reached
// that row.
struct WalkStart {
  int y = 0;
  int x = 0;
  bool reached = false;
};

// Whether the row tells where the rows begin (begins(y, position, column)): the row index.
template <class Row>
concept NotesBeginnings = requires(Row& row) {
  row.begins(0, int64_t{1}, 0);
};

// Decodes the RLE data from `in` into `row`, one row after the other, the bottom row first, from
// `start` on; `in` is there the first byte of that row's data. A row whose endRow returns false
// ends the walk.
template <class Row>
void walk(const ImageGeometry& geometry, ByteStream& in, Row& row, WalkStart start = {}) {
  const int width = geometry.width;
  const bool rle8 = geometry.compression == 1;
  int x = start.x, y = start.y;  // the next pixel, and the rows finished
  bool reached = start.reached;  // the data has reached row y
  auto finishRow = [&] {         // false once the last row is done or `row` asks to stop
    bool more = row.endRow(x) && ++y < geometry.height;
    x = 0;
    reached = false;
    return more;
  };
  const auto* block = reinterpret_cast<const unsigned char*>(in.block.data());
  for (;;) {
    // The common case, runs one after the other within the block, in a loop of its own.
    const Place place = rle8 ? runs<true>(block, in.at, in.have, x, width, row)
                             : runs<false>(block, in.at, in.have, x, width, row);
    reached = reached || place.at != in.at;
    in.at = place.at;
    x = place.column;
    unsigned char count, value;
    if (in.at + 2 <= in.have) {
      count = block[in.at];
      value = block[in.at + 1];
      in.at += 2;
    } else if (!in.get(count) || !in.get(value)) {
      break;
    }
    if (count > 0) {
      // An encoded run, cut at the end of the row.
      const int n = std::max(0, std::min<int>(count, width - x));
      if (rle8) {
        row.fill(x, n, value, value);
      } else {
        row.fill(x, n, static_cast<unsigned char>(value >> 4),
                 static_cast<unsigned char>(value & 15));
      }
      x += n;
      reached = true;
    } else if (value == 0) {
      if (!finishRow()) return;
      if constexpr (NotesBeginnings<Row>) row.begins(y, in.position(), 0);
    } else if (value == 1) {
      break;
    } else if (value == 2) {
      unsigned char right, up;
      if (!in.get(right) || !in.get(up)) break;
      const int column = std::min(width, x + right);
      for (int i = 0; i < up; ++i) {
        if (!finishRow()) return;
      }
      row.skip(x, column - x);
      x = column;
      reached = true;
      // The rows a move passes over have no data of their own.
      if constexpr (NotesBeginnings<Row>) {
        if (up > 0) row.begins(y, in.position(), column);
      }
    } else {
      // An absolute run of `value` pixels, in whole 16-bit words, cut at the end of the row.
      const int bytes = rle8 ? value : (value + 1) / 2;
      const size_t words = static_cast<size_t>(bytes + bytes % 2);
      const int n = std::max(0, std::min<int>(value, width - x));
      reached = true;
      if (in.have - in.at >= words) {
        row.copy(x, n, block + in.at, !rle8);
        in.at += words;
      } else {
        // Across the end of the block, or cut short by the end of the file.
        unsigned char run[256];
        size_t got = 0;
        while (got < words && in.get(run[got])) ++got;
        const int present = static_cast<int>(std::min<size_t>(got, static_cast<size_t>(bytes)));
        const int drawn = std::min(n, rle8 ? present : 2 * present);
        row.copy(x, drawn, run, !rle8);
        if (got < words) {
          x += drawn;
          break;
        }
      }
      x += n;
    }
  }
  if (reached) row.endRow(x);
}

// A quick test that is enough for most pictures: whether every value the data gives a pixel,
// the value of each encoded run and each byte of each absolute run, is below 16, wherever it
// falls. Only the rows are counted, so that the data is read as far as the walk reads it; runs
// cut at the end of a row are not. A false answer is settled by the walk, which knows which
// pixels are drawn.
bool everyValueBelow16(FileSlots& slots, const ImageGeometry& geometry) {
  ByteStream in(slots, geometry);
  const auto* block = reinterpret_cast<const unsigned char*>(in.block.data());
  unsigned char high = 0;
  int rows = 0;  // the rows the data has finished
  for (;;) {
    size_t at = in.at;
    const size_t have = in.have;
    uint64_t values = 0;  // the values of encoded runs taken four at a time, in the odd bytes
    while (at + 2 <= have) {
      if constexpr (std::endian::native == std::endian::little) {
        // Four pairs at once while they are all encoded runs, in the 16-bit lanes of a word:
        // a lane's count is 0 where bit 8 of (count | 0x100) - 1 is clear.
        constexpr uint64_t kOnes = 0x0001000100010001u, kBit8 = kOnes << 8;
        while (at + 8 <= have) {
          uint64_t word;
          std::memcpy(&word, block + at, 8);
          const uint64_t counted = (((word & (kBit8 - kOnes)) | kBit8) - kOnes) & kBit8;
          if (counted == kBit8) {
            values |= word;
            at += 8;
            continue;
          }
          // The runs before the first escape.
          const int runs = std::countr_zero(~counted & kBit8) / 16;
          values |= word & ((uint64_t{1} << (16 * runs)) - 1);
          at += 2 * static_cast<size_t>(runs);
          break;
        }
        if (at + 2 > have) break;
      }
      const unsigned char first = block[at], v = block[at + 1];
      if (first != 0) {
        high = static_cast<unsigned char>(high | v);
        at += 2;
        continue;
      }
      const size_t words = static_cast<size_t>(v + v % 2);
      if (v < 3 || at + 2 + words > have) break;
      unsigned char any = 0;
      for (size_t i = 0; i < v; ++i) any = static_cast<unsigned char>(any | block[at + 2 + i]);
      high = static_cast<unsigned char>(high | any);
      at += 2 + words;
    }
    values &= ~uint64_t{0} / 0xFFFF * 0xFF00;  // the value bytes alone
    values |= values >> 32;
    values |= values >> 16;
    high = static_cast<unsigned char>(high | (values >> 8));
    in.at = at;
    if (high >= 16) return false;
    unsigned char count, value;
    if (!in.get(count) || !in.get(value)) break;
    if (count > 0) {
      high = static_cast<unsigned char>(high | value);
    } else if (value == 0) {
      if (++rows >= geometry.height) break;
    } else if (value == 1) {
      break;
    } else if (value == 2) {
      unsigned char right, up;
      if (!in.get(right) || !in.get(up)) break;
      rows += up;
      if (rows >= geometry.height) break;
    } else {
      const size_t words = static_cast<size_t>(value + value % 2);
      for (size_t i = 0; i < words; ++i) {
        unsigned char byte;
        if (!in.get(byte)) return high < 16;
        if (i < value) high = static_cast<unsigned char>(high | byte);
      }
    }
  }
  return high < 16;
}

}  // namespace

void walkRleRows(FileSlots& slots, const ImageGeometry& geometry,
                 const std::function<bool(const unsigned char* indices)>& done) {
  DrawnRow row = drawnRow(slots, geometry, &done);
  ByteStream in(slots, geometry);
  walk(geometry, in, row);
}

bool rleIndicesBelow16(FileSlots& slots, const ImageGeometry& geometry) {
  if (everyValueBelow16(slots, geometry)) return true;
  IndexCheck check;
  ByteStream in(slots, geometry);
  walk(geometry, in, check);
  return check.below;
}

struct RleRows::State {
  ByteStream in;
  DrawnRow row;
};

RleRows::RleRows(FileSlots& slots, const ImageGeometry& geometry)
    : geometry_(geometry),
      state_(std::make_unique<State>(
          State{ByteStream(slots, geometry), drawnRow(slots, geometry, nullptr)})) {
  try {
    beginnings_.assign(static_cast<size_t>(geometry.height), Beginning{});
  } catch (const std::bad_alloc&) {
    slots.fail(kOutOfStringSpace);
  }
  beginnings_[0] = {geometry.dataPosition, 0};
  RowBeginnings index{beginnings_};
  walk(geometry, state_->in, index);
  // The data's last byte that the walk read: the top row's data ends there at the latest.
  above_ = state_->in.position();
}

RleRows::~RleRows() = default;

const unsigned char* RleRows::row(int y) {
  if (y != next_) throw std::logic_error("RLE rows asked for out of order");
  ++next_;
  DrawnRow& row = state_->row;
  const int stored = geometry_.height - y;  // 0 the bottom row
  const Beginning begins = beginnings_[static_cast<size_t>(stored)];
  if (begins.position == 0) {
    // A row that a move passes over, or that the data never reaches.
    std::fill(row.pixels.begin(), row.pixels.end(), 0);
    return row.pixels.data();
  }
  // The row's data runs up to where the row above it that has data begins.
  state_->in.moveTo(begins.position, above_);
  above_ = begins.position;
  row.skip(0, begins.column);
  walk(geometry_, state_->in, row, {stored, begins.column, true});
  return row.pixels.data();
}

}  // namespace veldrix
