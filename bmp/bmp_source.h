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
// True colour: 16, 24 or 32 bits a pixel, uncompressed or in bit fields, either way up, read as
// picture/true_colour_rows.h says. With a Windows or OS/2 2.x header, the masks that follow a
// 40-byte info header come before the palette, which has as many entries as the colours-used
// field says (up to 256, none when it is 0) and is not used; the rows start at the pixel-data
// offset as above, else right after that palette. With any other header size the rows start at
// 54, the form is the plain one of its bits a pixel.
// Accepted: at least 54 bytes, whatever the layout; "BM"; 1, 2, 4 or 8 bits per pixel,
// uncompressed, or RLE8 or RLE4 as above, or a true-colour form; a width of 1 to 32760; a height
// of 1 to 32767 either way up, an RLE bitmap bottom row first only. A picture of more colours
// than the target's number (16 or 256) in use (picture/colour_gathering.h; the bytes that pad a
// row, and runs past a row's end, are no pixels) is reduced to that many (geometry.reduced) with
// the dithering asked for, unless it has more than kMostReducedPixels pixels (skipped for its
// colours). A palette bitmap whose pixels are all below the target keeps
// its palette's first entries and its rows as stored; any other accepted picture gets the
// palette of the colours it uses and its rows are decoded or mapped as the first pass reads them
// (row_source.h), or decoded into a work file when reduced (decoded_rows.h). A missing or empty
// bitmap file is left absent.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "fileslots/file_slots.h"
#include "picture/colour_gathering.h"
#include "picture/colour_reduction.h"
#include "picture/true_colour_rows.h"

namespace veldrix {

enum class PixelForm {
  BitmapIndices,     // a bitmap's palette indices, stored or RLE
  BitmapTrueColour,  // a bitmap's 16, 24 or 32-bit pixels
  PngIndices,        // a PNG palette image
  PngTrueColour,     // any other PNG image, as RGB
};

// An accepted bitmap as the passes take it: the picture's size and palette, and where and how
// its rows are stored (which slot, from which position, how many bits a pixel, compressed or
// not). The decoded rows of a reduced picture are described by a geometry of their own
// (decodeRows).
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
  // What the stored rows hold: palette indices (a bitmap's rows, or a PNG image's indices), or
  // true colour (a bitmap's 16, 24 or 32-bit pixels, or a PNG image's RGB), and where from.
  PixelForm form = PixelForm::BitmapIndices;
  // The indices take newIndex: the palette is the picture's entries in use (colour_gathering.h).
  bool remapped = false;
  std::array<uint8_t, 256> newIndex{};
  TrueColourForm trueColour;  // of a true-colour bitmap
  int gatheredColours = 0;    // of a true-colour picture: the palette's first entries, in order
  // A picture of more colours than the target: its rows are reduced to the target's colours
  // (picture/colour_reduction.h) as they are decoded, and the palette is the reduction's. Until
  // then a palette picture's palette holds all of its own entries (up to 256), the rest black.
  bool reduced = false;
  Dithering dithering = Dithering::Diffusion;
  int32_t pictureColours = 0;  // of a reduced picture: the colours it uses
};

// Why a bitmap is skipped (the program says nothing; the web page tells), or None.
enum class SkipReason {
  None,
  Empty,       // no bytes, or no file
  Short,       // fewer than 54 bytes
  NotBitmap,   // does not begin with "BM"
  Colours,     // not 1, 2, 4, 8, 16, 24 or 32 bits per pixel, or more colours than the target in
               // a picture too large to reduce (kMostReducedPixels)
  Compressed,  // a compression that is not read (RLE8 of 8 bits and RLE4 of 4 bits bottom-up are;
               // in 16 and 32 bits bit fields too), or bit fields that are not read
  Width,       // not 1 to 32760
  Height,      // 0, or beyond 32767 either way
  NotPng,      // a PNG image's file does not begin with the PNG signature
  Damaged,     // a PNG image whose chunks or data are damaged, or that ends before its last row
  TooLarge,    // an interlaced PNG image larger than the memory it may take
};

// The name of the bitmap of the image `imageName`: the image name and ".BMP".
Bytes bitmapFileName(const Bytes& imageName);

// Probes, opens and tests the bitmap of `imageName` (bitmapFileName) in `bitmapSlot`, for a MAG
// file of `colourTarget` colours (16 or 256), a picture of more colours reduced with `dithering`.
// Accepted: the bitmap stays open there, and the
// geometry's rowSlot is that slot. Skipped (nullopt): nothing is open and nothing was printed;
// `reason`, when given, says why (Empty: the file was missing or empty, and is left absent).
std::optional<ImageGeometry> openBitmap(FileSlots& slots, int bitmapSlot, const Bytes& imageName,
                                        SkipReason* reason = nullptr, int colourTarget = 16,
                                        Dithering dithering = Dithering::Diffusion);

// The most pixels of a picture that is reduced (the reduction's library takes no more); a larger
// picture of more colours than the target is skipped.
constexpr int64_t kMostReducedPixels = int64_t{1} << 29;

// The one place where the colours a picture uses decide its fate: whether a picture is reduced
// to the target's colours (it uses more), else converted with the colours it has.
bool reducedForColours(Gathering gathering);

// Marks the geometry reduced with `dithering` for a picture of `colours` colours; false (and
// nothing marked) when the picture is too large to reduce.
bool markReduced(ImageGeometry& geometry, Dithering dithering, int32_t colours);

// The distinct colours of the palette entries that `used` marks (black past the `entries` of
// `palette`).
int32_t coloursOfEntries(const std::bitset<256>& used, const std::array<Rgb, 256>& palette,
                         int entries);

// A count of the colours of a picture that has more than the target, beginning with those
// gathered (fails with out of memory when its bits cannot be had).
std::unique_ptr<ColourCount> newColourCount(FileSlots& slots, const ColourGathering& gathered);

// Sets palette entry i (blue, green, red, reserved 0) when the MAG palette holds it.
void setPaletteEntry(ImageGeometry& geometry, int i, Rgb colour);

// The 1-based file position of row y (1 = top row).
int32_t rowPosition(const ImageGeometry& geometry, int16_t y);

}  // namespace veldrix
