#include "driver/program_info.h"

#ifndef VELDRIX_VERSION
#error "VELDRIX_VERSION is set by the build (the project version in CMakeLists.txt)"
#endif

namespace veldrix {

InfoRequest infoRequestFor(const Bytes& commandTail) {
  size_t start = commandTail.find_first_not_of(' ');
  Bytes tail = start == Bytes::npos ? "" : commandTail.substr(start);
  if (tail == "--help") return InfoRequest::Help;
  if (tail == "--version") return InfoRequest::Version;
  return InfoRequest::None;
}

std::vector<Bytes> usageLines() {
  return {
      "veldrix converts a bitmap (BMP) of up to 16 colours into a 16-colour MAG",
      "image, the PC-98 format: 1, 2, 4 or 8 bits per pixel (8 only with every",
      "index below 16), uncompressed, RLE4 or RLE8, a width of 1 to 32760.",
      "",
      "Usage:",
      "  veldrix NAME        converts NAME.BMP into NAME.MAG beside it, then ends",
      "  veldrix NAME.BMP    the same: the name is taken up to the first \".\" of its",
      "                      last part (DIR.X/PIC.BMP is DIR.X/PIC)",
      "  veldrix             asks \"bmp-name:\" for one name after another and ends",
      "                      at an empty answer",
      "The whole command line is the name, taken in upper case. A bitmap that does",
      "not qualify is skipped without a word. \"veldrix --version\" shows the version.",
      "",
      "Environment:",
      "  TMP       the directory for the work files (default: the current one)",
      "  USER      the name written into the MAG header text (default: VELDRIX)",
      "  LC_ALL    the first of these three that is set names the locale; in a UTF-8",
      "  LC_CTYPE  one, names and console text are converted from and to the",
      "  LANG      Shift-JIS the program works in",
      "",
      "Exit status: 0 after a normal end, 255 after a failure, which is reported",
      "with its reason.",
      "Manual: man veldrix (in the source tree: man -l driver/veldrix.1)",
  };
}

Bytes versionLine() {
  return Bytes("veldrix ") + VELDRIX_VERSION;
}

}  // namespace veldrix
