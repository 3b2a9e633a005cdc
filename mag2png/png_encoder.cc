#include "mag2png/png_encoder.h"

#include <png.h>

#include <vector>

namespace veldrix {

namespace {

struct Sink {
  std::string* bytes;
  std::string* error;
};

void writeBytes(png_structp png, png_bytep data, size_t length) {
  static_cast<Sink*>(png_get_io_ptr(png))->bytes->append(reinterpret_cast<char*>(data), length);
}

void flushNothing(png_structp) {}

void onError(png_structp png, png_const_charp message) {
  *static_cast<Sink*>(png_get_error_ptr(png))->error = message;
  png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp) {}

// Every libpng call that may fail, in a function that holds nothing to destroy: a libpng error
// comes back to the setjmp here.
bool writeImage(png_structp png, png_infop info, const DecodedMag& image,
                const png_color* palette) {
  if (setjmp(png_jmpbuf(png))) return false;
  const int bitDepth = image.colours == 256 ? 8 : 4;
  png_set_IHDR(png, info, static_cast<png_uint_32>(image.width),
               static_cast<png_uint_32>(image.height), bitDepth, PNG_COLOR_TYPE_PALETTE,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_PLTE(png, info, palette, image.colours);
  png_write_info(png, info);
  png_set_packing(png);  // the rows below hold one colour index a byte
  for (int y = 0; y < image.height; ++y) {
    png_write_row(png, &image.pixels[static_cast<size_t>(y) * image.width]);
  }
  png_write_end(png, info);
  return true;
}

}  // namespace

bool encodePng(const DecodedMag& image, std::string& png, std::string& error) {
  std::vector<png_color> palette(static_cast<size_t>(image.colours));
  for (size_t i = 0; i < palette.size(); ++i) {
    // MAG entries are green, red, blue.
    palette[i].red = image.fullPalette[3 * i + 1];
    palette[i].green = image.fullPalette[3 * i];
    palette[i].blue = image.fullPalette[3 * i + 2];
  }
  png.clear();
  Sink sink{&png, &error};
  png_structp writer = png_create_write_struct(PNG_LIBPNG_VER_STRING, &sink, onError, onWarning);
  png_infop info = writer ? png_create_info_struct(writer) : nullptr;
  if (!info) {
    png_destroy_write_struct(&writer, nullptr);
    error = "libpng could not be set up";
    return false;
  }
  png_set_write_fn(writer, &sink, writeBytes, flushNothing);
  bool written = writeImage(writer, info, image, palette.data());
  png_destroy_write_struct(&writer, &info);
  if (!written) png.clear();
  return written;
}

}  // namespace veldrix
