/*
 * Opening a PNG takes one full pass over its rows, which proves that they decode and settles the
 * palette; the pixels themselves are then dropped. What is left is a geometry and the file still
 * open in its slot, and PngRows decodes the rows afresh from these two. Both passes get their
 * bytes through the same block-buffered callback, and each reader has a block of its own. Lack of
 * memory for a buffer here fails the run, while a picture that cannot be used is only skipped,
 * with a reason.
 */
#include "bmp/png_source.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "bmp/coded_rows.h"
#include "bmp/picture_reads.h"
#include "picture/colour_gathering.h"

namespace veldrix {

namespace {

// The file in `slot`, `length` bytes long, as the PNG reader takes it: libpng asks for a few
// bytes at a time, which come from a block of 64 KiB read at once.
ReadBytes slotBytes(FileSlots& slots, int slot, int32_t length) {
  // Positions here count from 0. With `have` at 0 no position lies inside the block, so the first
  // request reads one.
  struct Block {
    std::vector<char> bytes;
    int64_t start = 0;
    int64_t have = 0;
  };
  // Shared, so that copies of the returned callback go on using one block.
  auto block = std::make_shared<Block>();
  return [&slots, slot, length, block](int64_t position, std::span<char> into) -> size_t {
    if (position >= length) return 0;
    const size_t wanted = static_cast<size_t>(
        std::min<int64_t>(static_cast<int64_t>(into.size()), int64_t{length} - position));
    size_t done = 0;
    while (done < wanted) {
      const int64_t at = position + static_cast<int64_t>(done);
      // A request may straddle two blocks. With a length of 100000, 10 bytes from 65530 take 6
      // from the block at 0, then 4 from a new block at 65536, which holds the remaining 34464.
      if (at < block->start || at >= block->start + block->have) {
        try {
          block->bytes.resize(kPictureReadBytes);
        } catch (const std::bad_alloc&) {
          slots.fail(kOutOfStringSpace);
        }
        block->start = at;
        block->have = std::min<int64_t>(kPictureReadBytes, int64_t{length} - at);
        // File positions count from 1, hence the 1 added; `at` is below `length`, so the sum still
        // fits 32 bits.
        slots.readAt(slot, static_cast<int32_t>(at + 1),
                     std::span<char>(block->bytes.data(), static_cast<size_t>(block->have)));
      }
      const size_t from = static_cast<size_t>(at - block->start);
      const size_t n = std::min(wanted - done, static_cast<size_t>(block->have) - from);
      std::memcpy(into.data() + done, block->bytes.data() + from, n);
      done += n;
    }
    return wanted;
  };
}

SkipReason skipReasonOf(PngProblem problem) {
  switch (problem) {
    case PngProblem::None: return SkipReason::None;
    case PngProblem::Empty: return SkipReason::Empty;
    case PngProblem::NotPng: return SkipReason::NotPng;
    case PngProblem::Width: return SkipReason::Width;
    case PngProblem::Height: return SkipReason::Height;
    case PngProblem::Damaged: return SkipReason::Damaged;
    case PngProblem::TooLarge: return SkipReason::TooLarge;
  }
  return SkipReason::Damaged;
}

// Three bytes a pixel whatever the form: a row of indices fills only the first third.
std::vector<unsigned char> rowBuffer(FileSlots& slots, const ImageGeometry& geometry) {
  std::vector<unsigned char> row;
  try {
    row.resize(static_cast<size_t>(geometry.width) * 3);
  } catch (const std::bad_alloc&) {
    slots.fail(kOutOfStringSpace);
  }
  return row;
}

}  // namespace

Bytes pngFileName(const Bytes& imageName) {
  return imageName + ".PNG";
}

// The order matters: the probe closes its slot before the file is opened again for reading, and
// each skip after that closes the slots. On success the slot stays open, since PngRows reads from
// it.
std::optional<ImageGeometry> openPng(FileSlots& slots, int pngSlot, const Bytes& imageName,
                                     SkipReason* reason, int colourTarget, Dithering dithering) {
  SkipReason ignored;
  SkipReason& why = reason ? *reason : ignored;
  why = SkipReason::None;
  Bytes name = pngFileName(imageName);
  // The existence probe, as for a bitmap: a missing file is created empty, then removed again.
  slots.open(pngSlot, name, OpenMode::RandomAccess);
  const int32_t length = slots.length(pngSlot);
  slots.closeAll();
  if (length == 0) {
    why = SkipReason::Empty;
    slots.remove(name);
    return std::nullopt;
  }
  auto skip = [&](SkipReason skipped) -> std::optional<ImageGeometry> {
    why = skipped;
    slots.closeAll();
    return std::nullopt;
  };

  slots.open(pngSlot, name, OpenMode::ByteAccess);
  PngReader reader(slotBytes(slots, pngSlot, length));
  if (PngProblem problem = reader.open(); problem != PngProblem::None) {
    return skip(skipReasonOf(problem));
  }
  const PngHeader& header = reader.header();
  ImageGeometry geometry;
  geometry.width = static_cast<int16_t>(header.width);
  geometry.height = static_cast<int16_t>(header.height);
  geometry.colourCount = static_cast<int16_t>(colourTarget);
  geometry.fileSizeField = length;
  geometry.fileLength = length;
  geometry.rowSlot = pngSlot;
  geometry.bitsPerPixel = 8;
  geometry.dataPosition = 1;
  geometry.form = header.indexed ? PixelForm::PngIndices : PixelForm::PngTrueColour;
  geometry.unitsPerRow = static_cast<int16_t>(codedRowBytes(geometry) / 2);
  geometry.flagBytesPerRow = static_cast<int16_t>(geometry.unitsPerRow / 2);

  std::vector<unsigned char> row = rowBuffer(slots, geometry);
  if (header.indexed) {
    UsedIndices used;
    // All rows are read even if the palette alone might do, because damage further down must skip
    // the picture now and not during encoding.
    for (int y = 0; y < geometry.height; ++y) {
      if (PngProblem problem = reader.readRow(row.data()); problem != PngProblem::None) {
        return skip(skipReasonOf(problem));
      }
      used.addRow(row.data(), geometry.width);
    }
    const std::array<Rgb, 256> own = paletteOverBlack(header);
    const IndexPlan plan = planIndices(used.used(), own, colourTarget);
    if (reducedForColours(plan.gathering)) {
      if (!markReduced(geometry, dithering, coloursOfEntries(used.used(), own, 256))) {
        return skip(SkipReason::Colours);
      }
      // Every entry, for the colours of the pixels that the reduction reads.
      for (int i = 0; i < 256; ++i) setPaletteEntry(geometry, i, own[static_cast<size_t>(i)]);
      return geometry;
    }
    const std::array<Rgb, 256> palette = plannedPalette(plan, own.data(), 256, colourTarget);
    for (int i = 0; i < colourTarget; ++i) setPaletteEntry(geometry, i, palette[i]);
    // The rows read later hold the file's indices, so a gathered palette needs `newIndex` to lead
    // from those to its own.
    geometry.remapped = plan.gathering == Gathering::Gathered;
    geometry.newIndex = plan.newIndex;
    return geometry;
  }
  ColourGathering colours(colourTarget);
  // Once there are too many colours, the rest of the rows are counted for the transcript (and
  // read to the end, so that a damaged image is skipped as damaged before it is reduced).
  std::unique_ptr<ColourCount> count;
  for (int y = 0; y < geometry.height; ++y) {
    if (PngProblem problem = reader.readRow(row.data()); problem != PngProblem::None) {
      return skip(skipReasonOf(problem));
    }
    if (!count) {
      if (colours.addRow(row.data(), geometry.width)) continue;
      count = newColourCount(slots, colours);
    }
    // The row that did not fit gets here too: the count starts from the colours gathered so far
    // and takes in this row and those below.
    count->addRow(row.data(), geometry.width);
  }
  if (reducedForColours(colours.tooMany() ? Gathering::TooMany : Gathering::Gathered)) {
    if (!markReduced(geometry, dithering, count->count())) return skip(SkipReason::Colours);
    // No palette is set: the rows are RGB already, and decodeRows fills in the reduced one.
    return geometry;
  }
  geometry.gatheredColours = colours.colours();
  for (int i = 0; i < colours.colours(); ++i) setPaletteEntry(geometry, i, colours.palette()[i]);
  return geometry;
}

// The geometry is held by reference and has to outlive this object. The file is not read until the
// first call of row.
PngRows::PngRows(FileSlots& slots, const ImageGeometry& geometry)
    : slots_(slots), geometry_(geometry), pixels_(rowBuffer(slots, geometry)) {}

PngRows::~PngRows() = default;

// `next_` is the number of rows read so far. After row(4) it is 5: row(4) again returns the buffer
// as it stands, row(6) decodes rows 5 and 6, and row(2) starts a new reader and decodes rows 0 to
// 2. The pointer returned is to the one buffer, which a later call may overwrite.
const unsigned char* PngRows::row(int y) {
  if (reader_ && y == next_ - 1) return pixels_.data();
  if (!reader_ || y < next_) {
    reader_ =
        std::make_unique<PngReader>(slotBytes(slots_, geometry_.rowSlot, geometry_.fileLength));
    readable_ = reader_->open() == PngProblem::None;
    next_ = 0;
  }
  for (; next_ <= y; ++next_) {
    // After a failure the reader is not called again until a restart, but `next_` still advances,
    // so the row order holds.
    readable_ = readable_ && reader_->readRow(pixels_.data()) == PngProblem::None;
    if (!readable_) std::fill(pixels_.begin(), pixels_.end(), 0);
  }
  return pixels_.data();
}

}  // namespace veldrix
