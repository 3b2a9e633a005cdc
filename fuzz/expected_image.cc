#include "fuzz/expected_image.h"

#include <algorithm>
#include <vector>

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

bool trueColourDepth(int bits) {
  return bits == 16 || bits == 24 || bits == 32;
}

// The masks of a true-colour bitmap, red, green, blue, alpha: the plain ones of its depth, or
// those at offset 54 for bit fields (compression 3, 6).
std::array<uint32_t, 4> masksOf(const std::string& bitmap, const BitmapLayout& layout) {
  if (layout.compression == 0) {
    if (layout.bitsPerPixel == 16) return {0x7C00, 0x03E0, 0x001F, 0};
    return {0xFF0000, 0xFF00, 0xFF, 0};
  }
  const bool alpha = layout.compression == 6 || layout.infoSize >= 56;
  return {little32(bitmap, 54), little32(bitmap, 58), little32(bitmap, 62),
          alpha ? little32(bitmap, 66) : 0};
}

// Each mask one run of bits within the pixel, none sharing a bit with another.
bool masksRead(const std::array<uint32_t, 4>& masks, int bits) {
  uint32_t taken = 0;
  for (uint32_t mask : masks) {
    if (mask == 0) continue;
    uint32_t shifted = mask;
    while (!(shifted & 1)) shifted >>= 1;
    if ((shifted & (shifted + 1)) != 0 || (bits == 16 && mask > 0xFFFF) || (mask & taken)) {
      return false;
    }
    taken |= mask;
  }
  return true;
}

// The 8-bit value of the channel `mask` of a pixel: a channel of n bits below 8 repeats its bits
// from the top down, one of more keeps its top 8.
uint32_t channel(uint32_t pixel, uint32_t mask) {
  if (mask == 0) return 0;
  int low = 0, bits = 0;
  while (!(mask >> low & 1)) ++low;
  while (low + bits < 32 && (mask >> (low + bits) & 1)) ++bits;
  uint32_t value = (pixel & mask) >> low;
  if (bits >= 8) return value >> (bits - 8);
  uint32_t out = 0;
  for (int have = 0; have < 8; have += bits) out = out << bits | value;
  return (out >> (((8 + bits - 1) / bits) * bits - 8)) & 0xFF;
}

