// Fuzz target: the bitmap reader's decision and layout alone. The fuzzed bytes are PIC.BMP on the
// memory host, which openBitmap opens in its slot as the conversion does; whether it is taken,
// and the size, palette and place of the rows it finds, must be what fuzz/expected_image.cc works
// out from the bytes. An 8-bit or true-colour bitmap's pixels decide its colours, which the
// expected image works out as well, or that it is reduced.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "bmp/bmp_source.h"
#include "fileslots/file_slots.h"
#include "fuzz/expected_image.h"
#include "fuzz/finding.h"
#include "host/memory_host.h"

namespace veldrix {
namespace {

constexpr char kBitmap[] = "C:\\PIC.BMP";
constexpr int kSlot = 1;
// The pixels of an 8-bit or true-colour bitmap decide, which the expected image works out in a
// picture of its size:
// larger ones are not run.
constexpr int64_t kPixelBudget = int64_t{1} << 16;

uint32_t byteAt(const std::string& bitmap, size_t offset) {
  return offset < bitmap.size() ? static_cast<unsigned char>(bitmap[offset]) : 0;
}

int32_t little32(const std::string& bitmap, size_t offset) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | byteAt(bitmap, offset + i);
  return static_cast<int32_t>(v);
}

bool paletteDepth(int bits) {
  return bits == 1 || bits == 2 || bits == 4 || bits == 8;
}

bool trueColourDepth(int bits) {
  return bits == 16 || bits == 24 || bits == 32;
}

// Whether the pixels, not the headers alone, decide what becomes of the bitmap.
bool pixelsDecide(int bits) {
  return bits == 8 || trueColourDepth(bits);
}

// Whether the reason given for a skip is true of the bitmap (when several are, the reader may
// give any of them).
bool reasonHolds(SkipReason reason, const std::string& bitmap, const BitmapLayout& layout) {
  const int bits = layout.bitsPerPixel;
  switch (reason) {
    case SkipReason::None: return false;
    case SkipReason::Empty: return bitmap.empty();
    case SkipReason::Short: return !bitmap.empty() && bitmap.size() < 54;
    case SkipReason::NotBitmap: return bitmap.compare(0, 2, "BM") != 0;
    case SkipReason::Colours: return !paletteDepth(bits) && !trueColourDepth(bits);
    case SkipReason::Compressed: return layout.compression != 0 || bits == 24;
    case SkipReason::Width: return layout.width < 1 || layout.width > 32760;
    case SkipReason::Height:
      return layout.height == 0 || layout.height < -32767 || layout.height > 32767;
    case SkipReason::NotPng:
    case SkipReason::Damaged:
    case SkipReason::TooLarge: return false;  // reasons of PNG files only
  }
  return false;
}

// `expected` is the expected image when the pixels decide, else null.
void checkGeometry(const ImageGeometry& g, const std::string& bitmap, const BitmapLayout& layout,
                   const ExpectedImage* expected) {
  const int32_t height = layout.height < 0 ? -layout.height : layout.height;
  const int32_t padded = (layout.width + 7) / 8 * 8;
  if (g.width != layout.width || g.height != height || g.topDown != (layout.height < 0)) {
    reportFinding("the size " + std::to_string(g.width) + " x " + std::to_string(g.height) +
                  ", expected " + std::to_string(layout.width) + " x " +
                  std::to_string(layout.height));
  }
  // Bit fields are read by the masks they give, as a plain form of their depth.
  const bool bitFields = trueColourDepth(layout.bitsPerPixel);
  if (g.bitsPerPixel != layout.bitsPerPixel ||
      (!bitFields && g.compression != static_cast<int32_t>(layout.compression))) {
    reportFinding("the form: " + std::to_string(g.bitsPerPixel) + " bits, compression " +
                  std::to_string(g.compression));
  }
  if (g.dataPosition != static_cast<int32_t>(layout.pixelOffset) + 1) {
    reportFinding("the rows at position " + std::to_string(g.dataPosition) + ", expected " +
                  std::to_string(layout.pixelOffset + 1));
  }
  if (g.fileLength != static_cast<int32_t>(bitmap.size()) || g.rowSlot != kSlot ||
      g.fileSizeField != little32(bitmap, 2) || g.colourCount != 16) {
    reportFinding("the file's length, slot, size field or colour count");
  }
  if (g.unitsPerRow != padded / 4 || g.flagBytesPerRow != padded / 8) {
    reportFinding("the units or flag bytes of a row");
  }
  if (g.reduced != (expected && expected->fate == ExpectedImage::Reduced)) {
    reportFinding(g.reduced ? "a picture of at most 16 colours is reduced"
                            : "a picture of more than 16 colours is not reduced");
  }
  if (g.reduced) return;  // its palette is the reduction's
  if (expected) {
    // The palette the pixels give: kept or gathered, as the expected image has it.
    for (int i = 0; i < 16; ++i) {
      const uint8_t* entry = &g.palette[4 * static_cast<size_t>(i)];         // blue, green, red
      const uint8_t* want = &expected->palette[3 * static_cast<size_t>(i)];  // green, red, blue
      if (entry[0] != want[2] || entry[1] != want[0] || entry[2] != want[1]) {
        reportFinding("palette entry " + std::to_string(i) + " of the colours in use");
      }
    }
    return;
  }
  // The first 16 entries at most, as stored (3-byte entries with a reserved byte of 0); the
  // entries the palette lacks black.
  for (int i = 0; i < 16; ++i) {
    for (int c = 0; c < 4; ++c) {
      const size_t at = layout.paletteOffset + static_cast<size_t>(i) * layout.entryBytes + c;
      const uint32_t expected =
          i < layout.entries && c < layout.entryBytes ? byteAt(bitmap, at) : 0;
      if (g.palette[4 * i + c] != expected) {
        reportFinding("palette entry " + std::to_string(i) + " byte " + std::to_string(c));
      }
    }
  }
}

}  // namespace
}  // namespace veldrix

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace veldrix;
  const std::string bitmap = fuzzedBytes(data, size);
  const BitmapLayout layout = bitmapLayout(bitmap);
  ExpectedImage::Fate fate = layout.fate;
  std::optional<ExpectedImage> expected;
  if (fate == ExpectedImage::Converted && pixelsDecide(layout.bitsPerPixel)) {
    if (int64_t{layout.width} * std::abs(int64_t{layout.height}) > kPixelBudget) return -1;
    expected = expectedImage(bitmap);
    fate = expected->fate;
  }

  MemoryHost host;
  host.addFile(kBitmap, bitmap);
  FileSlots slots(host);
  SkipReason reason = SkipReason::None;
  std::optional<ImageGeometry> geometry;
  try {
    geometry = openBitmap(slots, kSlot, "PIC", &reason);
  } catch (const ProcessExit& exit) {
    reportFinding("the reader ended the program with status " + std::to_string(exit.status) +
                  ":\n" + host.output);
  }
  if (!host.output.empty()) reportFinding("the reader printed " + host.output);
  if (fate == ExpectedImage::Deleted) {
    if (geometry || reason != SkipReason::Empty) reportFinding("an empty file is not skipped");
    if (host.hasFile(kBitmap)) reportFinding("an empty bitmap is left");
    if (host.openHandles() != 0) reportFinding("a handle is left open");
    return 0;
  }
  if (!host.hasFile(kBitmap) || host.fileData(kBitmap) != bitmap) {
    reportFinding("the bitmap changed");
  }
  if (fate == ExpectedImage::Skipped) {
    if (geometry) reportFinding("a bitmap that must be skipped is taken");
    if (!reasonHolds(reason, bitmap, layout)) {
      reportFinding("skipped for a reason that does not hold: " +
                    std::to_string(static_cast<int>(reason)));
    }
    if (host.openHandles() != 0) reportFinding("a handle is left open");
    return 0;
  }
  if (!geometry) {
    reportFinding("a bitmap that converts is skipped, reason " +
                  std::to_string(static_cast<int>(reason)));
  }
  if (reason != SkipReason::None) reportFinding("a reason for a bitmap that is taken");
  if (!slots.isOpen(kSlot) || host.openHandles() != 1) {
    reportFinding("the bitmap is not left open in its slot alone");
  }
  checkGeometry(*geometry, bitmap, layout, expected ? &*expected : nullptr);
  return 0;
}
