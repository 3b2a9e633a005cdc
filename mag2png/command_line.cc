/*
 * Sorts the argument list into an option to answer, a usage error (status 2) or a conversion. The
 * options and the argument count are checked first, so args[0] exists by the time it is read as a
 * name. The conversion itself is left to convertMagToPng, whose status is returned unchanged and
 * whose message goes to standard error. The file interface is only passed through, which keeps
 * this code free of platform calls.
 */
#include "mag2png/command_line.h"

#include <cstdio>

#include "mag2png/file_names.h"
#include "mag2png/mag_to_png.h"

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
    "  mag2png -                   reads standard input, writes standard output\n"
    "  mag2png --help              shows this text (--version: the version)\n"
    "A PNG file of that name is replaced only once the new one is complete; a\n"
    "device or FIFO of that name, and - (standard output), are written to.\n"
    "\n"
    "Environment:\n"
    "  TMPDIR  the folder of a stream's scratch file (default: /tmp; Windows: TMP)\n"
    "\n"
    "Exit status: 0 when the PNG file was written; 1 when the MAG file cannot be\n"
    "read or decoded or the PNG file cannot be written, with one line on standard\n"
    "error that says why; 2 for a wrong command line.\n"
    "Manual: man mag2png (in the source tree: man -l mag2png/mag2png.1)\n";

}  // namespace

namespace veldrix {

int runMag2png(const std::vector<std::string>& args, Mag2pngFiles& files) {
  // The count is part of the test: with a second argument, "--help" is taken as the MAG file's
  // name.
  if (args.size() == 1 && args[0] == "--help") {
    std::fputs(kUsage, stdout);
    // Text may wait in stdout's buffer, so a failed write may show only at the flush.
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
  // "PIC.MAG" alone gives "PIC.PNG"; "-" must stay "-", as defaultPngName would make it "-.png".
  const std::string pngName = args.size() == 2 ? args[1]
                              : magName == "-" ? "-"
                                               : defaultPngName(magName);
  std::string message;
  const int status = convertMagToPng(files, magName, pngName, message);
  // fputs adds no line end, so the message must bring its own.
  if (status != 0) std::fputs(message.c_str(), stderr);
  return status;
}

}  // namespace veldrix
