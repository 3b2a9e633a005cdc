#include "fuzz/expected_image.h"

#include <algorithm>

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

// The header tests and the geometry limits: "BM", 4 bits per pixel, a width of 8 to 32760
// that is a multiple of 8, a height of 1 to 32767 either way up.
ExpectedImage::Fate fateOf(const std::string& bitmap, int64_t width, int64_t height,
                           int16_t bitsPerPixel) {
  bool converts = bitmap[0] == 'B' && bitmap[1] == 'M' && bitsPerPixel == 4 && width > 0 &&
                  width <= 32767 && width % 8 == 0 && height != 0 && height >= -32767 &&
                  height <= 32767;
  return converts ? ExpectedImage::Converted : ExpectedImage::Skipped;
}

BitmapLayout fixedOffsetLayout(const std::string& bitmap) {
  BitmapLayout layout;
  if (bitmap.size() < 54) return layout;  // skipped
  layout.width = static_cast<int32_t>(little32(bitmap, 18));
  layout.height = static_cast<int32_t>(little32(bitmap, 22));
  layout.fate =
      fateOf(bitmap, layout.width, layout.height, static_cast<int16_t>(little16(bitmap, 28)));
  return layout;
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
  uint32_t compression = 0, coloursUsed = 0;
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
    compression = field(30, 4);
    coloursUsed = field(46, 4);
  }
  layout.paletteOffset = 14 + headerSize;
  layout.entries = coloursUsed >= 1 && coloursUsed <= 16 ? static_cast<int>(coloursUsed) : 16;
  const size_t paletteEnd = layout.paletteOffset + layout.entries * layout.entryBytes;
  const uint32_t dataOffset = little32(bitmap, 10);
  layout.pixelOffset =
      dataOffset >= paletteEnd && dataOffset < bitmap.size() ? dataOffset : paletteEnd;
  layout.fate = compression == 0 ? fateOf(bitmap, layout.width, layout.height, bitsPerPixel)
                                 : ExpectedImage::Skipped;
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
  for (int i = 0; i < layout.entries; ++i) {
    const size_t entry = layout.paletteOffset + static_cast<size_t>(i) * layout.entryBytes;
    image.palette[3 * i] = static_cast<uint8_t>(byteAt(bitmap, entry + 1));      // green
    image.palette[3 * i + 1] = static_cast<uint8_t>(byteAt(bitmap, entry + 2));  // red
    image.palette[3 * i + 2] = static_cast<uint8_t>(byteAt(bitmap, entry));      // blue
  }
  // Rows of width / 2 bytes without padding, bottom row first unless the height is negative.
  const size_t rowBytes = static_cast<size_t>(image.width) / 2;
  image.pixels.resize(static_cast<size_t>(image.width) * image.height);
  for (int y = 0; y < image.height; ++y) {
    const int storedRow = layout.height < 0 ? y : image.height - 1 - y;
    const size_t row = layout.pixelOffset + static_cast<size_t>(storedRow) * rowBytes;
    for (int x = 0; x < image.width; ++x) {
      const uint32_t pair = byteAt(bitmap, row + static_cast<size_t>(x) / 2);
      image.pixels[static_cast<size_t>(y) * image.width + x] =
          static_cast<uint8_t>(x % 2 == 0 ? pair >> 4 : pair & 15);
    }
  }
  return image;
}

}  // namespace veldrix
