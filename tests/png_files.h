// PNG files made in memory by libpng, for the tests: every colour type and depth, a palette and
// its transparency, a transparent colour, interlacing, a text chunk before the image data.
#pragma once

#include <gtest/gtest.h>
#include <png.h>

#include <csetjmp>
#include <optional>
#include <string>
#include <vector>

#include "picture/picture_bytes.h"

namespace veldrix {

struct PngPicture {
  int width = 1;
  int height = 1;
  int colourType = PNG_COLOR_TYPE_GRAY;
  int bitDepth = 8;
  bool interlaced = false;
  std::vector<Rgb> palette;           // PLTE
  std::vector<uint8_t> paletteAlpha;  // tRNS of a palette image
  std::optional<png_color_16> clear;  // tRNS of any other: the colour that is transparent
  std::vector<uint16_t> samples;      // channels a pixel, top row first
  size_t textBytes = 0;               // a text chunk of so many bytes before the image data
};

inline int channelsOf(int colourType) {
  switch (colourType) {
    case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
    case PNG_COLOR_TYPE_RGB: return 3;
    case PNG_COLOR_TYPE_RGB_ALPHA: return 4;
    default: return 1;
  }
}

inline void appendBytes(png_structp png, png_bytep data, size_t length) {
  static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<char*>(data), length);
}

inline void flushNothing(png_structp) {}

struct WriteCall {
  const PngPicture* picture;
  png_bytepp rows;
  const png_color* palette;
  png_text* text;
};

inline bool writeAll(png_structp png, png_infop info, const WriteCall* call) {
  if (setjmp(png_jmpbuf(png))) return false;
  const PngPicture& p = *call->picture;
  png_set_IHDR(png, info, static_cast<png_uint_32>(p.width), static_cast<png_uint_32>(p.height),
               p.bitDepth, p.colourType, p.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (!p.palette.empty())
    png_set_PLTE(png, info, call->palette, static_cast<int>(p.palette.size()));
  if (!p.paletteAlpha.empty()) {
    png_set_tRNS(png, info, p.paletteAlpha.data(), static_cast<int>(p.paletteAlpha.size()),
                 nullptr);
  }
  if (p.clear) png_set_tRNS(png, info, nullptr, 0, &*p.clear);
  if (call->text) png_set_text(png, info, call->text, 1);
  png_set_check_for_invalid_index(png, 0);  // pixels may name entries past PLTE
  png_write_info(png, info);
  png_write_image(png, call->rows);
  png_write_end(png, nullptr);
  return true;
}

// The PNG file of `p`, samples packed into rows as the format stores them.
inline std::string pngFile(const PngPicture& p) {
  const int channels = channelsOf(p.colourType);
  const size_t rowBytes = (static_cast<size_t>(p.width) * channels * p.bitDepth + 7) / 8;
  std::vector<unsigned char> image(rowBytes * p.height, 0);
  std::vector<png_bytep> rows;
  for (int y = 0; y < p.height; ++y) {
    unsigned char* row = image.data() + rowBytes * y;
    rows.push_back(row);
    for (int i = 0; i < p.width * channels; ++i) {
      const uint16_t v = p.samples[static_cast<size_t>(y) * p.width * channels + i];
      if (p.bitDepth == 16) {
        row[2 * i] = static_cast<unsigned char>(v >> 8);
        row[2 * i + 1] = static_cast<unsigned char>(v);
      } else {
        const int bit = i * p.bitDepth;
        row[bit / 8] = static_cast<unsigned char>(row[bit / 8] | v << (8 - p.bitDepth - bit % 8));
      }
    }
  }
  std::vector<png_color> palette;
  for (const Rgb& c : p.palette) palette.push_back(png_color{c.red, c.green, c.blue});
  std::string text(p.textBytes, 't');
  png_text chunk{};
  chunk.compression = PNG_TEXT_COMPRESSION_NONE;
  chunk.key = const_cast<char*>("Comment");
  chunk.text = text.data();
  chunk.text_length = text.size();

  std::string file;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(png, &file, appendBytes, flushNothing);
  WriteCall call{&p, rows.data(), palette.data(), p.textBytes ? &chunk : nullptr};
  const bool written = writeAll(png, info, &call);
  png_destroy_write_struct(&png, &info);
  EXPECT_TRUE(written);
  return file;
}

}  // namespace veldrix
