/*
 * Turns a picture of colour indices into the bytes of a BMP file, and makes the pictures to feed
 * it. bmpBytes first works out every size, takes the rows from the given bytes or from one of
 * three row writers, fills the header in place, then appends masks, palette, gap and rows in file
 * order. Palette and true-colour rows both take their colours from entryColour, so an index means
 * the same colour in either form. The picture makers start from a zeroed image with the test
 * palette and depend on nothing but their arguments, so equal arguments give equal files.
 */
#include "tools/bitmap_builder.h"

#include <algorithm>

namespace veldrix {

namespace {

// Overwrites bytes that must already exist, low byte first: the string has to reach at + 2 before
// the call.
void put16(std::string& out, size_t at, uint16_t v) {
  out[at] = static_cast<char>(v & 0xFF);
  out[at + 1] = static_cast<char>(v >> 8);
}

void put32(std::string& out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// A small deterministic generator, the same on every machine.
struct Random {
  // Must not be 0: shifts and xors of 0 give 0 again for ever. The makers add an odd constant, so
  // that seed 0 starts from 1 or 7.
  uint32_t state;
  uint32_t next() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
  }
};

TestImage blank(int width, int height) {
  TestImage image;
  image.width = width;
  image.height = height;
  image.pixels.assign(static_cast<size_t>(width) * height, 0);
  image.palette = testPalette();
  return image;
}

}  // namespace

std::array<uint8_t, 64> testPalette() {
  std::array<uint8_t, 64> p{};
  for (int i = 0; i < 16; ++i) {
    p[4 * i] = static_cast<uint8_t>(i * 16 + 1);        // blue
    p[4 * i + 1] = static_cast<uint8_t>(255 - i * 15);  // green
    p[4 * i + 2] = static_cast<uint8_t>(i * 7 + 3);     // red
    p[4 * i + 3] = static_cast<uint8_t>(0xA0 + i);      // reserved
  }
  return p;
}

// Walks each row greedily: a run of 3 or more equal pixels becomes an encoded run, the pixels
// before the next such run an absolute one. Runs never cross a row.
std::string rleRows(const TestImage& image, int bits) {
  std::string out;
  auto pair = [&](int a, int b) {
    out += static_cast<char>(a);
    out += static_cast<char>(b);
  };
  for (int y = image.height - 1; y >= 0; --y) {
    const uint8_t* p = &image.pixels[static_cast<size_t>(y) * image.width];
    const int w = image.width;
    // The length of the run of equal pixels at i, from 1 to 255, since the count has to fit one
    // byte.
    auto runAt = [&](int i) {
      int n = 1;
      while (i + n < w && n < 255 && p[i + n] == p[i]) ++n;
      return n;
    };
    for (int i = 0; i < w;) {
      int run = runAt(i);
      // The last one or two pixels of a row also go here, as they are too few for an absolute run.
      if (run >= 3 || w - i < 3) {
        // In RLE4 the byte holds two pixels, so the index is put in both halves: 5 * 17 = 0x55.
        pair(run, bits == 8 ? p[i] : (p[i] & 15) * 17);
        i += run;
        continue;
      }
      // Pixels up to the next run of 3 go into one absolute run.
      int n = 0;
      while (i + n < w && n < 255 && (n == 0 || runAt(i + n) < 3)) ++n;
      // After a zero byte the counts 0, 1 and 2 are escapes (end of row, end of bitmap, move), so
      // one or two pixels are written as encoded runs of length 1. In the row 1 2 2 2 the first
      // pixel takes this way.
      if (n < 3) {
        for (int k = 0; k < n; ++k) pair(1, bits == 8 ? p[i + k] : (p[i + k] & 15) * 17);
      } else {
        // In RLE4 the pixels 1 2 3 4 5 give 00 05, then 12 34 50, then a zero byte to make the
        // three data bytes even.
        pair(0, n);
        size_t start = out.size();
        for (int k = 0; k < n; ++k) {
          if (bits == 8) {
            out += static_cast<char>(p[i + k]);
          } else if (k % 2 == 0) {
            out += static_cast<char>((p[i + k] & 15) << 4);
          } else {
            out.back() = static_cast<char>(out.back() | (p[i + k] & 15));
          }
        }
        if ((out.size() - start) % 2 != 0) out += '\0';  // whole 16-bit words
      }
      i += n;
    }
    pair(0, 0);  // end of the row
  }
  pair(0, 1);  // end of the bitmap
  return out;
}

namespace {

bool isPaletteDepth(int bits) {
  return bits == 1 || bits == 2 || bits == 4 || bits == 8;
}

// The stored rows: the low bits of each index, the leftmost pixel in the highest bits, each row
// padded with zero bits to a multiple of 4 bytes.
std::string storedRows(const TestImage& image, int bits, bool topDown) {
  // Rounds the bits up to whole 32-bit words: 9 pixels of 4 bits are 36 bits, (36 + 31) / 32 = 2
  // words, 8 bytes.
  const size_t rowBytes = (static_cast<size_t>(image.width) * bits + 31) / 32 * 4;
  std::string out;
  for (int r = 0; r < image.height; ++r) {
    int y = topDown ? r : image.height - 1 - r;  // bottom row first unless top-down
    std::string row(rowBytes, '\0');
    for (int x = 0; x < image.width; ++x) {
      const size_t bit = static_cast<size_t>(x) * bits;
      const int index = image.at(x, y) & ((1 << bits) - 1);
      // The depths 1, 2, 4 and 8 divide 8, so no pixel crosses a byte. At 4 bits, pixel 0 is
      // shifted by 4 and pixel 1 by 0; the or is enough because the row starts as zeros.
      row[bit / 8] = static_cast<char>(row[bit / 8] | index << (8 - bits - bit % 8));
    }
    out += row;
  }
  return out;
}

std::array<uint32_t, 4> defaultMasks(int bits) {
  if (bits == 16) return {0x7C00, 0x03E0, 0x001F, 0};
  return {0xFF0000, 0xFF00, 0xFF, 0};
}

// The value of the 8-bit channel c in `mask`: its top bits, or all of it and zero bits below.
uint32_t inMask(uint32_t c, uint32_t mask) {
  // Without this the search for the lowest set bit would find none and not stop.
  if (mask == 0) return 0;
  int low = 0, bits = 0;
  while (!(mask >> low & 1)) ++low;
  while (low + bits < 32 && (mask >> (low + bits) & 1)) ++bits;
  // For c = 200 and the mask 0x03E0, low is 5 and bits is 5: 200 >> 3 = 25, and 25 << 5 = 0x0320.
  const uint32_t value = bits >= 8 ? c << (bits - 8) : c >> (8 - bits);
  return value << low & mask;
}

// True-colour rows: each pixel's palette colour, bottom row first unless top-down.
std::string trueColourRows(const TestImage& image, const BmpOptions& options) {
  const int bits = options.bitsPerPixel;
  const std::array<uint32_t, 4> masks = options.masks.value_or(defaultMasks(bits));
  const size_t rowBytes = (static_cast<size_t>(image.width) * bits + 31) / 32 * 4;
  std::string out;
  for (int r = 0; r < image.height; ++r) {
    int y = options.topDown ? r : image.height - 1 - r;
    std::string row(rowBytes, '\0');
    for (int x = 0; x < image.width; ++x) {
      const std::array<uint8_t, 4> colour = entryColour(image, image.at(x, y));
      const uint8_t* entry = colour.data();
      const size_t at = static_cast<size_t>(x) * bits / 8;
      if (bits == 24) {
        for (int c = 0; c < 3; ++c) row[at + c] = static_cast<char>(entry[c]);
        continue;
      }
      // The entry runs blue, green, red while the masks run red, green, blue, hence the crossed
      // subscripts.
      const uint32_t value = inMask(entry[2], masks[0]) | inMask(entry[1], masks[1]) |
                             inMask(entry[0], masks[2]) | inMask(options.alpha, masks[3]);
      for (int b = 0; b < bits / 8; ++b) row[at + b] = static_cast<char>(value >> (8 * b));
    }
    out += row;
  }
  return out;
}

}  // namespace

std::string bmpBytes(const TestImage& image, const BmpOptions& options) {
  const bool os2 = options.infoHeaderSize == 12;
  // The depth the rows are packed in; the header still gets options.bitsPerPixel as given.
  const int bits = isPaletteDepth(options.bitsPerPixel) ? options.bitsPerPixel : 4;
  const int32_t height = options.topDown ? -image.height : image.height;
  const int most = isPaletteDepth(options.bitsPerPixel) ? 1 << options.bitsPerPixel : 16;
  const int entries = std::clamp(
      options.paletteEntries.value_or(options.trueColourRows ? 0 : std::min(most, 16)), 0, 256);
  const size_t entryBytes = os2 ? 3 : 4;
  const bool bitFields = options.compression == 3 || options.compression == 6;
  const size_t maskBytes =
      options.infoHeaderSize == 40 && bitFields ? (options.compression == 3 ? 12 : 16) : 0;
  // At least 4 bytes of info header, because its size field at offset 14 is written without a
  // bounds check.
  const size_t headerEnd = 14 + static_cast<size_t>(std::max(options.infoHeaderSize, 4));
  const size_t gap = static_cast<size_t>(std::max(options.gapBeforePixels, 0));
  // With the defaults: 14 + 40 + 0 + 16 * 4 + 0 = 118.
  const size_t pixelOffset = headerEnd + maskBytes + entries * entryBytes + gap;
  std::string rows;
  if (options.pixelData) {
    rows = *options.pixelData;
  } else if (options.trueColourRows) {
    rows = trueColourRows(image, options);
  } else if ((options.compression == 1 && bits == 8) || (options.compression == 2 && bits == 4)) {
    rows = rleRows(image, bits);
  } else {
    rows = storedRows(image, bits, options.topDown);
  }

  std::string out(headerEnd, '\0');
  // Fields past the end of a short info header are left out.
  auto field16 = [&](size_t at, uint32_t v) {
    // With a 16-byte info header the header ends at 30: the depth at 28 still fits, the
    // compression at 30 is dropped.
    if (at + 2 <= headerEnd) put16(out, at, static_cast<uint16_t>(v));
  };
  auto field32 = [&](size_t at, uint32_t v) {
    if (at + 4 <= headerEnd) put32(out, at, v);
  };
  out[0] = options.signature.size() > 0 ? options.signature[0] : '\0';
  out[1] = options.signature.size() > 1 ? options.signature[1] : '\0';
  put32(
      out, 10,
      static_cast<uint32_t>(options.pixelOffsetField.value_or(static_cast<int32_t>(pixelOffset))));
  put32(out, 14, static_cast<uint32_t>(options.infoHeaderSize));
  uint32_t width = static_cast<uint32_t>(options.widthField.value_or(image.width));
  uint32_t heightField = static_cast<uint32_t>(options.heightField.value_or(height));
  if (os2) {
    field16(18, width);
    field16(20, heightField);
    field16(22, 1);
    field16(24, static_cast<uint16_t>(options.bitsPerPixel));
  } else {
    field32(18, width);
    field32(22, heightField);
    field16(26, 1);
    field16(28, static_cast<uint16_t>(options.bitsPerPixel));
    field32(30, options.compression);
    field32(34, static_cast<uint32_t>(rows.size()));
    // 0 stands for a full palette: 16 entries are written as 0 at 4 bits, but as 16 at 8 bits,
    // where 256 would be possible.
    field32(46,
            static_cast<uint32_t>(options.coloursUsedField.value_or(entries < most ? entries : 0)));
    if (options.infoHeaderSize >= 108) {
      field32(70, 0x73524742);  // the colour space of the 108- and 124-byte headers: sRGB
      // A 108-byte header ends at 122, so field32 drops this one there.
      field32(122, 4);          // the 124-byte header's rendering intent: pictures
    }
  }

  // The masks start at offset 54 either way: appended after a 40-byte header, or inside a longer
  // one. A 52-byte header ends at 66, which holds red, green and blue; alpha needs 70.
  if (bitFields) {
    const std::array<uint32_t, 4> masks =
        options.masks.value_or(defaultMasks(options.bitsPerPixel));
    if (maskBytes > 0) {
      out.append(maskBytes, '\0');
      for (size_t i = 0; i < maskBytes / 4; ++i) put32(out, 54 + 4 * i, masks[i]);
    } else {
      for (size_t i = 0; i < 4; ++i) field32(54 + 4 * i, masks[i]);
    }
  }
  for (int i = 0; i < entries; ++i) {
    const std::array<uint8_t, 4> entry = entryColour(image, i);
    for (size_t c = 0; c < entryBytes; ++c) out += static_cast<char>(entry[c]);
  }
  out.append(gap, '\xC3');
  out += rows;
  // Comes last, because the real length is known once the rows are in.
  put32(out, 2,
        static_cast<uint32_t>(options.fileSizeField.value_or(static_cast<int32_t>(out.size()))));
  return out;
}

// Index 20 gives blue 20, green 235 and red 20 ^ 0x5A = 78. Blue equals the index, so the made-up
// entries differ from one another.
std::array<uint8_t, 4> entryColour(const TestImage& image, int i) {
  if (i < 16) {
    const uint8_t* own = &image.palette[static_cast<size_t>(4 * i)];
    return {own[0], own[1], own[2], own[3]};
  }
  // Past the image's 16 entries, made-up ones that differ from them.
  return {static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i), static_cast<uint8_t>(i ^ 0x5A),
          0};
}

