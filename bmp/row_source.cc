#include "bmp/row_source.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>
#include <vector>

#include "bmp/coded_rows.h"
#include "bmp/decoded_rows.h"
#include "bmp/picture_reads.h"
#include "bmp/png_source.h"
#include "bmp/rle_rows.h"
#include "picture/colour_gathering.h"
#include "picture/true_colour_rows.h"

namespace veldrix {

namespace {

// Whether rows y to y + count - 1, the first of them in the file at `start`, lie one after the
// other and end within the 32-bit positions, so that one read gives each the bytes its own read
// would give. Rows near the last position (pixel data far into a file of nearly 2 GiB) are read
// one by one, as their positions are not consecutive there.
bool rowsFollowEachOther(const ImageGeometry& geometry, int y, int count, int32_t start,
                         int32_t storedBytes) {
  if (count == 1) return true;
  int lastInFile = geometry.topDown ? y + count - 1 : y;
  int64_t spread = static_cast<int64_t>(count - 1) * storedBytes;
  return rowPosition(geometry, static_cast<int16_t>(lastInFile)) == start + spread &&
         start + spread + storedBytes - 1 < std::numeric_limits<int32_t>::max();
}

// Stored rows that keep their palette, read where they lie: as many rows as 64 KiB holds at a
// time, in one read when they lie one after the other.
class StoredInPlace : public RowSource {
 public:
  StoredInPlace(FileSlots& slots, const ImageGeometry& geometry)
      : slots_(slots),
        geometry_(geometry),
        storedBytes_(storedRowBytes(geometry)),
        rowsPerRead_(std::max(1, kPictureReadBytes / storedBytes_)) {
    sizeOrFail(slots, block_,
               static_cast<size_t>(std::min<int>(rowsPerRead_, geometry.height)) * storedBytes_);
  }

  void next(int y, char* coded) override {
    if (y >= blockFirst_ + blockRows_) {
      // Rows y, y + 1, ... lie one after the other in the bitmap, the top one last unless the
      // bitmap is stored top-down; one read fetches as many as the block holds.
      blockFirst_ = y;
      blockRows_ = std::min(rowsPerRead_, geometry_.height - y + 1);
      int firstInFile = geometry_.topDown ? y : y + blockRows_ - 1;
      int32_t start = rowPosition(geometry_, static_cast<int16_t>(firstInFile));
      if (!rowsFollowEachOther(geometry_, y, blockRows_, start, storedBytes_)) {
        blockRows_ = 1;
        start = rowPosition(geometry_, static_cast<int16_t>(y));
      }
      slots_.readAt(geometry_.rowSlot, start,
                    std::span<char>(block_.data(), static_cast<size_t>(blockRows_) * storedBytes_));
    }
    const int index = geometry_.topDown ? y - blockFirst_ : blockFirst_ + blockRows_ - 1 - y;
    toCodedRow(geometry_, block_.data() + static_cast<size_t>(index) * storedBytes_, coded);
  }
  bool alreadyRead(int y) const override { return y < blockFirst_ + blockRows_; }

 private:
  FileSlots& slots_;
  const ImageGeometry geometry_;
  const int32_t storedBytes_;
  const int rowsPerRead_;
  std::vector<char> block_;
  int blockFirst_ = 1, blockRows_ = 0;  // the rows that `block_` holds
};

// Pixel indices (a byte each, index 0 from the width to the coded width) as a coded row.
void codeIndices(const ImageGeometry& geometry, const unsigned char* indices, char* coded) {
  const size_t codedBytes = static_cast<size_t>(codedRowBytes(geometry));
  if (geometry.colourCount > 16) {
    std::memcpy(coded, indices, codedBytes);  // a byte a pixel
  } else {
    packIndices(indices, coded, codedBytes);
  }
}

// A row of pixel indices (a byte each) made a coded row: through the new indices when the
// picture's take them.
class IndexCoder {
 public:
  IndexCoder(FileSlots& slots, const ImageGeometry& geometry)
      : geometry_(geometry), newIndex_(geometry.remapped ? &geometry.newIndex : nullptr) {
    sizeOrFail(slots, indices_, 2 * static_cast<size_t>(codedRowBytes(geometry)) + 32);
  }

  void code(const unsigned char* indices, char* coded) {
    const int width = geometry_.width;
    if (newIndex_) {
      for (int x = 0; x < width; ++x) indices_[static_cast<size_t>(x)] = (*newIndex_)[indices[x]];
    } else {
      std::memcpy(indices_.data(), indices, static_cast<size_t>(width));
    }
    codeOwn(coded);
  }

