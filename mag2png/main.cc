// mag2png: turns a MAG image (16 or 256 colours) into a PNG image of the same pixels and palette,
// so that a picture made by veldrix, or by another PC-98 tool, can be seen with any viewer.
// A file that cannot be decoded gets one line on standard error and no PNG file.
#include <cstdio>
#include <string>
#include <vector>

#include "host/posix_standard_descriptors.h"
#include "mag2png/file_access.h"
#include "mag2png/file_names.h"
#include "mag2png/mag_decoder.h"
#include "mag2png/png_encoder.h"

#ifndef VELDRIX_VERSION
#error "VELDRIX_VERSION is set by the build (the project version in CMakeLists.txt)"
#endif

namespace {

const char kUsage[] =
    "mag2png turns a MAG image (16 or 256 colours, as veldrix and other PC-98 tools\n"
    "write them) into a PNG image with the same pixels and palette.\n"
    "\n"
    "Usage:\n"
    "  mag2png MAG-FILE            writes the PNG beside the MAG file, its extension\n"
    "                              replaced by .png (.PNG when it is in capitals)\n"
    "  mag2png MAG-FILE PNG-FILE   writes the PNG as PNG-FILE\n"
    "  mag2png --help              shows this text (--version: the version)\n"
    "A PNG file of that name is replaced only once the new one is complete.\n"
    "\n"
    "Exit status: 0 when the PNG file was written; 1 when the MAG file cannot be\n"
    "read or decoded or the PNG file cannot be written, with one line on standard\n"
    "error that says why; 2 for a wrong command line.\n"
    "Manual: man mag2png (in the source tree: man -l mag2png/mag2png.1)\n";

int complain(const std::string& file, const std::string& what) {
  std::fprintf(stderr, "mag2png: %s: %s\n", file.c_str(), what.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace veldrix;
  if (!openClosedStandardDescriptors()) return 1;
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 1 && args[0] == "--help") {
    std::fputs(kUsage, stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  if (args.size() == 1 && args[0] == "--version") {
    std::puts("mag2png " VELDRIX_VERSION);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  if (args.empty() || args.size() > 2) {
    std::fputs("mag2png: usage: mag2png MAG-FILE [PNG-FILE] (mag2png --help tells more)\n", stderr);
    return 2;
  }
  const std::string& magName = args[0];
  const std::string pngName = args.size() == 2 ? args[1] : defaultPngName(magName);
  std::string mag, error;
  if (!readWholeFile(magName, mag, error)) return complain(magName, "cannot read (" + error + ")");
  const DecodedMag image = decodeMag(mag);
  if (!image.ok) return complain(magName, image.error);
  if (sameFile(magName, pngName)) {
    return complain(magName, "the PNG file " + pngName + " would replace the MAG file itself");
  }
  std::string png;
  if (!encodePng(image, png, error))
    return complain(pngName, "cannot make the PNG (" + error + ")");
  if (!replaceFile(pngName, png, error)) return complain(pngName, "cannot write (" + error + ")");
  return 0;
}