TestImage cycleImage(int width, int height, int colours) {
  TestImage image = blank(width, height);
  for (size_t k = 0; k < image.pixels.size(); ++k) {
    // k runs on across rows: with 10 pixels a row and 3 colours, the second row starts at 10 % 3 =
    // 1. `colours` must not be 0.
    image.pixels[k] = static_cast<uint8_t>(k % static_cast<size_t>(colours));
  }
  return image;
}

TestImage randomImage(int width, int height, uint32_t seed) {
  TestImage image = blank(width, height);
  Random rng{seed * 2654435761u + 1};
  // The top four bits of each number, 0 to 15.
  for (uint8_t& p : image.pixels) p = static_cast<uint8_t>(rng.next() >> 28);
  return image;
}

TestImage flatImage(int width, int height, uint8_t colour) {
  TestImage image = blank(width, height);
  for (uint8_t& p : image.pixels) p = colour;
  return image;
}

TestImage stripeImage(int width, int height, bool vertical) {
  TestImage image = blank(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Stripes are 3 pixels wide and repeat after 48: pixel 7 gets index 2.
      image.pixels[static_cast<size_t>(y) * width + x] =
          static_cast<uint8_t>(((vertical ? x : y) / 3) % 16);
    }
  }
  return image;
}

TestImage blockImage(int width, int height) {
  TestImage image = blank(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // One block right adds 5, one block down adds 3: pixel (16, 8) gets 2 * 5 + 3 = 13. As 5 and
      // 16 share no factor, a row of blocks goes through all 16 indices before repeating.
      image.pixels[static_cast<size_t>(y) * width + x] =
          static_cast<uint8_t>((x / 8 * 5 + y / 8 * 3) % 16);
    }
  }
  return image;
}

