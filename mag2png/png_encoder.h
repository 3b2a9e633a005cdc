// Writes a MAG picture as a PNG image with a palette, made with libpng: bit depth 4 for
// 16 colours, 8 for 256, and the MAG palette's values as they are (8 bits a channel, unscaled).
// A 200-line picture keeps its stored size, and its pixels' shape is given in a pHYs chunk:
// twice as tall as wide (2 pixels a unit across, 1 down, the unit not stated). Other pictures
// have no pHYs chunk.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "mag/mag_decoder.h"

namespace veldrix {

// Takes the rows one by one and hands the PNG's bytes to `sink` as libpng makes them. After a
// failure (libpng's, or the sink's false) it takes nothing more.
class PngWriter {
 public:
  using Sink = std::function<bool(const char* bytes, size_t size)>;
  explicit PngWriter(Sink sink) : sink_(std::move(sink)) {}
  ~PngWriter();
  PngWriter(const PngWriter&) = delete;
  PngWriter& operator=(const PngWriter&) = delete;

  // The picture's size and its palette (3 x colours bytes: green, red, blue per entry), and
  // whether it is a 200-line picture.
  bool begin(int width, int height, int colours, const std::vector<uint8_t>& palette,
             bool twoHundredLines);
  bool row(const uint8_t* indices);  // one colour index a byte
  bool end();

  bool failed() const { return failed_; }
  bool sinkFailed() const { return sinkFailed_; }  // else error() has libpng's reason
  const std::string& error() const { return error_; }

  // For libpng's callbacks.
  void take(const char* bytes, size_t size);
  void libpngFailed(const char* message);

 private:
  Sink sink_;
  void* png_ = nullptr;   // png_structp
  void* info_ = nullptr;  // png_infop
  bool failed_ = false, sinkFailed_ = false;
  std::string error_;
};

// The PNG file's bytes for a decoded picture (`image.ok`), or false with libpng's reason.
bool encodePng(const DecodedMag& image, std::string& png, std::string& error);

}  // namespace veldrix
