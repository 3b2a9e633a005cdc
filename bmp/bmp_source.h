// BmpSource: turns an image name into an open, tested 16-colour bitmap, or a silent skip.
//
// The file header (offsets 0-based, little-endian):
//   0   "BM"
//   2   file size field (32-bit signed; only reported)
//   10  pixel-data offset (32-bit)
//   14  info-header size (32-bit), which decides the layout of the rest:
//   12 (OS/2 1.x)  width 18, height 20 (16-bit unsigned), bits per pixel 24; no compression;
//                  palette entries of blue, green, red
//   16 to 64, 108, 124 (Windows and OS/2 2.x)
//                  width 18, height 22 (32-bit signed; a negative height stores the rows top
//                  row first), bits per pixel 28, compression 30, colours used 46; a field that
//                  does not lie wholly within the info header counts as 0; palette entries of
//                  blue, green, red, reserved
//   other sizes    width 18, height 22, bits per pixel 28 as above; the palette at 54 (2 to the
//                  bits per pixel entries of 4 bytes, at most 256) and the rows right after it,
//                  no other field consulted
// For the known sizes the palette starts right after the info header, with as many entries as
// the colours-used field says when that is 1 to 2 to the bits per pixel, else that many (the
// OS/2 1.x header always has that many); the MAG palette is its first 16 entries at most, the
// others black. The rows start at the pixel-data offset when that lies at or past the end of
// the palette and before the end of the file, else right after the palette.
// Rows: 1, 2, 4 or 8 bits a pixel, the leftmost pixel in the highest bits of a byte, each row
// padded to a multiple of 4 bytes, bottom row first unless top-down; or RLE8 (compression 1,
// 8 bits a pixel) or RLE4 (compression 2, 4 bits a pixel), bottom row first. Bytes past the end
// of the file read as 0.
// Accepted: at least 54 bytes, whatever the layout; "BM"; 1, 2, 4 or 8 bits per pixel,
// uncompressed, or RLE8 or RLE4 as above; a width of 1 to 32760; a height of 1 to 32767 either
// way up, an RLE bitmap bottom row first only; in 8 bits a pixel every pixel below 16 (the bytes
// that pad a row, and runs past a row's end, are no pixels). A missing or empty bitmap file is
// left absent.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "fileslots/file_slots.h"

namespace veldrix {

// An accepted bitmap as the passes take it: the picture's size and palette, and where and how
// its rows are stored (which slot, from which position, how many bits a pixel, compressed or
// not). The decoded rows of an RLE bitmap are described by a geometry of their own
// (decodeRleRows).
struct ImageGeometry {
  int16_t width = 0;   // the bitmap's own, 1 to 32760; the rows are coded padded (coded_rows.h)
  int16_t height = 0;  // always positive once accepted; see topDown
  int16_t colourCount = 16;                      // of the MAG file: 16 or 256
  std::array<unsigned char, 4 * 256> palette{};  // blue, green, red, reserved (0 for 3-byte
                                                 // entries); entries the file lacks are 0
  int32_t dataPosition = 119;                    // 1-based position of the first stored pixel byte
  int16_t unitsPerRow = 0;                       // the coded row's bytes / 2
  int16_t flagBytesPerRow = 0;                   // the units / 2
  int32_t fileSizeField = 0;
  bool topDown = false;  // the rows are stored top row first
  int16_t bitsPerPixel = 4;
  int32_t compression = 0;  // 0, or 1 (RLE8) or 2 (RLE4)
  int32_t fileLength = 0;   // of the bitmap, as the probe found it
  int rowSlot = 0;  // where the rows are read: the bitmap's slot, or that of its decoded rows
};

// Why a bitmap is skipped (the program says nothing; the web page tells), or None.
enum class SkipReason {
  None,
  Empty,       // no bytes, or no file
  Short,       // fewer than 54 bytes
  NotBitmap,   // does not begin with "BM"
  Colours,     // not 1, 2, 4 or 8 bits per pixel, or 8 bits with a pixel past the 16th colour
  Compressed,  // a compression that is not read (RLE8 of 8 bits and RLE4 of 4 bits bottom-up are)
  Width,       // not 1 to 32760
  Height,      // 0, or beyond 32767 either way
};

// The name of the bitmap of the image `imageName`: the image name and ".BMP".
Bytes bitmapFileName(const Bytes& imageName);

// Probes, opens and tests the bitmap of `imageName` (bitmapFileName) in `bitmapSlot`. Accepted:
// the bitmap stays open there, and the geometry's rowSlot is that slot. Skipped (nullopt):
// nothing is open and nothing was printed; `reason`, when given, says why.
std::optional<ImageGeometry> openBitmap(FileSlots& slots, int bitmapSlot, const Bytes& imageName,
                                        SkipReason* reason = nullptr);

// The 1-based file position of row y (1 = top row).
int32_t rowPosition(const ImageGeometry& geometry, int16_t y);

}  // namespace veldrix