  // The row held in indices(), `width` of them.
  void codeOwn(char* coded) {
    std::fill(indices_.begin() + geometry_.width, indices_.end(), 0);
    codeIndices(geometry_, indices_.data(), coded);
  }

  unsigned char* indices() { return indices_.data(); }

 private:
  const ImageGeometry& geometry_;
  const std::array<uint8_t, 256>* newIndex_;
  std::vector<unsigned char> indices_;
};

// The gathering of a true-colour picture's colours again, from the palette they made.
ColourGathering gatheredAgain(const ImageGeometry& geometry) {
  ColourGathering colours(geometry.colourCount);
  for (int i = 0; i < geometry.gatheredColours; ++i) {
    const unsigned char* entry = &geometry.palette[static_cast<size_t>(4 * i)];
    const unsigned char rgb[3] = {entry[2], entry[1], entry[0]};
    colours.addRow(rgb, 1);
  }
  return colours;
}

// The rows of an RLE bitmap, decoded from the top down.
class RleSource : public RowSource {
 public:
  RleSource(FileSlots& slots, const ImageGeometry& geometry)
      : geometry_(geometry), rows_(slots, geometry_), coder_(slots, geometry_) {}

  void next(int y, char* coded) override {
    const unsigned char* indices = rows_.row(y);
    if (geometry_.remapped) {
      coder_.code(indices, coded);
      return;
    }
    codeIndices(geometry_, indices, coded);  // index 0 right of the width already
  }

 private:
  const ImageGeometry geometry_;
  RleRows rows_;
  IndexCoder coder_;
};

// Stored rows of indices that take new ones, or of true colour, a block of them at a time.
class StoredMapped : public RowSource {
 public:
  StoredMapped(FileSlots& slots, const ImageGeometry& geometry)
      : geometry_(geometry),
        blocks_(slots, geometry_),
        coder_(slots, geometry_),
        colours_(gatheredAgain(geometry_)),
        trueColour_(geometry_.trueColour) {
    if (geometry_.form == PixelForm::BitmapTrueColour) {
      sizeOrFail(slots, keys_, static_cast<size_t>(geometry_.width));
    }
  }

  void next(int y, char* coded) override {
    const unsigned char* stored = blocks_.row(y);
    if (geometry_.form != PixelForm::BitmapTrueColour) {
      coder_.code(stored, coded);
      return;
    }
    trueColour_.keys(stored, geometry_.width, keys_.data());
    if (!colours_.mapKeys(keys_.data(), geometry_.width, coder_.indices())) {
      std::fill(coder_.indices(), coder_.indices() + geometry_.width, 0);  // no longer as opened
    }
    coder_.codeOwn(coded);
  }

 private:
  const ImageGeometry geometry_;
  StoredRowBlocks blocks_;
  IndexCoder coder_;
  const ColourGathering colours_;
  const TrueColourRows trueColour_;
  std::vector<uint32_t> keys_;
};

// The rows of a PNG image, read again from its first row: indices, or RGB.
class PngSource : public RowSource {
 public:
  PngSource(FileSlots& slots, const ImageGeometry& geometry)
      : geometry_(geometry),
        rows_(slots, geometry_),
        coder_(slots, geometry_),
        colours_(gatheredAgain(geometry_)) {}

  void next(int y, char* coded) override {
    const unsigned char* row = rows_.row(y - 1);
    if (geometry_.form == PixelForm::PngIndices) {
      coder_.code(row, coded);
      return;
    }
    if (!colours_.mapRow(row, geometry_.width, coder_.indices())) {
      std::fill(coder_.indices(), coder_.indices() + geometry_.width, 0);
    }
    coder_.codeOwn(coded);
  }

 private:
  const ImageGeometry geometry_;
  PngRows rows_;
  IndexCoder coder_;
  const ColourGathering colours_;
};

}  // namespace

std::unique_ptr<RowSource> openRowSource(FileSlots& slots, const ImageGeometry& geometry) {
  if (geometry.reduced) throw std::logic_error("a reduced picture's rows are decoded first");
  std::unique_ptr<RowSource> source;
  try {
    if (rowsReadInPlace(geometry)) {
      source = std::make_unique<StoredInPlace>(slots, geometry);
    } else if (geometry.form == PixelForm::BitmapIndices && geometry.compression != 0) {
      source = std::make_unique<RleSource>(slots, geometry);
    } else if (geometry.form == PixelForm::BitmapIndices ||
               geometry.form == PixelForm::BitmapTrueColour) {
      source = std::make_unique<StoredMapped>(slots, geometry);
    } else {
      source = std::make_unique<PngSource>(slots, geometry);
    }
  } catch (const std::bad_alloc&) {
    slots.fail(kOutOfStringSpace);
  }
  return source;
}

}  // namespace veldrix
