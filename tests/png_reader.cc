/*
 * Checks the signature, then has libpng pull the file from memory through a callback, filling one
 * result with header, palette and colour indices. A single Source carries both the read position
 * and the way out for error text, so it must outlive the libpng calls. A libpng error stores its
 * message there and jumps back to the setjmp, which makes the read return false.
 */
#include "tests/png_reader.h"

#include <png.h>

#include <cstring>

namespace veldrix {

namespace {

struct Source {
  const std::string* bytes;
  size_t at;
  std::string* error;
};

void readBytes(png_structp png, png_bytep data, size_t length) {
  Source* s = static_cast<Source*>(png_get_io_ptr(png));
  // `at` never passes the size, so this subtraction cannot wrap, as `at + length` could.
  if (length > s->bytes->size() - s->at) png_error(png, "the PNG file ends early");
  std::memcpy(data, s->bytes->data() + s->at, length);
  s->at += length;
}

void onError(png_structp png, png_const_charp message) {
  *static_cast<Source*>(png_get_error_ptr(png))->error = message;
  png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp) {}

// The libpng calls, in a function with nothing to destroy (a libpng error longjmps here).
bool readImage(png_structp png, png_infop info, ReadPng* out) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_info(png, info);
  out->width = static_cast<int>(png_get_image_width(png, info));
  out->height = static_cast<int>(png_get_image_height(png, info));
  out->bitDepth = png_get_bit_depth(png, info);
  out->colourType = png_get_color_type(png, info);
  // Such an image still counts as ok, with pixels and palette left empty.
  if (out->colourType != PNG_COLOR_TYPE_PALETTE) return true;  // the caller sees the type
  png_colorp entries = nullptr;
  int count = 0;
  png_get_PLTE(png, info, &entries, &count);
  out->palette.resize(3 * static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    out->palette[3 * i] = entries[i].red;
    out->palette[3 * i + 1] = entries[i].green;
    out->palette[3 * i + 2] = entries[i].blue;
  }
  // At 4 bits the byte 0x1F becomes the indices 1 and 15. Set before the update, so that a row
  // takes width bytes.
  png_set_packing(png);  // one index a byte
  png_read_update_info(png, info);
  out->pixels.resize(static_cast<size_t>(out->width) * out->height);
  for (int y = 0; y < out->height; ++y) {
    png_read_row(png, &out->pixels[static_cast<size_t>(y) * out->width], nullptr);
  }
  png_read_end(png, nullptr);
  return true;
}

}  // namespace

ReadPng readPng(const std::string& bytes) {
  ReadPng out;
  // The size is tested first because the comparison reads eight bytes.
  if (bytes.size() < 8 || png_sig_cmp(reinterpret_cast<png_const_bytep>(bytes.data()), 0, 8)) {
    out.error = "no PNG signature";
    return out;
  }
  // Starts at 0, not 8, since libpng reads the signature again itself.
  Source source{&bytes, 0, &out.error};
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &source, onError, onWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    out.error = "libpng could not be set up";
    return out;
  }
  png_set_read_fn(png, &source, readBytes);
  out.ok = readImage(png, info, &out);
  png_destroy_read_struct(&png, &info, nullptr);
  return out;
}

}  // namespace veldrix
