#include "fuzz/expected_image.h"

#include <algorithm>

#include "mag/mag_format.h"

namespace veldrix {

namespace {

// A byte of the file; bytes past its end read as 0, as the reader's positioned reads deliver them.
uint32_t byteAt(const std::string& bitmap, size_t offset) {
  return offset < bitmap.size() ? static_cast<unsigned char>(bitmap[offset]) : 0;
}

uint32_t little16(const std::string& bitmap, size_t offset) {
  return byteAt(bitmap, offset) | byteAt(bitmap, offset + 1) << 8;
}

uint32_t little32(const std::string& bitmap, size_t offset) {
  return little16(bitmap, offset) | little16(bitmap, offset + 2) << 16;
}

bool paletteDepth(int bits) {
  return bits == 1 || bits == 2 || bits == 4 || bits == 8;
}

// The header tests and the geometry limits.
ExpectedImage::Fate fateOf(const std::string& bitmap, const BitmapLayout& layout) {
  const int bits = layout.bitsPerPixel;
  const bool form = layout.compression == 0 ? paletteDepth(bits)
                                            : ((layout.compression == 1 && bits == 8) ||
                                               (layout.compression == 2 && bits == 4)) &&
                                                  layout.height > 0;
  bool converts = bitmap[0] == 'B' && bitmap[1] == 'M' && form && layout.width >= 1 &&
                  layout.width <= 32760 && layout.height != 0 && layout.height >= -32767 &&
                  layout.height <= 32767;
  return converts ? ExpectedImage::Converted : ExpectedImage::Skipped;
}

BitmapLayout fixedOffsetLayout(const std::string& bitmap) {
  BitmapLayout layout;
  if (bitmap.size() < 54) return layout;  // skipped
  layout.width = static_cast<int32_t>(little32(bitmap, 18));
  layout.height = static_cast<int32_t>(little32(bitmap, 22));
  layout.bitsPerPixel = static_cast<int16_t>(little16(bitmap, 28));
  layout.entries = paletteDepth(layout.bitsPerPixel) ? 1 << layout.bitsPerPixel : 16;
  layout.pixelOffset = 54 + 4 * static_cast<size_t>(layout.entries);
  layout.fate = fateOf(bitmap, layout);
  return layout;
}

// The pixels of RLE data from `offset` on, a byte each, top row first. Runs are cut at the row's
// end, rows past the last are dropped, and the picture ends where the data does.
std::vector<uint8_t> rlePixels(const std::string& bitmap, size_t offset, int width, int height,
                               bool rle8) {
  std::vector<uint8_t> pixels(static_cast<size_t>(width) * height, 0);
  int64_t x = 0, y = 0;  // y counts from the bottom row
  auto set = [&](int value) {
    if (x < width && y < height) {
      pixels[static_cast<size_t>(height - 1 - y) * width + static_cast<size_t>(x)] =
          static_cast<uint8_t>(value);
    }
    ++x;
  };
  size_t at = offset;
  while (y < height && at + 1 < bitmap.size()) {
    const int count = static_cast<unsigned char>(bitmap[at]);
    const int second = static_cast<unsigned char>(bitmap[at + 1]);
    at += 2;
    if (count > 0) {
      for (int i = 0; i < count; ++i) set(rle8 ? second : i % 2 == 0 ? second >> 4 : second & 15);
    } else if (second == 0) {
      x = 0;
      ++y;
    } else if (second == 1) {
      break;
    } else if (second == 2) {
      if (at + 1 >= bitmap.size()) break;
      x += static_cast<unsigned char>(bitmap[at]);
      y += static_cast<unsigned char>(bitmap[at + 1]);
      at += 2;
    } else {
      const size_t bytes = rle8 ? second : (second + 1) / 2;
      for (int i = 0; i < second; ++i) {
        const size_t byte = at + (rle8 ? i : i / 2);
        if (byte >= bitmap.size()) return pixels;
        const int value = static_cast<unsigned char>(bitmap[byte]);
        set(rle8 ? value : i % 2 == 0 ? value >> 4 : value & 15);
      }
      at += bytes + bytes % 2;
    }
  }
  return pixels;
}

}  // namespace

BitmapLayout bitmapLayout(const std::string& bitmap) {
  if (bitmap.empty()) {
    BitmapLayout deleted;
    deleted.fate = ExpectedImage::Deleted;  // the existence probe removes an empty file
    return deleted;
  }
  if (bitmap.size() < 54) return {};  // shorter than the ordinary header: skipped, whatever layout
  const uint32_t headerSize = little32(bitmap, 14);
  const bool windows =
      (headerSize >= 16 && headerSize <= 64) || headerSize == 108 || headerSize == 124;
  if (!windows && headerSize != 12) return fixedOffsetLayout(bitmap);

  BitmapLayout layout;
  int16_t bitsPerPixel = 0;
  uint32_t coloursUsed = 0;
  if (headerSize == 12) {  // OS/2 1.x: 16-bit unsigned edges, 3-byte palette entries
    layout.width = static_cast<int32_t>(little16(bitmap, 18));
    layout.height = static_cast<int32_t>(little16(bitmap, 20));
    bitsPerPixel = static_cast<int16_t>(little16(bitmap, 24));
    layout.entryBytes = 3;
  } else {
    // A field that lies past the end of the info header counts as 0.
    auto field = [&](size_t offset, size_t size) -> uint32_t {
      if (offset + size > 14 + headerSize) return 0;
      return size == 2 ? little16(bitmap, offset) : little32(bitmap, offset);
    };
    layout.width = static_cast<int32_t>(field(18, 4));
    layout.height = static_cast<int32_t>(field(22, 4));
    bitsPerPixel = static_cast<int16_t>(field(28, 2));
    layout.compression = field(30, 4);
    coloursUsed = field(46, 4);
  }
  layout.bitsPerPixel = bitsPerPixel;
  layout.paletteOffset = 14 + headerSize;
  const uint32_t most = paletteDepth(bitsPerPixel) ? 1u << bitsPerPixel : 16;
  layout.entries = static_cast<int>(coloursUsed >= 1 && coloursUsed <= most ? coloursUsed : most);
  const size_t paletteEnd = layout.paletteOffset + layout.entries * layout.entryBytes;
  const uint32_t dataOffset = little32(bitmap, 10);
  layout.pixelOffset =
      dataOffset >= paletteEnd && dataOffset < bitmap.size() ? dataOffset : paletteEnd;
  layout.fate = fateOf(bitmap, layout);
  return layout;
}

ExpectedImage expectedImage(const std::string& bitmap) {
  const BitmapLayout layout = bitmapLayout(bitmap);
  ExpectedImage image;
  image.fate = layout.fate;
  if (image.fate != ExpectedImage::Converted) return image;
  image.fileSizeField = static_cast<int32_t>(little32(bitmap, 2));
  image.width = layout.width;
  image.height = layout.height < 0 ? -layout.height : layout.height;
  for (int i = 0; i < std::min(layout.entries, 16); ++i) {
    const size_t entry = layout.paletteOffset + static_cast<size_t>(i) * layout.entryBytes;
    // The bitmap's entries are blue, green, red (and a reserved byte).
    image.palette[3 * i + mag::kBlue] = static_cast<uint8_t>(byteAt(bitmap, entry));
    image.palette[3 * i + mag::kGreen] = static_cast<uint8_t>(byteAt(bitmap, entry + 1));
    image.palette[3 * i + mag::kRed] = static_cast<uint8_t>(byteAt(bitmap, entry + 2));
  }
  const int bits = layout.bitsPerPixel;
  if (layout.compression != 0) {
    image.pixels =
        rlePixels(bitmap, layout.pixelOffset, image.width, image.height, layout.compression == 1);
  } else {
    // Rows of `bits` a pixel, the leftmost in the highest bits, padded to 4 bytes; bottom row
    // first unless the height is negative.
    const size_t rowBytes = (static_cast<size_t>(image.width) * bits + 31) / 32 * 4;
    image.pixels.resize(static_cast<size_t>(image.width) * image.height);
    for (int y = 0; y < image.height; ++y) {
      const int storedRow = layout.height < 0 ? y : image.height - 1 - y;
      const size_t row = layout.pixelOffset + static_cast<size_t>(storedRow) * rowBytes;
      for (int x = 0; x < image.width; ++x) {
        const size_t bit = static_cast<size_t>(x) * bits;
        const uint32_t byte = byteAt(bitmap, row + bit / 8);
        image.pixels[static_cast<size_t>(y) * image.width + x] =
            static_cast<uint8_t>((byte >> (8 - bits - bit % 8)) & ((1u << bits) - 1));
      }
    }
  }
  // An 8-bit picture with a pixel of 16 or more is no picture of 16 colours.
  for (uint8_t p : image.pixels) {
    if (p >= 16) return ExpectedImage{};
  }
  return image;
}

}  // namespace veldrix
