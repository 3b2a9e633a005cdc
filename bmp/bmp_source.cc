#include "bmp/bmp_source.h"

#include <algorithm>
#include <limits>

#include "fileslots/slot_numbers.h"

namespace veldrix {

namespace {

constexpr int32_t kFileHeaderLength = 14;
constexpr int32_t kHeaderLength = 54;  // the file header and a 40-byte info header

int32_t littleEndian32(const char* p) {
  auto b = [p](int i) { return static_cast<uint32_t>(static_cast<unsigned char>(p[i])); };
  return static_cast<int32_t>(b(0) | b(1) << 8 | b(2) << 16 | b(3) << 24);
}

int16_t littleEndian16(const char* p) {
  return static_cast<int16_t>(static_cast<unsigned char>(p[0]) | static_cast<unsigned char>(p[1])
                                                                     << 8);
}

uint16_t unsigned16(const char* p) {
  return static_cast<uint16_t>(littleEndian16(p));
}

// A width and height that can be an image: the width a positive multiple of 8, both within
// 16 bits (no truncation), the height not 0 and not -32768 (which has no positive counterpart).
bool isImageGeometry(int32_t width, int32_t height) {
  return width > 0 && width <= 32767 && width % 8 == 0 && height != 0 && height >= -32767 &&
         height <= 32767;
}

// What the info header says about the bitmap and where its palette and rows lie. All offsets
// are 0-based.
struct Layout {
  int32_t width = 0;
  int32_t height = 0;
  int16_t bitsPerPixel = 0;
  int32_t compression = 0;
  int32_t paletteOffset = kHeaderLength;
  int32_t paletteEntries = 16;  // entries the file holds; the others are black
  int32_t entryBytes = 4;       // blue, green, red and, in 4-byte entries, a reserved byte
  bool followsPixelOffset = false;
};

// The layout that the info-header size gives (the table in bmp_source.h), from the first 54
// bytes of the file, which hold every field used.
Layout readLayout(const char* header) {
  Layout layout;
  int32_t infoSize = littleEndian32(header + 14);
  bool os2 = infoSize == 12;
  bool windows = (infoSize >= 16 && infoSize <= 64) || infoSize == 108 || infoSize == 124;
  if (!os2 && !windows) {
    layout.width = littleEndian32(header + 18);
    layout.height = littleEndian32(header + 22);
    layout.bitsPerPixel = littleEndian16(header + 28);
    return layout;
  }
  int32_t headerEnd = kFileHeaderLength + infoSize;
  auto field32 = [&](int32_t offset) {
    return offset + 4 <= headerEnd ? littleEndian32(header + offset) : 0;
  };
  int32_t coloursUsed = 0;
  if (os2) {
    layout.width = unsigned16(header + 18);
    layout.height = unsigned16(header + 20);
    layout.bitsPerPixel = littleEndian16(header + 24);
    layout.entryBytes = 3;
  } else {
    layout.width = littleEndian32(header + 18);
    layout.height = littleEndian32(header + 22);
    layout.bitsPerPixel = littleEndian16(header + 28);
    layout.compression = field32(30);
    coloursUsed = field32(46);
  }
  layout.paletteOffset = headerEnd;
  layout.paletteEntries = coloursUsed >= 1 && coloursUsed <= 16 ? coloursUsed : 16;
  layout.followsPixelOffset = true;
  return layout;
}

}  // namespace

std::optional<ImageGeometry> openBitmap(FileSlots& slots, const Bytes& imageName) {
  Bytes name = imageName + ".BMP";
  // The existence probe: opening creates a missing file empty, which is then removed again.
  slots.open(kBitmapSlot, name, OpenMode::RandomAccess);
  int32_t length = slots.length(kBitmapSlot);
  slots.closeAll();
  if (length == 0) {
    slots.remove(name);
    return std::nullopt;
  }
  if (length < kHeaderLength) return std::nullopt;

  slots.open(kBitmapSlot, name, OpenMode::ByteAccess);
  char header[kHeaderLength];
  slots.readAt(kBitmapSlot, 1, header);  // past the end of a short file: zero bytes
  Layout layout = readLayout(header);
  // Compressed rows are never read as pixels: such a bitmap is skipped like any unsuitable one.
  bool suitable = layout.width % 8 == 0 && layout.bitsPerPixel == 4 && header[0] == 'B' &&
                  header[1] == 'M' && layout.compression == 0 &&
                  isImageGeometry(layout.width, layout.height);
  if (!suitable) {
    slots.closeAll();
    return std::nullopt;
  }

  ImageGeometry g;
  g.width = static_cast<int16_t>(layout.width);
  g.height = static_cast<int16_t>(layout.height < 0 ? -layout.height : layout.height);
  g.topDown = layout.height < 0;
  g.colourCount = 16;
  g.fileSizeField = littleEndian32(header + 2);

  char entries[16 * 4];
  int32_t paletteLength = layout.paletteEntries * layout.entryBytes;
  slots.readAt(kBitmapSlot, layout.paletteOffset + 1, std::span<char>(entries, paletteLength));
  for (int i = 0; i < layout.paletteEntries; ++i) {
    const char* entry = entries + i * layout.entryBytes;
    for (int c = 0; c < layout.entryBytes; ++c) g.palette[4 * i + c] = entry[c];
  }

  // The rows follow the palette, or start later where the pixel-data offset says so.
  int64_t paletteEnd = layout.paletteOffset + paletteLength;
  int64_t pixelOffset = static_cast<uint32_t>(littleEndian32(header + 10));
  bool offsetFits = pixelOffset >= paletteEnd && pixelOffset < length;
  g.dataPosition = static_cast<int32_t>(
      (layout.followsPixelOffset && offsetFits ? pixelOffset : paletteEnd) + 1);
  g.unitsPerRow = static_cast<int16_t>(g.width / 4);
  g.flagBytesPerRow = static_cast<int16_t>(g.unitsPerRow / 2);
  return g;
}

int32_t rowPosition(const ImageGeometry& g, int16_t y) {
  int64_t rowsBefore = g.topDown ? y - 1 : g.height - y;
  int64_t position = rowsBefore * g.width / 2 + g.dataPosition;
  // Rows of pixel data that starts far into a file of nearly 2 GiB can lie beyond the last
  // 32-bit position; they are read at that last position, past the end of such a file.
  return static_cast<int32_t>(std::min<int64_t>(position, std::numeric_limits<int32_t>::max()));
}

}  // namespace veldrix
