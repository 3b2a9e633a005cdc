// A picture with more colours than the target (16 or 256) reduced to the target's number of
// colours with libimagequant: a palette chosen for the picture, then each pixel an index into it.
//
// The picture comes a row at a time (RGB, 8 bits a channel, alpha already laid over black)
// through a function of the caller's, which is asked for the rows in passes: each pass begins at
// the top row and goes down one row at a time, and may end before the bottom row (the library
// looks at the picture several times, so a file can simply be read again from its first row).
// Nothing holds the whole picture: the library keeps its own copy only of a picture of up to
// kWholeIndexPixels pixels, and the indices of such a picture are held until they are all known.
// The index rows go out top row first, one byte an index.
//
// The palette: with a target of 16 every channel of every entry is a multiple of 0x11 (the 16
// levels of the PC-98's analog palette, 4 bits a channel), so that the picture looks the same
// on the machine as on a screen of today; with 256, 8 bits a channel. Entries the library does
// not use are black.
//
// Dithering:
//   Diffusion  the library's error diffusion (Floyd-Steinberg, full strength), in its own
//              measure of colours
//   Ordered    a 4 x 4 Bayer matrix laid over the picture from its top left pixel: to each
//              channel of the pixel in column x, row y is added (2 m - 15) / 32 of the step s,
//              m = kBayer4[y % 4][x % 4] (0 to 15), exactly (in 1/32 of a level) and not cut
//              to 0 to 255; then the nearest entry is taken as below.
//              The step is how far apart the palette's colours typically lie: the lower median,
//              over its entries, of the distance from each to the nearest other colour of the
//              palette, a distance being the largest difference of one channel (orderedStep).
//   None       each pixel the nearest entry
// The nearest entry is the one at the least sum of squared differences of red, green and blue;
// of entries equally near, the lowest index.
//
// The same picture and options give the same palette and indices on every run: the palette is
// libimagequant's, whose Debian build splits some of its sums among OpenMP threads (see
// HACKING.md, "Reducing colours"); the mapping of Ordered and None is integer arithmetic.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>

#include "picture/picture_bytes.h"

namespace veldrix {

enum class Dithering { Diffusion, Ordered, None };

// Fills `rgb` (3 x width bytes, red first) with row `row` of the picture, 0 the top row.
using ReadRgbRow = std::function<void(int row, std::span<unsigned char> rgb)>;
// Takes the indices of row `row` (width bytes), 0 the top row; called once a row, top row first.
using WriteIndexRow = std::function<void(int row, std::span<const unsigned char> indices)>;

// A picture of up to this many pixels is held by the library whole (16 bytes a pixel), and its
// indices (1 byte a pixel) until the last is written; above it, the library reads the rows again
// as it needs them and each index row goes out as soon as it is known.
constexpr int64_t kWholeIndexPixels = int64_t{1} << 22;

constexpr int kBayer4[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};

struct ReducedPalette {
  std::array<Rgb, 256> entries{};  // black past `colours`
  int colours = 0;                 // the entries the library chose: at most the target
};

// Reduces a picture of `width` x `height` pixels to at most `target` colours (2 to 256; 16
// posterizes to 4 bits a channel, every other target keeps 8), writes its index rows and returns
// the palette. A size below 1 or a target outside 2 to 256 throws std::invalid_argument, a
// picture too large for the library (over 2^29 pixels) std::runtime_error. What the caller's
// functions throw passes through once the library has let go of the picture; the library's own
// failure throws std::bad_alloc when it ran out of memory, else std::runtime_error.
ReducedPalette reduceColours(int width, int height, int target, Dithering dithering,
                             const ReadRgbRow& readRow, const WriteIndexRow& writeRow);

// --- The mapping of Ordered and None, on their own (for the tests) ---

// Finds the nearest of a palette's entries to a colour given in 1/32 of a level a channel
// (which may lie outside 0 to 255 x 32).
class NearestEntry {
 public:
  NearestEntry(const Rgb* entries, int count);
  int of(int32_t red32, int32_t green32, int32_t blue32) const;
  int step() const { return step_; }  // orderedStep of the entries

 private:
  struct Entry {
    int32_t red32, green32, blue32;
    int index;
  };
  std::array<Entry, 256> sorted_{};  // by green, then by index
  int count_;
  int step_;
};

// The step of the Bayer offsets for a palette: the lower median, over the entries that have
// another colour in the palette, of the distance to the nearest such, a distance being the largest
// difference of a channel; 0 for a palette of one colour.
int orderedStep(const Rgb* entries, int count);

// The indices of row `row` of `width` pixels (3 bytes each) without dithering (`ordered` false)
// or with the Bayer matrix.
void mapRow(const NearestEntry& nearest, bool ordered, int row, std::span<const unsigned char> rgb,
            std::span<unsigned char> indices);

}  // namespace veldrix
