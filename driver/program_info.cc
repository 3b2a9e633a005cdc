/*
 * Supplies the text the program prints about itself: a fixed list of help lines and a version
 * string put together from a build macro. Neither function prints or keeps state; each call builds
 * its result anew, without line ends, which are added when the text is printed. Compilation stops
 * when the macro is undefined, so a program cannot be built without a version to show.
 */
#include "driver/program_info.h"

#ifndef VELDRIX_VERSION
#error "VELDRIX_VERSION is set by the build (the project version in CMakeLists.txt)"
#endif

namespace veldrix {

// Options, defaults, limits and exit statuses are written out by hand here, so a change to one of
// them in the program needs the same change in this text. A line may hold at most 79 characters
// and no trailing blank; an empty string gives a blank line.
std::vector<Bytes> usageLines() {
  // Each comma matters: adjacent string literals merge silently. Without the one after "Usage:",
  // that heading and the next entry would become one line, still short enough to pass a width
  // check.
  return {
      "veldrix converts a picture of up to 16 colours (256 with --colours 256)",
      "into a MAG image, the PC-98 format: a bitmap (BMP) of 1, 2, 4 or 8 bits per",
      "pixel, uncompressed, RLE4 or RLE8, or 16, 24 or 32 bits (bit fields too), or",
      "a PNG image of any colour type and depth; 1 to 32760 pixels wide. Its",
      "colours in use become the palette; transparent pixels are laid over black.",
      "A picture of more colours is reduced to 16 (or 256): a palette chosen for it",
      "and each pixel dithered as --dither says. A picture of at most that many",
      "colours is never reduced, whatever --dither says.",
      "",
      "Usage:",
      "  veldrix [OPTION]... NAME",
      "                      converts NAME.BMP (or, when that is missing, NAME.PNG)",
      "                      into NAME.MAG beside it, then ends",
      "  veldrix NAME.BMP    the same with NAME.BMP only: the name is taken up to the",
      "                      first \".\" of its last part (DIR.X/PIC.BMP is DIR.X/PIC)",
      "  veldrix NAME.PNG    the same with NAME.PNG (the extension in any case)",
      "  veldrix [OPTION]... asks \"bmp-name:\" for one name after another and ends",
      "                      at an empty answer; the options apply to each",
      "The rest of the command line after the options is the name, taken in upper",
      "case. A picture that does not qualify is skipped without a word.",
      "",
      "Options (before the name; \"--\" ends them, for a name that starts with \"--\"):",
      "  --colours N         the MAG file's colours, 16 (the default) or 256;",
      "  --colors N          the same",
      "  --dither KIND       how a picture of more colours is reduced: diffusion",
      "                      (error diffusion, the default), ordered (a 4 x 4 Bayer",
      "                      matrix) or none (each pixel its nearest colour)",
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
  // Starting from a Bytes value makes + join strings; two plain string literals cannot be added.
  return Bytes("veldrix ") + VELDRIX_VERSION;
}

}  // namespace veldrix
