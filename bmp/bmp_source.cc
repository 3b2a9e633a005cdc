#include "bmp/bmp_source.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <vector>

#include "bmp/coded_rows.h"
#include "bmp/decoded_rows.h"
#include "bmp/rle_rows.h"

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

// A width and height that can be an image: a width of 1 to 32760, whose rows padded to 8
// pixels still fit in 16 bits, the height within 16 bits (no truncation), not 0 and not -32768
// (which has no positive counterpart).
bool isImageGeometry(int32_t width, int32_t height) {
  return width >= 1 && width <= 32760 && height != 0 && height >= -32767 && height <= 32767;
}

bool isPaletteDepth(int16_t bitsPerPixel) {
  return bitsPerPixel == 1 || bitsPerPixel == 2 || bitsPerPixel == 4 || bitsPerPixel == 8;
}

// The palette entries that a bitmap of so many bits a pixel can have.
int32_t mostEntries(int16_t bitsPerPixel) {
  return isPaletteDepth(bitsPerPixel) ? 1 << bitsPerPixel : 16;
}

// The pixel forms that are converted: 1, 2, 4 or 8 bits uncompressed, RLE8 in 8 bits, RLE4 in
// 4 bits; an RLE bitmap only bottom row first.
bool isPaletteForm(int16_t bitsPerPixel, int32_t compression, int32_t height) {
  if (compression == 0) return isPaletteDepth(bitsPerPixel);
  bool rle = (compression == 1 && bitsPerPixel == 8) || (compression == 2 && bitsPerPixel == 4);
  return rle && height > 0;
}

// What the info header says about the bitmap and where its palette and rows lie. All offsets
// are 0-based.
struct Layout {
  int32_t width = 0;
  int32_t height = 0;
  int16_t bitsPerPixel = 0;
  int32_t compression = 0;
  int32_t paletteOffset = kHeaderLength;
  int32_t infoSize = 0;
  int32_t paletteEntries = 16;  // entries the file holds, up to 256; the MAG file takes 16
  int32_t entryBytes = 4;       // blue, green, red and, in 4-byte entries, a reserved byte
  bool followsPixelOffset = false;
};

