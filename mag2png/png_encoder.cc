/*
 * Feeds a palette picture to libpng a row at a time and passes the bytes libpng makes to a
 * caller's sink. A PngWriter goes through begin, then row for each line of the picture, then end.
 * Output runs from libpng through writeBytes and take to the sink; a false from the sink becomes a
 * libpng error, which onError records in the writer before jumping back to the setjmp of the
 * helper that made the call. From then on failed_ makes row and end return false at once.
 * encodePng runs the whole sequence into a string.
 */
#include "mag2png/png_encoder.h"

#include <png.h>

#include "mag/mag_format.h"

namespace veldrix {

namespace {

void writeBytes(png_structp png, png_bytep data, size_t length) {
  static_cast<PngWriter*>(png_get_io_ptr(png))->take(reinterpret_cast<char*>(data), length);
}

// Bytes reach the sink as soon as take gets them, so there is nothing to flush; a null pointer
// here would select libpng's default, which expects a FILE.
void flushNothing(png_structp) {}

// The message is copied before the jump, since nothing after it runs here; libpng requires that an
// error handler does not return.
void onError(png_structp png, png_const_charp message) {
  static_cast<PngWriter*>(png_get_error_ptr(png))->libpngFailed(message);
  png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp) {}

// Each libpng call that may fail is made in a function that holds nothing to destroy: a libpng
// error comes back to the setjmp there.
bool writeHeader(png_structp png, png_infop info, int width, int height, int colours,
                 const png_color* palette, bool twoHundredLines) {
  if (setjmp(png_jmpbuf(png))) return false;
  // 16 colours need 4 bits: a row 641 pixels wide packs into 321 bytes, the last half byte unused.
  const int bitDepth = colours == 256 ? 8 : 4;
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height),
               bitDepth, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_set_PLTE(png, info, palette, colours);
  // A 200-line picture was shown on a 400-line screen: each pixel twice as tall as wide.
  if (twoHundredLines) png_set_pHYs(png, info, 2, 1, PNG_RESOLUTION_UNKNOWN);
  png_write_info(png, info);
  png_set_packing(png);  // the rows hold one colour index a byte
  return true;
}

bool writeRow(png_structp png, const uint8_t* indices) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_write_row(png, indices);
  return true;
}

bool writeEnd(png_structp png, png_infop info) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_write_end(png, info);
  return true;
}

}  // namespace

PngWriter::~PngWriter() {
  auto png = static_cast<png_structp>(png_);
  auto info = static_cast<png_infop>(info_);
  if (png) png_destroy_write_struct(&png, info ? &info : nullptr);
}

void PngWriter::take(const char* bytes, size_t size) {
  if (!sink_(bytes, size)) {
    // Set before png_error, which does not return.
    sinkFailed_ = true;
    png_error(static_cast<png_structp>(png_), "the PNG file cannot be written");
  }
}

void PngWriter::libpngFailed(const char* message) {
  failed_ = true;
  error_ = message;
}

bool PngWriter::begin(int width, int height, int colours, const std::vector<uint8_t>& palette,
                      bool twoHundredLines) {
  std::vector<png_color> entries(static_cast<size_t>(colours));
  for (size_t i = 0; i < entries.size(); ++i) {
    const mag::Rgb colour = mag::paletteColour(palette.data(), static_cast<int>(i));
    entries[i].red = colour.red;
    entries[i].green = colour.green;
    entries[i].blue = colour.blue;
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, this, onError, onWarning);
  png_ = png;
  info_ = png ? png_create_info_struct(png) : nullptr;
  // info_ is null when either struct could not be made, so one test covers both.
  if (!info_) {
    failed_ = true;
    error_ = "libpng could not be set up";
    return false;
  }
  png_set_write_fn(png, this, writeBytes, flushNothing);
  if (!writeHeader(png, static_cast<png_infop>(info_), width, height, colours, entries.data(),
                   twoHundredLines)) {
    failed_ = true;
  }
  return !failed_;
}

bool PngWriter::row(const uint8_t* indices) {
  if (failed_) return false;
  if (!writeRow(static_cast<png_structp>(png_), indices)) failed_ = true;
  return !failed_;
}

bool PngWriter::end() {
  if (failed_) return false;
  if (!writeEnd(static_cast<png_structp>(png_), static_cast<png_infop>(info_))) failed_ = true;
  return !failed_;
}

bool encodePng(const DecodedMag& image, std::string& png, std::string& error) {
  png.clear();
  PngWriter writer([&](const char* bytes, size_t size) {
    png.append(bytes, size);
    return true;
  });
  bool written = writer.begin(image.width, image.height, image.colours, image.fullPalette,
                              image.twoHundredLines);
  for (int y = 0; written && y < image.height; ++y) {
    // The cast makes the product a size_t: at width 640, row 2 starts at index 1280.
    written = writer.row(&image.pixels[static_cast<size_t>(y) * image.width]);
  }
  written = written && writer.end();
  if (!written) {
    error = writer.error();
    png.clear();
  }
  return written;
}

}  // namespace veldrix
