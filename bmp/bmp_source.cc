#include "bmp/bmp_source.h"

#include "fileslots/slot_numbers.h"

namespace veldrix {

namespace {

constexpr int32_t kHeaderLength = 54;
constexpr int32_t kPalettePosition = 55;

int32_t littleEndian32(const char* p) {
  auto b = [p](int i) { return static_cast<uint32_t>(static_cast<unsigned char>(p[i])); };
  return static_cast<int32_t>(b(0) | b(1) << 8 | b(2) << 16 | b(3) << 24);
}

int16_t littleEndian16(const char* p) {
  return static_cast<int16_t>(static_cast<unsigned char>(p[0]) | static_cast<unsigned char>(p[1])
                                                                     << 8);
}

// A width and height that can be an image: the width a positive multiple of 8, both within
// 16 bits (no truncation), the height not 0 and not -32768 (which has no positive counterpart).
bool isImageGeometry(int32_t width, int32_t height) {
  return width > 0 && width <= 32767 && width % 8 == 0 && height != 0 && height >= -32767 &&
         height <= 32767;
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
  slots.readAt(kBitmapSlot, 1, header);
  int32_t width = littleEndian32(header + 18);
  int32_t height = littleEndian32(header + 22);
  int16_t bitsPerPixel = littleEndian16(header + 28);
  bool suitable = width % 8 == 0 && bitsPerPixel == 4 && header[0] == 'B' && header[1] == 'M' &&
                  isImageGeometry(width, height);
  if (!suitable) {
    slots.closeAll();
    return std::nullopt;
  }

  ImageGeometry g;
  g.width = static_cast<int16_t>(width);
  g.height = static_cast<int16_t>(height < 0 ? -height : height);
  g.topDown = height < 0;
  g.colourCount = 16;
  g.fileSizeField = littleEndian32(header + 2);
  slots.readAt(kBitmapSlot, kPalettePosition,
               std::span<char>(reinterpret_cast<char*>(g.palette.data()), g.palette.size()));
  g.dataPosition = g.colourCount * 4 + kPalettePosition;
  g.unitsPerRow = static_cast<int16_t>(g.width / 4);
  g.flagBytesPerRow = static_cast<int16_t>(g.unitsPerRow / 2);
  return g;
}

int32_t rowPosition(const ImageGeometry& g, int16_t y) {
  int32_t rowsBefore = g.topDown ? y - 1 : g.height - y;
  return rowsBefore * g.width / 2 + g.dataPosition;
}

}  // namespace veldrix
