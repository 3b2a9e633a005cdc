#include "bmp/decoded_rows.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <optional>
#include <stdexcept>
#include <vector>

#include "bmp/coded_rows.h"
#include "bmp/picture_reads.h"
#include "bmp/png_source.h"
#include "bmp/rle_rows.h"
#include "picture/colour_gathering.h"
#include "picture/colour_reduction.h"
#include "picture/true_colour_rows.h"

namespace veldrix {

namespace {

// Writes coded rows from pixel indices into the decoded rows work file.
class CodedRowWriter {
 public:
  CodedRowWriter(FileSlots& slots, const ImageGeometry& decoded, int slot)
      : slots_(slots), decoded_(decoded), slot_(slot) {
    const size_t codedBytes = static_cast<size_t>(codedRowBytes(decoded));
    sizeOrFail(slots, indices_, 2 * codedBytes + 32);
    sizeOrFail(slots, coded_, codedBytes);
  }

  // The row's indices, `width` of them; the pixels right of the width are index 0.
  void put(const unsigned char* indices) {
    std::memcpy(indices_.data(), indices, static_cast<size_t>(decoded_.width));
    std::fill(indices_.begin() + decoded_.width, indices_.end(), 0);
    if (decoded_.colourCount > 16) {
      std::memcpy(coded_.data(), indices_.data(), coded_.size());  // a byte a pixel
    } else {
      packIndices(indices_.data(), coded_.data(), coded_.size());
    }
    slots_.append(slot_, std::span<const char>(coded_.data(), coded_.size()));
  }