// The layout that the info-header size gives (the table in bmp_source.h), from the first 54
// bytes of the file, which hold every field used.
Layout readLayout(const char* header) {
  Layout layout;
  int32_t infoSize = littleEndian32(header + 14);
  layout.infoSize = infoSize;
  bool os2 = infoSize == 12;
  bool windows = (infoSize >= 16 && infoSize <= 64) || infoSize == 108 || infoSize == 124;
  if (!os2 && !windows) {
    layout.width = littleEndian32(header + 18);
    layout.height = littleEndian32(header + 22);
    layout.bitsPerPixel = littleEndian16(header + 28);
    layout.paletteEntries = mostEntries(layout.bitsPerPixel);
    if (isTrueColourDepth(layout.bitsPerPixel)) layout.paletteEntries = 0;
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
  const int32_t most = mostEntries(layout.bitsPerPixel);
  layout.paletteEntries = coloursUsed >= 1 && coloursUsed <= most ? coloursUsed : most;
  if (isTrueColourDepth(layout.bitsPerPixel)) {
    // The masks after a 40-byte header, then a palette that no pixel uses.
    layout.paletteOffset += maskBytesAfterInfoHeader(infoSize, layout.compression);
    layout.paletteEntries = coloursUsed >= 1 && coloursUsed <= 256 ? coloursUsed : 0;
  }
  layout.followsPixelOffset = true;
  return layout;
}

// Whether every pixel of the uncompressed 8-bit rows is below 16: the rows are read in the
// order stored, a block of them at a time, as far as the file goes (bytes past its end are 0).
bool storedIndicesBelow16(FileSlots& slots, const ImageGeometry& geometry) {
  const int32_t stride = storedRowBytes(geometry);
  const int rowsPerRead = std::max<int>(1, 65536 / stride);
  std::vector<char> block;
  try {
    block.resize(static_cast<size_t>(std::min<int>(rowsPerRead, geometry.height)) * stride);
  } catch (const std::bad_alloc&) {
    slots.fail(kOutOfStringSpace);
  }
  for (int first = 0; first < geometry.height; first += rowsPerRead) {
    const int64_t start = geometry.dataPosition + int64_t{first} * stride;
    if (start > geometry.fileLength) break;
    const int rows = std::min(rowsPerRead, geometry.height - first);
    slots.readAt(geometry.rowSlot, static_cast<int32_t>(start),
                 std::span<char>(block.data(), static_cast<size_t>(rows) * stride));
    for (int r = 0; r < rows; ++r) {
      const auto* row = reinterpret_cast<const unsigned char*>(block.data()) + r * stride;
      if (!indicesBelow16(row, geometry.width)) return false;
    }
  }
  return true;
}

// The reader's decision from the file's length and its first 54 bytes alone (those past the end
// of the file 0): None when the pixels decide, which they do only for an 8-bit bitmap.
SkipReason headerSkipReason(const char (&header)[kHeaderLength], int64_t length) {
  if (length == 0) return SkipReason::Empty;
  if (length < kHeaderLength) return SkipReason::Short;
  if (header[0] != 'B' || header[1] != 'M') return SkipReason::NotBitmap;
  Layout layout = readLayout(header);
  if (isTrueColourDepth(layout.bitsPerPixel)) {
    // The masks, which lie past the first 54 bytes, are tested once they are read.
    const unsigned char none[kTrueColourHeaderBytes] = {};
    TrueColourProblem problem;
    readTrueColourForm(none, layout.infoSize, layout.bitsPerPixel, layout.compression, &problem);
    if (problem == TrueColourProblem::Compression) return SkipReason::Compressed;
  } else if (!isPaletteForm(layout.bitsPerPixel, layout.compression, layout.height)) {
    return isPaletteDepth(layout.bitsPerPixel) ? SkipReason::Compressed : SkipReason::Colours;
  }
  if (!isImageGeometry(layout.width, layout.height)) {
    return isImageGeometry(layout.width, 1) ? SkipReason::Height : SkipReason::Width;
  }
  return SkipReason::None;
}

}  // namespace

Bytes bitmapFileName(const Bytes& imageName) {
  return imageName + ".BMP";
}

