// Fuzz target: the fuzzed bytes are a MAG file, which mag2png's conversion turns into a PNG file
// on files in memory, once read where its sections lie and twice as a stream, once held in memory
// and once kept in blocks of 64 bytes of which one is held in memory, the rest in a scratch file.
// Each must end as the whole-file decoder says (the same message for a bad file) with no file left
// open, and a PNG file, read back with libpng, must hold the decoded pixels and palette.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "mag/mag_decoder.h"
#include "mag/mag_format.h"
#include "mag2png/mag_to_png.h"
#include "tests/mag2png_memory_files.h"
#include "tests/png_reader.h"

namespace veldrix {
namespace {

[[noreturn]] void finding(const std::string& what) {
  std::fprintf(stderr, "fuzz_mag2png: %s\n", what.c_str());
  std::abort();
}

void check(const std::string& mag, const DecodedMag& decoded, bool stream,
           const StreamKeeping& keeping = StreamKeeping(), const std::string& kept = "") {
  MemoryMag2pngFiles files;
  files.add("PIC.MAG", mag, stream);
  std::string message;
  const int status = convertMagToPng(files, "PIC.MAG", "PIC.PNG", message, keeping);
  const std::string how = (stream ? "as a stream" : "by its sections") + kept;
  if (files.openHandles() != 0) finding(how + ": a file left open");
  if (!decoded.ok) {
    if (status != 1) finding(how + ": status " + std::to_string(status) + " for a bad file");
    if (message != "mag2png: PIC.MAG: " + decoded.error + "\n") {
      finding(how + ": the message " + message + " instead of " + decoded.error);
    }
    if (files.names() != std::set<std::string>{"PIC.MAG"}) finding(how + ": a file was left");
    return;
  }
  if (status != 0) finding(how + ": status " + std::to_string(status) + ": " + message);
  if (files.names() != std::set<std::string>{"PIC.MAG", "PIC.PNG"}) {
    finding(how + ": other files than the PNG file");
  }
  const ReadPng png = readPng(files.data("PIC.PNG"));
  if (!png.ok) finding(how + ": the PNG file cannot be read back: " + png.error);
  if (png.width != decoded.width || png.height != decoded.height) finding(how + ": the size");
  if (png.bitDepth != (decoded.colours == 256 ? 8 : 4)) finding(how + ": the bit depth");
  if (png.pixels != decoded.pixels) finding(how + ": the pixels");
  if (png.palette.size() != decoded.fullPalette.size()) finding(how + ": the palette's size");
  for (size_t i = 0; i < png.palette.size(); i += 3) {
    // PNG entries are red, green, blue.
    const mag::Rgb colour = mag::paletteColour(decoded.fullPalette.data(), static_cast<int>(i / 3));
    if (png.palette[i] != colour.red || png.palette[i + 1] != colour.green ||
        png.palette[i + 2] != colour.blue) {
      finding(how + ": palette entry " + std::to_string(i / 3));
    }
  }
}

}  // namespace
}  // namespace veldrix

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string mag(reinterpret_cast<const char*>(data), size);
  const veldrix::DecodedMag decoded = veldrix::decodeMag(mag);
  veldrix::check(mag, decoded, false);
  veldrix::check(mag, decoded, true);
  veldrix::check(mag, decoded, true, {64, 1}, " in a scratch file");
  return 0;
}
