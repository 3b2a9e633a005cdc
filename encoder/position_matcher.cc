#include "encoder/position_matcher.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <utility>
#include <vector>

#include "bmp/coded_rows.h"
#include "bmp/row_source.h"
#include "encoder/matcher_threads.h"
#include "encoder/position_rows.h"
#include "encoder/vector_width.h"

namespace veldrix {

namespace {

using position_rows::kLeftMargin;
using position_rows::kWidestLane;
using position_rows::RowsUp;

// The rows a unit can be compared with: the current row and the 17 above it (the deepest copy
// position is 16 rows up). Row y lives in entry y mod 18, so moving on a row copies nothing.
constexpr int kWindowRows = 18;

// Striped, the coded rows encoded at once: at most a block read, and at most these many bytes
// (the rows of 1 bit a pixel coded in 256 colours take 8 times their stored bytes), so that the
// window and the helpers' results stay small.
constexpr int32_t kStripedBytes = 128 * 1024;

// A helper's stripe: each row's flag bytes and literal units at fixed places, and their counts.
struct StripeOutput {
  std::vector<char> flags;
  std::vector<uint16_t> literals;
  std::vector<std::pair<size_t, size_t>> counts;
};

constexpr int kDeepest = mag::kDeepestCopy;
constexpr int kFarthest = mag::kFarthestCopy;

// The portable lanes compare units 8 at a time.
constexpr int kLane = 8;
// A row of the widest picture in whole lanes: 32767 pixels of 256 colours, 2 a unit.
constexpr int kMostUnits = 16384;

// A lane as one value of GCC's and Clang's vector extension: compared, masked and blended in one
// vector instruction each wherever the machine has 128-bit vectors (SSE2, WebAssembly's SIMD),
// in plain instructions elsewhere. Plain loops over the 8 units left the choice to the
// optimiser, which took it differently in each compiler: GCC and Clang for WebAssembly each
// made scalar or widened code of one form or another. A comparison gives all ones in every unit
// that is equal, none in the others.
using Lane = uint16_t __attribute__((vector_size(2 * kLane)));

Lane loadLane(const uint16_t* units) {
  Lane lane;
  std::memcpy(&lane, units, sizeof lane);
  return lane;
}

}  // namespace

std::pair<size_t, size_t> position_rows::encodeRow128(const RowsUp& rowsUp, int units, int y,
                                                      Pairing& pairing, char* flags,
                                                      uint16_t* literals) {
  const position_rows::Candidates candidates = position_rows::candidatesOf(rowsUp, y);
  const int count = candidates.count;
  const uint16_t* row = rowsUp[0];
  const int lanes = (units + kLane - 1) / kLane;
  uint16_t codes[kMostUnits];
  for (int lane = 0; lane < lanes; ++lane) {
    // One lane against every candidate in turn, its codes kept in a register.
    const Lane units8 = loadLane(row + kLane * lane);
    Lane laneCodes = {};
    for (int c = 0; c < count; ++c) {
      const Lane same = loadLane(candidates.list[c].units + kLane * lane) == units8;
      laneCodes = (laneCodes & ~same) | (candidates.list[c].code & same);
    }
    std::memcpy(codes + kLane * lane, &laneCodes, sizeof laneCodes);
  }
  // The first units were also compared with the margin left of the row: they get their codes
  // by the rule itself.
  for (int x = 0; x < std::min(units, kFarthest); ++x) {
    codes[x] = static_cast<uint16_t>(position_rows::codeOf(rowsUp, x, y));
  }

  size_t flagCount = 0;
  int x = 0;
  if (pairing.secondOfPair && units > 0) {
    flags[flagCount++] = static_cast<char>(pairing.flagByte | codes[0]);
    pairing.secondOfPair = false;
    x = 1;
  }
  // Two codes at once as one 32-bit word, the first in its low half: the flag byte is that half
  // shifted up a nibble with the high half below it. Compilers make vector code of this, where
  // the codes taken one by one are gathered a unit at a time.
  for (; x + 1 < units; x += 2) {
    uint32_t pair;
    std::memcpy(&pair, codes + x, sizeof pair);
    if constexpr (std::endian::native == std::endian::big) pair = pair << 16 | pair >> 16;
    flags[flagCount++] = static_cast<char>(pair << 4 | pair >> 16);
  }
  if (x < units) {
    pairing.flagByte = static_cast<uint8_t>(codes[x] << 4);
    pairing.secondOfPair = true;
  }
  // The units of code 0, a lane at a time: every unit is written and only those kept advance.
  size_t literalCount = 0;
  const int wholeLanes = units / kLane;
  for (int lane = 0; lane < wholeLanes; ++lane) {
    for (int j = 0; j < kLane; ++j) {
      literals[literalCount] = row[kLane * lane + j];
      literalCount += codes[kLane * lane + j] == 0;
    }
  }
  for (x = kLane * wholeLanes; x < units; ++x) {
    literals[literalCount] = row[x];
    literalCount += codes[x] == 0;
  }
  return {flagCount, literalCount};
}

namespace {

position_rows::RowEncoder rowEncoder(VectorWidth width) {
#if VELDRIX_X86_VECTORS
  if (width == VectorWidth::k512) return position_rows::encodeRow512;
  if (width == VectorWidth::k256) return position_rows::encodeRow256;
#endif
  (void)width;
#if defined(__wasm_simd128__)
  return position_rows::encodeRowSimd128;
#else
  return position_rows::encodeRow128;
#endif
}

}  // namespace

int32_t matchPositions(FileSlots& slots, const ImageGeometry& geometry, const MatcherSlots& into) {
  int32_t pixelSize = 0;
  if (geometry.height < 1) return 0;
  // The rows as coded (coded_rows.h: whole flag bytes) and as stored.
  const int16_t rowBytes = codedRowBytes(geometry);
  if (rowBytes < 0) slots.fail(kIllegalFunctionCall);
  if (rowBytes == 0) return 0;  // rows of no bytes have no units
  const int units = std::min<int>(geometry.unitsPerRow, rowBytes / 2);
  // A window row in units: the margin, then the row's bytes (an odd last one too) in lanes.
  const size_t stride = kLeftMargin + static_cast<size_t>((rowBytes + 1) / 2 + kWidestLane - 1) /
                                          kWidestLane * kWidestLane;

  // Several threads only where every flag byte ends within its row (an even number of units, as
  // the reader always gives): a row's bytes then depend on its rows alone, not on those before.
  // And only for rows read where they are stored, several at a read, as those tell when their
  // next read comes: the rows read so far are encoded before it, so that the file calls keep
  // their order. The other row sources read as they decode.
  int threads = units % 2 == 0 && rowsReadInPlace(geometry)
                    ? matcherThreads(units, geometry.height,
                                     [&slots] { return slots.host().processorsFree(); })
                    : 1;
  // Striped, the window holds the rows coded at once (a block read, or part of one) and the 17
  // above them.
  const int batchRows = threads > 1 ? std::clamp(kStripedBytes / rowBytes, 1, +geometry.height) : 1;
  const int windowRows = threads > 1 ? batchRows + kDeepest + 1 : kWindowRows;
  const int stripeRows = (batchRows + threads - 1) / threads;

  std::vector<uint16_t> window;  // zero-filled: margins and padding are compared, never used
  // A row's flag bytes and literal units are written straight into the memory that holds the
  // writes of their files.
  const auto flagRoom = static_cast<int32_t>(units / 2 + 1);
  const auto literalRoom = static_cast<int32_t>(2 * units);
  // The stripes past the first, which helpers encode into memory of their own.
  std::vector<StripeOutput> outputs;
  try {
    window.resize(static_cast<size_t>(windowRows) * stride);
    outputs.resize(static_cast<size_t>(threads - 1));
    for (StripeOutput& output : outputs) {
      output.flags.resize(static_cast<size_t>(stripeRows) * flagRoom);
      output.literals.resize(static_cast<size_t>(stripeRows) * units);
      output.counts.resize(static_cast<size_t>(stripeRows));
    }
  } catch (const std::bad_alloc&) {
    slots.fail(kOutOfStringSpace);
  }
  auto row = [&](int y) {
    return window.data() + static_cast<size_t>(y % windowRows) * stride + kLeftMargin;
  };
  // Entries for rows above the image hold anything; encodeRow never looks at them.
  auto rowsUpOf = [&](int y) {
    RowsUp rowsUp{};
    for (int d = 0; d <= kDeepest; ++d) rowsUp[d] = row(y - d + windowRows);
    return rowsUp;
  };

  const std::unique_ptr<RowSource> rows = openRowSource(slots, geometry);

  const position_rows::RowEncoder encodeRow = rowEncoder(vectorWidth());
  position_rows::Pairing pairing;
  // After everything the helpers use, so that they are done with it before it goes (when a
  // failure ends the run while they work). Where the system starts fewer helpers than asked,
  // one thread does it all.
  std::optional<StripeHelpers> helpers;
  if (threads > 1) {
    helpers.emplace(threads - 1);
    if (helpers->helpers() < threads - 1) {
      helpers.reset();
      threads = 1;
    }
  }
  // A row's room in the held writes, and its bytes written. One place for each, so that a
  // failure is reported at the same place whichever thread encoded the row.
  auto reserveRow = [&] {
    char* flags = slots.reserveHeld(into.flags, flagRoom).data();
    auto* literals = reinterpret_cast<uint16_t*>(
        slots.reserveHeld(into.pixels, literalRoom, alignof(uint16_t)).data());
    return std::pair(flags, literals);
  };
  auto commitRow = [&](std::pair<size_t, size_t> counts) {
    const auto [flagCount, literalCount] = counts;
    slots.commitHeld(into.flags, static_cast<int32_t>(flagCount));
    slots.commitHeld(into.pixels, static_cast<int32_t>(2 * literalCount));
    pixelSize += static_cast<int32_t>(2 * literalCount);
  };
  // Row y encoded straight into the held writes.
  auto encodeInPlace = [&](int y) {
    const RowsUp rowsUp = rowsUpOf(y);
    const auto [flags, literals] = reserveRow();
    commitRow(encodeRow(rowsUp, units, y, pairing, flags, literals));
  };
  // Rows first to first + count - 1, all coded, in stripes: the first on this thread, straight
  // into the held writes, the others by the helpers, then written in order, with the same calls
  // as one thread makes.
  auto encodeStriped = [&](int first, int count) {
    const int perStripe = (count + threads - 1) / threads;
    helpers->start([&, first, count, perStripe](int helper) {
      StripeOutput& output = outputs[static_cast<size_t>(helper - 1)];
      const int begin = first + helper * perStripe;
      for (int y = begin; y < std::min(first + count, begin + perStripe); ++y) {
        const size_t r = static_cast<size_t>(y - begin);
        position_rows::Pairing fresh;  // every row begins a flag byte
        output.counts[r] =
            encodeRow(rowsUpOf(y), units, y, fresh, output.flags.data() + r * flagRoom,
                      output.literals.data() + r * units);
      }
    });
    for (int y = first; y < std::min(first + count, first + perStripe); ++y) encodeInPlace(y);
    helpers->wait();
    for (int helper = 1; helper < threads; ++helper) {
      const StripeOutput& output = outputs[static_cast<size_t>(helper - 1)];
      const int begin = first + helper * perStripe;
      for (int y = begin; y < std::min(first + count, begin + perStripe); ++y) {
        const size_t r = static_cast<size_t>(y - begin);
        const auto [flagCount, literalCount] = output.counts[r];
        const auto [flags, literals] = reserveRow();
        std::memcpy(flags, output.flags.data() + r * flagRoom, flagCount);
        std::memcpy(literals, output.literals.data() + r * units, 2 * literalCount);
        commitRow(output.counts[r]);
      }
    }
  };

  int batchFirst = 1;  // striped: the first row coded and not yet encoded
  for (int y = 1; y <= geometry.height; ++y) {
    rows->next(y, reinterpret_cast<char*>(row(y)));
    if (threads == 1) {
      encodeInPlace(y);
    } else if (y == geometry.height || !rows->alreadyRead(y + 1) ||
               y - batchFirst + 1 == batchRows) {
      // Encoded before the next read, so that every file call comes where one thread makes it.
      encodeStriped(batchFirst, y - batchFirst + 1);
      batchFirst = y + 1;
    }
  }
  // Rows padded to 8 pixels end on whole flag bytes; only a geometry that the reader never
  // accepts would leave half a byte, which is written all the same.
  if (pairing.secondOfPair) {
    char last = static_cast<char>(pairing.flagByte);
    slots.append(into.flags, std::span<const char>(&last, 1));
  }
  return pixelSize;
}

}  // namespace veldrix