// Paints in layers, each later test overriding the earlier ones, so the order of the lines decides
// what lies in front.
TestImage pictureImage(int width, int height, uint32_t seed) {
  TestImage image = blank(width, height);
  Random rng{seed * 2246822519u + 7};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Six bands, indices 1 to 6: at height 400 the last row gives 399 * 6 / 400 + 1 = 6.
      int colour = (y * 6 / (height > 0 ? height : 1)) + 1;  // sky bands
      int cx = x - width / 3, cy = y - height / 3, r = (width < height ? width : height) / 5;
      if (cx * cx + cy * cy < r * r) colour = 14;                                     // a sun
      // The edge of the hills steps down by one row every 16 pixels and jumps back after five
      // steps.
      if (y > height * 2 / 3 + ((x / 16) % 5)) colour = 2 + ((x / 32 + y / 32) % 3);  // hills
      if ((x ^ y) % 29 == 0) colour = 15;                                    // dither lines
      // One number is drawn per pixel and a second one on a hit, so changing the scan order or the
      // draws changes all the noise that follows.
      if (rng.next() % 23 == 0) colour = static_cast<int>(rng.next() % 16);  // noise
      image.pixels[static_cast<size_t>(y) * width + x] = static_cast<uint8_t>(colour & 15);
    }
  }
  return image;
}

}  // namespace veldrix