std::optional<ImageGeometry> openBitmap(FileSlots& slots, int bitmapSlot, const Bytes& imageName,
                                        SkipReason* reason, int colourTarget, Dithering dithering) {
  SkipReason ignored;
  SkipReason& why = reason ? *reason : ignored;
  why = SkipReason::None;
  Bytes name = bitmapFileName(imageName);
  // The existence probe: opening creates a missing file empty, which is then removed again.
  slots.open(bitmapSlot, name, OpenMode::RandomAccess);
  int32_t length = slots.length(bitmapSlot);
  slots.closeAll();
  char header[kHeaderLength] = {};
  why = headerSkipReason(header, length);
  if (why == SkipReason::Empty) {
    slots.remove(name);
    return std::nullopt;
  }
  if (why == SkipReason::Short) return std::nullopt;

  slots.open(bitmapSlot, name, OpenMode::ByteAccess);
  slots.readAt(bitmapSlot, 1, header);  // past the end of a short file: zero bytes
  why = headerSkipReason(header, length);
  if (why != SkipReason::None) {
    slots.closeAll();
    return std::nullopt;
  }
  Layout layout = readLayout(header);

  ImageGeometry geometry;
  geometry.width = static_cast<int16_t>(layout.width);
  geometry.height = static_cast<int16_t>(layout.height < 0 ? -layout.height : layout.height);
  geometry.topDown = layout.height < 0;
  geometry.colourCount = 16;
  geometry.fileSizeField = littleEndian32(header + 2);
  geometry.bitsPerPixel = layout.bitsPerPixel;
  geometry.compression = layout.compression;
  geometry.fileLength = length;
  geometry.rowSlot = bitmapSlot;
  geometry.colourCount = static_cast<int16_t>(colourTarget);

  if (isTrueColourDepth(layout.bitsPerPixel)) {
    // The masks lie past the first 54 bytes.
    unsigned char full[kTrueColourHeaderBytes] = {};
    std::memcpy(full, header, kHeaderLength);
    slots.readAt(bitmapSlot, kHeaderLength + 1,
                 std::span<char>(reinterpret_cast<char*>(full) + kHeaderLength,
                                 kTrueColourHeaderBytes - kHeaderLength));
    std::optional<TrueColourForm> form =
        readTrueColourForm(full, layout.infoSize, layout.bitsPerPixel, layout.compression);
    if (!form) {
      why = SkipReason::Compressed;
      slots.closeAll();
      return std::nullopt;
    }
    geometry.form = PixelForm::BitmapTrueColour;
    geometry.trueColour = *form;
    geometry.compression = 0;  // bit fields are read as the form says
  } else {
    // The MAG palette: the first entries, as many as the target at most.
    const int32_t taken = std::min<int32_t>(
        {layout.paletteEntries, colourTarget, static_cast<int32_t>(geometry.palette.size() / 4)});
    std::vector<char> entries(static_cast<size_t>(taken * layout.entryBytes));
    slots.readAt(bitmapSlot, layout.paletteOffset + 1, entries);
    for (int i = 0; i < taken; ++i) {
      const char* entry = entries.data() + i * layout.entryBytes;
      for (int c = 0; c < layout.entryBytes; ++c) geometry.palette[4 * i + c] = entry[c];
    }
  }

  // The rows follow the palette, or start later where the pixel-data offset says so.
  int64_t paletteEnd = layout.paletteOffset + int64_t{layout.paletteEntries} * layout.entryBytes;
  int64_t pixelOffset = static_cast<uint32_t>(littleEndian32(header + 10));
  bool offsetFits = pixelOffset >= paletteEnd && pixelOffset < length;
  geometry.dataPosition = static_cast<int32_t>(
      (layout.followsPixelOffset && offsetFits ? pixelOffset : paletteEnd) + 1);
  geometry.unitsPerRow = static_cast<int16_t>(codedRowBytes(geometry) / 2);
  geometry.flagBytesPerRow = static_cast<int16_t>(geometry.unitsPerRow / 2);

  if (geometry.form == PixelForm::BitmapTrueColour) {
    ColourGathering colours(colourTarget);
    TrueColourRows decoder(geometry.trueColour);
    std::vector<uint32_t> keys(static_cast<size_t>(geometry.width));
    // Once there are too many colours, the rest of the rows are counted for the transcript.
    std::unique_ptr<ColourCount> count;
    walkStoredRows(slots, geometry, [&](const unsigned char* stored) {
      decoder.keys(stored, geometry.width, keys.data());
      if (!count) {
        if (colours.addKeys(keys.data(), geometry.width)) return true;
        count = newColourCount(slots, colours);
      }
      count->addKeys(keys.data(), geometry.width);
      return true;
    });
    if (reducedForColours(colours.tooMany() ? Gathering::TooMany : Gathering::Gathered)) {
      if (!markReduced(geometry, dithering, count->count())) {
        why = SkipReason::Colours;
        slots.closeAll();
        return std::nullopt;
      }
      return geometry;
    }
    geometry.gatheredColours = colours.colours();
    for (int i = 0; i < colours.colours(); ++i) setPaletteEntry(geometry, i, colours.palette()[i]);
    return geometry;
  }

  // An 8-bit bitmap keeps its palette when every pixel is below the target (for 16 colours,
  // tested as ever); else its entries in use are gathered, or their colours when there are
  // more entries than the target.
  if (geometry.bitsPerPixel == 8 && colourTarget < 256 &&
      !(geometry.compression == 0 ? storedIndicesBelow16(slots, geometry)
                                  : rleIndicesBelow16(slots, geometry))) {
    const std::bitset<256> used = usedIndices(slots, geometry);
    // The whole palette the file holds, for the entries in use.
    std::vector<char> entries(static_cast<size_t>(layout.paletteEntries * layout.entryBytes));
    slots.readAt(bitmapSlot, layout.paletteOffset + 1, entries);
    std::array<Rgb, 256> own{};
    for (int i = 0; i < layout.paletteEntries; ++i) {
      const auto* entry = reinterpret_cast<const uint8_t*>(entries.data()) + i * layout.entryBytes;
      own[static_cast<size_t>(i)] = Rgb{entry[2], entry[1], entry[0]};
    }
    const IndexPlan plan = planIndices(used, own, colourTarget);
    if (reducedForColours(plan.gathering)) {
      if (!markReduced(geometry, dithering, coloursOfEntries(used, own, layout.paletteEntries))) {
        why = SkipReason::Colours;
        slots.closeAll();
        return std::nullopt;
      }
      // Every entry, for the colours of the pixels that the reduction reads.
      geometry.palette.fill(0);
      for (int i = 0; i < 256; ++i) setPaletteEntry(geometry, i, own[static_cast<size_t>(i)]);
      return geometry;
    }
    const std::array<Rgb, 256> palette =
        plannedPalette(plan, own.data(), layout.paletteEntries, colourTarget);
    geometry.palette.fill(0);
    for (int i = 0; i < plan.colours; ++i) setPaletteEntry(geometry, i, palette[i]);
    geometry.remapped = true;
    geometry.newIndex = plan.newIndex;
  }
  return geometry;
}

