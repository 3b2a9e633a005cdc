#include "driver/program_info.h"

#ifndef VELDRIX_VERSION
#error "VELDRIX_VERSION is set by the build (the project version in CMakeLists.txt)"
#endif

namespace veldrix {

std::vector<Bytes> usageLines() {
  return {
      "veldrix converts a bitmap (BMP) of up to 16 colours into a 16-colour MAG",
      "image, the PC-98 format: 1, 2, 4 or 8 bits per pixel (8 only with every",
      "index below 16), uncompressed, RLE4 or RLE8, a width of 1 to 32760.",
      "",
      "Usage:",
      "  veldrix [OPTION]... NAME",
      "                      converts NAME.BMP into NAME.MAG beside it, then ends",
      "  veldrix NAME.BMP    the same: the name is taken up to the first \".\" of its",
      "                      last part (DIR.X/PIC.BMP is DIR.X/PIC)",
      "  veldrix [OPTION]... asks \"bmp-name:\" for one name after another and ends",
      "                      at an empty answer; the options apply to each",
      "The rest of the command line after the options is the name, taken in upper",
      "case. A bitmap that does not qualify is skipped without a word.",
      "",
      "Options (before the name; \"--\" ends them, for a name that starts with \"--\"):",
      "  --colours N         the MAG file's colours, 16 (the default) or 256;",
      "  --colors N          the same",
      "  --200-line          marks the MAG file as a 200-line picture (its pixels",
      "                      twice as tall on the PC-98); the pixels stay as they are",
      "  --help              shows this text",
      "  --version           shows the version",
      "A value follows its option as the next word or after \"=\" (--colours=256).",
      "",
      "Environment:",
      "  TMP       the directory for the work files (default: the current one)",
      "  USER      the name written into the MAG header text (default: VELDRIX)",
      "  LC_ALL    the first of these three that is set names the locale; in a UTF-8",
      "  LC_CTYPE  one, names and console text are converted from and to the",
      "  LANG      Shift-JIS the program works in",
      "",
      "Exit status: 0 after a normal end, 2 after a usage error (an unknown option",
      "or a bad value, told on standard error), 255 after a failure, which is",
      "reported with its reason.",
      "Manual: man veldrix (in the source tree: man -l driver/veldrix.1)",
  };
}

Bytes versionLine() {
  return Bytes("veldrix ") + VELDRIX_VERSION;
}

}  // namespace veldrix
