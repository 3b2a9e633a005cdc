// PngReader: a PNG image read with libpng, a row at a time, top row first, in one of two forms
// whatever the file stores:
//   palette images (colour type 3, 1 to 8 bits)   the palette indices, one a byte; the palette
//                                                 and each entry's alpha (tRNS) in the header
//   every other type (grey 1 to 16 bits, grey     RGB, 3 bytes a pixel, red first
//   with alpha, RGB, RGBA, 8 and 16 bits)
// Grey becomes red, green and blue alike, a grey of fewer than 8 bits scaled to 8 by repeating
// its bits. 16-bit samples, alpha included, become 8 bits by rounding (v x 255 / 65535 to the
// nearest, which keeps every 8-bit value written as 16 bits, v x 257, as it was). Then a pixel
// with alpha, or whose colour the tRNS chunk names transparent, is laid over black
// (picture_bytes.h). No gamma or colour profile is applied: the samples are taken as they are.
// A palette index past the entries of PLTE names a black, opaque entry.
//
// An interlaced image is read whole into memory (libpng's png_read_image) at the first row and
// handed over from there; any other is read as it is handed over, in memory of a few rows.
// Only the chunks IHDR, PLTE, tRNS and IDAT are taken; every other is passed over (its bytes
// read through, none kept), and nothing after the last row is read at all.
//
// Accepted: the PNG signature; a width of 1 to 32760 and a height of 1 to 32767 (the bitmap
// reader's limits); an IHDR that libpng accepts; the data of every row there, whole, with
// correct check sums. Reading the file again through a new reader (for a second pass) gives the
// same rows.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "picture/picture_bytes.h"

namespace veldrix {

// Why a PNG image is not read, or None.
enum class PngProblem {
  None,
  Empty,     // no bytes
  NotPng,    // does not begin with the PNG signature
  Width,     // not 1 to 32760
  Height,    // not 1 to 32767
  Damaged,   // an IHDR that is not one, a chunk that is not whole or whose check sum is wrong, data
             // that does not decompress, or a file that ends before the last row
  TooLarge,  // an interlaced image larger than the memory it may take, or memory that ran out
};

struct PngHeader {
  int width = 0;
  int height = 0;
  int colourType = 0;  // 0 grey, 2 RGB, 3 palette, 4 grey and alpha, 6 RGBA
  int bitDepth = 0;    // as stored: 1, 2, 4, 8 or 16
  bool interlaced = false;
  bool indexed = false;  // the rows are palette indices (colour type 3), else RGB
  // Of a palette image: the PLTE entries (black past them) and their alpha (255 past the tRNS
  // entries and past PLTE).
  int paletteEntries = 0;
  std::array<Rgb, 256> palette{};
  std::array<uint8_t, 256> alpha{};
};

// The palette of an indexed image with each entry laid over black.
std::array<Rgb, 256> paletteOverBlack(const PngHeader& header);

// The memory an interlaced image may take by default: its rows as libpng hands them over.
constexpr size_t kMostHeldPngBytes = size_t{256} << 20;

class PngReader {
 public:
  explicit PngReader(ReadBytes read, size_t mostHeldBytes = kMostHeldPngBytes);
  ~PngReader();
  PngReader(const PngReader&) = delete;
  PngReader& operator=(const PngReader&) = delete;

  // Reads the signature and the chunks before the image data; None when the rows can be read.
  // What the byte function throws passes through (here and in readRow).
  PngProblem open();
  const PngHeader& header() const;

  // The next row into `out`: width bytes of indices, or 3 x width bytes of RGB. After a problem
  // (which open's and readRow's results say), it reads nothing more and says the same.
  PngProblem readRow(unsigned char* out);

  struct State;  // libpng's structures and the reading state, for its callbacks

 private:
  std::unique_ptr<State> state_;
};

}  // namespace veldrix