bool reducedForColours(Gathering gathering) {
  return gathering == Gathering::TooMany;
}

bool markReduced(ImageGeometry& geometry, Dithering dithering, int32_t colours) {
  if (int64_t{geometry.width} * geometry.height > kMostReducedPixels) return false;
  geometry.reduced = true;
  geometry.dithering = dithering;
  geometry.pictureColours = colours;
  return true;
}

int32_t coloursOfEntries(const std::bitset<256>& used, const std::array<Rgb, 256>& palette,
                         int entries) {
  std::vector<Rgb> seen;
  for (size_t i = 0; i < used.size(); ++i) {
    if (!used[i]) continue;
    const Rgb colour = static_cast<int>(i) < entries ? palette[i] : Rgb{};
    if (std::find(seen.begin(), seen.end(), colour) == seen.end()) seen.push_back(colour);
  }
  return static_cast<int32_t>(seen.size());
}

std::unique_ptr<ColourCount> newColourCount(FileSlots& slots, const ColourGathering& gathered) {
  std::unique_ptr<ColourCount> count;
  try {
    count = std::make_unique<ColourCount>();
  } catch (const std::bad_alloc&) {
    slots.fail(kOutOfStringSpace);
  }
  for (int i = 0; i < gathered.colours(); ++i) count->add(gathered.palette()[i]);
  return count;
}

void setPaletteEntry(ImageGeometry& geometry, int i, Rgb colour) {
  const size_t at = static_cast<size_t>(4 * i);
  if (at + 4 > geometry.palette.size()) return;
  geometry.palette[at] = colour.blue;
  geometry.palette[at + 1] = colour.green;
  geometry.palette[at + 2] = colour.red;
  geometry.palette[at + 3] = 0;
}

int32_t rowPosition(const ImageGeometry& geometry, int16_t y) {
  int64_t rowsBefore = geometry.topDown ? y - 1 : geometry.height - y;
  int64_t position = rowsBefore * storedRowBytes(geometry) + geometry.dataPosition;
  // Rows of pixel data that starts far into a file of nearly 2 GiB can lie beyond the last
  // 32-bit position; they are read at that last position, past the end of such a file.
  return static_cast<int32_t>(std::min<int64_t>(position, std::numeric_limits<int32_t>::max()));
}

}  // namespace veldrix