 private:
  FileSlots& slots_;
  const ImageGeometry& decoded_;
  int slot_;
  std::vector<unsigned char> indices_;
  std::vector<char> coded_;
};

// The colour of each index of a palette picture's row, from the palette of its geometry.
void lookUpColours(const ImageGeometry& geometry, const unsigned char* indices,
                   std::span<unsigned char> rgb) {
  for (int x = 0; x < geometry.width; ++x) {
    const unsigned char* entry = &geometry.palette[static_cast<size_t>(4 * indices[x])];
    rgb[static_cast<size_t>(3 * x)] = entry[2];
    rgb[static_cast<size_t>(3 * x + 1)] = entry[1];
    rgb[static_cast<size_t>(3 * x + 2)] = entry[0];
  }
}

// Writes the RLE8 rows' indices into the decoded rows work file as the stored rows of an
// uncompressed 8-bit bitmap, bottom row first, and returns the geometry that reads them there.
ImageGeometry rleRowsAsStored(FileSlots& slots, const ImageGeometry& geometry, int decodedSlot) {
  ImageGeometry stored = geometry;
  stored.compression = 0;
  stored.topDown = false;
  stored.dataPosition = 1;
  stored.rowSlot = decodedSlot;
  const size_t stride = static_cast<size_t>(storedRowBytes(stored));
  std::vector<char> row;
  sizeOrFail(slots, row, stride);
  int rows = 0;
  walkRleRows(slots, geometry, [&](const unsigned char* indices) {
    std::memcpy(row.data(), indices, static_cast<size_t>(geometry.width));
    slots.append(decodedSlot, row);
    ++rows;
    return true;
  });
  std::fill(row.begin(), row.end(), 0);
  for (; rows < geometry.height; ++rows) slots.append(decodedSlot, row);
  stored.fileLength = static_cast<int32_t>(stride * static_cast<size_t>(geometry.height));
  return stored;
}

// Reduces the picture's colours to the target's (colour_reduction.h), its coded rows written
// top row first into the decoded rows work file from `decoded`'s data position on, and puts the
// reduced palette into `decoded`.
void reduceRows(FileSlots& slots, const ImageGeometry& geometry, int decodedSlot,
                ImageGeometry& decoded) {
  const int width = geometry.width;
  std::vector<unsigned char> rgb;
  sizeOrFail(slots, rgb, static_cast<size_t>(width) * 3);
  std::function<void(int, std::span<unsigned char>)> readRow;
  std::optional<ImageGeometry> stored;
  std::optional<StoredRowBlocks> blocks;
  std::optional<TrueColourRows> trueColour;
  std::optional<PngRows> png;
  switch (geometry.form) {
    case PixelForm::BitmapIndices:
      // RLE8 rows are decoded first (bottom row first), ahead of the coded rows in the same file.
      stored = geometry.compression == 0 ? geometry : rleRowsAsStored(slots, geometry, decodedSlot);
      if (geometry.compression != 0) decoded.dataPosition = stored->fileLength + 1;
      blocks.emplace(slots, *stored);
      readRow = [&](int y, std::span<unsigned char> out) {
        lookUpColours(geometry, blocks->row(y + 1), out);
      };
      break;
    case PixelForm::BitmapTrueColour:
      blocks.emplace(slots, geometry);
      trueColour.emplace(geometry.trueColour);
      readRow = [&](int y, std::span<unsigned char> out) {
        trueColour->decode(blocks->row(y + 1), width, out.data());
      };
      break;
    case PixelForm::PngIndices:
      png.emplace(slots, geometry);
      readRow = [&](int y, std::span<unsigned char> out) {
        lookUpColours(geometry, png->row(y), out);
      };
      break;
    case PixelForm::PngTrueColour:
      png.emplace(slots, geometry);
      readRow = [&](int y, std::span<unsigned char> out) {
        std::memcpy(out.data(), png->row(y), out.size());
      };
      break;
  }
  CodedRowWriter out(slots, decoded, decodedSlot);
  ReducedPalette palette;
  try {
    palette = reduceColours(
        width, geometry.height, geometry.colourCount, geometry.dithering, readRow,
        [&](int, std::span<const unsigned char> indices) { out.put(indices.data()); });
  } catch (const std::bad_alloc&) {
    slots.fail(kOutOfStringSpace);
  }
  decoded.palette.fill(0);
  for (int i = 0; i < geometry.colourCount; ++i) {
    setPaletteEntry(decoded, i, palette.entries[static_cast<size_t>(i)]);
  }
}

}  // namespace

StoredRowBlocks::StoredRowBlocks(FileSlots& slots, const ImageGeometry& geometry)
    : slots_(slots),
      geometry_(geometry),
      stride_(storedRowBytes(geometry)),
      rowsPerRead_(std::max<int>(1, kPictureReadBytes / stride_)) {
  sizeOrFail(slots, block_,
             static_cast<size_t>(std::min<int>(rowsPerRead_, geometry.height)) * stride_);
}

void StoredRowBlocks::read(int top) {
  const int rows = std::min(rowsPerRead_, geometry_.height - top + 1);
  // The block's first byte in the file: that of its top row when stored top-down, else that of
  // its bottom row.
  const int first = geometry_.topDown ? top : top + rows - 1;
  const int64_t rowsBefore = geometry_.topDown ? first - 1 : geometry_.height - first;
  const int64_t start = rowsBefore * stride_ + geometry_.dataPosition;
  const int64_t bytes = int64_t{rows} * stride_;
  if (start > geometry_.fileLength) {
    std::fill(block_.begin(), block_.end(), 0);
  } else if (start + bytes - 1 <= std::numeric_limits<int32_t>::max()) {
    slots_.readAt(geometry_.rowSlot, static_cast<int32_t>(start),
                  std::span<char>(block_.data(), static_cast<size_t>(bytes)));
  } else {
    // Rows far into a file of nearly 2 GiB, read one by one where the matcher reads them.
    for (int j = 0; j < rows; ++j) {
      const int index = geometry_.topDown ? j : rows - 1 - j;
      slots_.readAt(geometry_.rowSlot, rowPosition(geometry_, static_cast<int16_t>(top + j)),
                    std::span<char>(block_.data() + static_cast<size_t>(index) * stride_,
                                    static_cast<size_t>(stride_)));
    }
  }
  top_ = top;
  rows_ = rows;
}

const unsigned char* StoredRowBlocks::row(int y) {
  if (top_ == 0 || y < top_ || y >= top_ + rows_) read(y);
  const int j = y - top_;
  const int index = geometry_.topDown ? j : rows_ - 1 - j;
  return reinterpret_cast<const unsigned char*>(block_.data()) +
         static_cast<size_t>(index) * stride_;
}

void walkStoredRows(FileSlots& slots, const ImageGeometry& geometry,
                    const std::function<bool(const unsigned char* stored)>& row) {
  StoredRowBlocks blocks(slots, geometry);
  for (int y = 1; y <= geometry.height; ++y) {
    if (!row(blocks.row(y))) return;
  }
}

std::bitset<256> usedIndices(FileSlots& slots, const ImageGeometry& geometry) {
  UsedIndices used;
  if (geometry.compression == 0) {
    walkStoredRows(slots, geometry, [&](const unsigned char* stored) {
      used.addRow(stored, geometry.width);
      return true;
    });
    return used.used();
  }
  int rows = 0;
  walkRleRows(slots, geometry, [&](const unsigned char* indices) {
    used.addRow(indices, geometry.width);
    ++rows;
    return true;
  });
  if (rows < geometry.height) {
    const unsigned char zero = 0;  // the rows the data never reaches
    used.addRow(&zero, 1);
  }
  return used.used();
}

ImageGeometry decodeRows(FileSlots& slots, const ImageGeometry& geometry, int decodedSlot) {
  if (!geometry.reduced) throw std::logic_error("only a reduced picture's rows are decoded first");
  ImageGeometry decoded = geometry;
  decoded.bitsPerPixel = geometry.colourCount > 16 ? 8 : 4;
  decoded.compression = 0;
  decoded.topDown = true;
  decoded.dataPosition = 1;
  decoded.rowSlot = decodedSlot;
  decoded.form = PixelForm::BitmapIndices;
  decoded.remapped = false;
  decoded.reduced = false;
  reduceRows(slots, geometry, decodedSlot, decoded);
  return decoded;
}

}  // namespace veldrix