// The header tests and the geometry limits.
ExpectedImage::Fate fateOf(const std::string& bitmap, const BitmapLayout& layout) {
  const int bits = layout.bitsPerPixel;
  const bool bitFields = (layout.compression == 3 || layout.compression == 6) &&
                         (bits == 16 || bits == 32) && layout.infoSize >= 40;
  const bool form = layout.compression == 0 ? paletteDepth(bits) || trueColourDepth(bits)
                    : bitFields             ? masksRead(masksOf(bitmap, layout), bits)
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
  if (trueColourDepth(layout.bitsPerPixel)) layout.entries = 0;  // the rows start at 54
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

// A picture of more than 16 colours: reduced, its size and size field kept.
ExpectedImage reduced(ExpectedImage image) {
  image.fate = ExpectedImage::Reduced;
  image.pixels.clear();
  image.palette.fill(0);
  return image;
}

// A true-colour picture: its colours in the order they first appear, top row first, at most 16.
ExpectedImage trueColourImage(const std::string& bitmap, const BitmapLayout& layout,
                              ExpectedImage image) {
  const std::array<uint32_t, 4> masks = masksOf(bitmap, layout);
  const int bytes = layout.bitsPerPixel / 8;
  const size_t rowBytes = (static_cast<size_t>(image.width) * layout.bitsPerPixel + 31) / 32 * 4;
  std::vector<uint32_t> seen;
  image.pixels.resize(static_cast<size_t>(image.width) * image.height);
  for (int y = 0; y < image.height; ++y) {
    const int storedRow = layout.height < 0 ? y : image.height - 1 - y;
    const size_t row = layout.pixelOffset + static_cast<size_t>(storedRow) * rowBytes;
    for (int x = 0; x < image.width; ++x) {
      const size_t at = row + static_cast<size_t>(x) * bytes;
      uint32_t red, green, blue;
      if (bytes == 3) {
        blue = byteAt(bitmap, at), green = byteAt(bitmap, at + 1), red = byteAt(bitmap, at + 2);
      } else {
        const uint32_t pixel = bytes == 2 ? little16(bitmap, at) : little32(bitmap, at);
        red = channel(pixel, masks[0]), green = channel(pixel, masks[1]);
        blue = channel(pixel, masks[2]);
        if (masks[3] != 0) {
          const uint32_t a = channel(pixel, masks[3]);
          red = (red * a + 127) / 255, green = (green * a + 127) / 255;
          blue = (blue * a + 127) / 255;
        }
      }
      const uint32_t colour = red << 16 | green << 8 | blue;
      auto found = std::find(seen.begin(), seen.end(), colour);
      if (found == seen.end()) {
        if (seen.size() == 16) return reduced(image);
        seen.push_back(colour);
        found = seen.end() - 1;
      }
      image.pixels[static_cast<size_t>(y) * image.width + x] =
          static_cast<uint8_t>(found - seen.begin());
    }
  }
  for (size_t i = 0; i < seen.size(); ++i) {
    image.palette[3 * i + mag::kRed] = static_cast<uint8_t>(seen[i] >> 16);
    image.palette[3 * i + mag::kGreen] = static_cast<uint8_t>(seen[i] >> 8);
    image.palette[3 * i + mag::kBlue] = static_cast<uint8_t>(seen[i]);
  }
  return image;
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
  layout.infoSize = static_cast<int32_t>(headerSize);
  layout.paletteOffset = 14 + headerSize;
  const uint32_t most = paletteDepth(bitsPerPixel) ? 1u << bitsPerPixel : 16;
  layout.entries = static_cast<int>(coloursUsed >= 1 && coloursUsed <= most ? coloursUsed : most);
  if (trueColourDepth(bitsPerPixel)) {
    // Masks after a 40-byte header, then a palette of the colours-used field's entries (up to
    // 256) that no pixel uses.
    if (headerSize == 40)
      layout.paletteOffset += layout.compression == 3 ? 12 : layout.compression == 6 ? 16 : 0;
    layout.entries = static_cast<int>(coloursUsed >= 1 && coloursUsed <= 256 ? coloursUsed : 0);
  }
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
  if (trueColourDepth(layout.bitsPerPixel)) return trueColourImage(bitmap, layout, image);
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
  // An 8-bit picture with a pixel of 16 or more takes the entries it uses, in ascending order,
  // when there are at most 16 of them; when there are more, the colours of those entries (black
  // past the palette), each at the first entry in use that holds it, when there are at most 16.
  bool high = false;
  std::array<bool, 256> used{};
  for (uint8_t p : image.pixels) {
    used[p] = true;
    high = high || p >= 16;
  }
  if (!high) return image;
  const bool byColour = std::count(used.begin(), used.end(), true) > 16;
  std::array<uint8_t, 256> newIndex{};
  std::vector<std::array<uint8_t, 3>> colours;  // blue, green, red of each new index
  for (int i = 0; i < 256; ++i) {
    if (!used[static_cast<size_t>(i)]) continue;
    std::array<uint8_t, 3> colour{};
    if (i < layout.entries) {
      const size_t entry = layout.paletteOffset + static_cast<size_t>(i) * layout.entryBytes;
      for (size_t c = 0; c < 3; ++c) colour[c] = static_cast<uint8_t>(byteAt(bitmap, entry + c));
    }
    auto found = byColour ? std::find(colours.begin(), colours.end(), colour) : colours.end();
    if (found == colours.end()) {
      if (colours.size() == 16) return reduced(image);
      colours.push_back(colour);
      found = colours.end() - 1;
    }
    newIndex[static_cast<size_t>(i)] = static_cast<uint8_t>(found - colours.begin());
  }
  image.palette.fill(0);
  for (size_t i = 0; i < colours.size(); ++i) {
    image.palette[3 * i + mag::kBlue] = colours[i][0];
    image.palette[3 * i + mag::kGreen] = colours[i][1];
    image.palette[3 * i + mag::kRed] = colours[i][2];
  }
  for (uint8_t& p : image.pixels) p = newIndex[p];
  return image;
}

}  // namespace veldrix
