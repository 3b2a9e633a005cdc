// Fuzz target: the PNG reader (picture/png_reader.h) alone, against libpng's simplified API read
// independently of it: the fuzzed bytes are the PNG file. Where both read the image, the rows
// must hold the pixels that libpng gives in RGBA, laid over black (an indexed image's indices
// through its palette laid over black); where only the reader fails, it must be for a size past
// its limits.
#include <png.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/finding.h"
#include "picture/png_reader.h"

namespace veldrix {
namespace {

// Images of more pixels are not run: libpng's reading of them holds them whole.
constexpr uint64_t kPixelBudget = uint64_t{1} << 13;

uint32_t bigEndian32(const std::string& file, size_t at) {
  uint32_t v = 0;
  for (size_t i = 0; i < 4; ++i) {
    v = v << 8 | (at + i < file.size() ? static_cast<unsigned char>(file[at + i]) : 0);
  }
  return v;
}

// Whether every chunk lies within the file, up to IEND or the file's end: libpng's simplified
// reading takes a chunk's declared length in memory before it reads the chunk, whatever the file
// holds, so others are not given to it.
bool chunksWithinFile(const std::string& file) {
  size_t at = 8;
  while (at + 8 <= file.size()) {
    const uint64_t length = bigEndian32(file, at);
    if (length + 12 > file.size() - at) return false;
    if (file.compare(at + 4, 4, "IEND") == 0) return true;
    at += 12 + length;
  }
  return true;
}

struct Reading {
  PngProblem problem = PngProblem::None;
  int width = 0, height = 0;
  std::vector<unsigned char> rgb;  // red, green, blue a pixel, top row first
};

Reading readerRows(const std::string& file) {
  PngReader reader([&](int64_t position, std::span<char> into) -> size_t {
    if (position < 0 || static_cast<uint64_t>(position) >= file.size()) return 0;
    return file.copy(into.data(), into.size(), static_cast<size_t>(position));
  });
  Reading r;
  r.problem = reader.open();
  if (r.problem != PngProblem::None) return r;
  const PngHeader& h = reader.header();
  r.width = h.width;
  r.height = h.height;
  const std::array<Rgb, 256> palette = paletteOverBlack(h);
  std::vector<unsigned char> row(3 * static_cast<size_t>(h.width));
  for (int y = 0; y < h.height; ++y) {
    r.problem = reader.readRow(row.data());
    if (r.problem != PngProblem::None) return r;
    if (!h.indexed) {
      r.rgb.insert(r.rgb.end(), row.begin(), row.end());
      continue;
    }
    for (int x = 0; x < h.width; ++x) {
      const Rgb& c = palette[row[x]];
      r.rgb.insert(r.rgb.end(), {c.red, c.green, c.blue});
    }
  }
  // Once the last row is read, there is none more.
  if (reader.readRow(row.data()) == PngProblem::None) reportFinding("a row past the last");
  return r;
}

// libpng's simplified reading, in RGBA of 8 bits a channel, each pixel then laid over black by
// the rule of picture_bytes.h. (libpng's own background lays a pixel over black in linear light,
// which the reader does not do.) 16-bit samples are taken as they are, as the reader takes them,
// not as linear light. False when libpng does not read the image.
bool libpngRows(const std::string& file, Reading& r) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, file.data(), file.size())) return false;
  image.format = PNG_FORMAT_RGBA;
  image.flags |= PNG_IMAGE_FLAG_16BIT_sRGB;
  r.width = static_cast<int>(image.width);
  r.height = static_cast<int>(image.height);
  std::vector<unsigned char> rgba(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) return false;
  r.rgb.clear();
  for (size_t i = 0; i + 3 < rgba.size(); i += 4) {
    for (size_t c = 0; c < 3; ++c) r.rgb.push_back(overBlack(rgba[i + c], rgba[i + 3]));
  }
  return true;
}

}  // namespace
}  // namespace veldrix

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace veldrix;
  const std::string file = fuzzedBytes(data, size);
  const uint64_t width = bigEndian32(file, 16), height = bigEndian32(file, 20);
  if (width * height > kPixelBudget) return -1;
  const Reading ours = readerRows(file);
  Reading theirs;
  const bool read = chunksWithinFile(file) && libpngRows(file, theirs);
  // Compared by their size alone: a file with a gAMA chunk, whose samples libpng corrects to its
  // own gamma where the reader takes them as they are; and an interlaced image of 16 bits a
  // sample, of which libpng's simplified reading gives other samples than the file holds (those
  // of the seeds, decoded by hand, are the reader's).
  const bool sixteenInterlaced = size > 28 && data[24] == 16 && data[28] != 0;
  const bool sizeOnly = sixteenInterlaced || file.find("gAMA") != std::string::npos;
  if (ours.problem == PngProblem::None && read) {
    if (ours.width != theirs.width || ours.height != theirs.height) reportFinding("the size");
    if (!sizeOnly && ours.rgb != theirs.rgb) {
      for (size_t i = 0; i < ours.rgb.size(); ++i) {
        if (ours.rgb[i] != theirs.rgb[i]) {
          reportFinding("pixel " + std::to_string(i / 3) + " channel " + std::to_string(i % 3) +
                        ": " + std::to_string(ours.rgb[i]) + ", libpng " +
                        std::to_string(theirs.rgb[i]));
        }
      }
    }
  }
  if (ours.problem != PngProblem::None && read) {
    const bool beyond = theirs.width > 32760 || theirs.height > 32767;
    if (!beyond) {
      reportFinding("refused (" + std::to_string(static_cast<int>(ours.problem)) +
                    ") an image that libpng reads");
    }
  }
  return 0;
}
