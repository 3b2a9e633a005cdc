// mag2png: turns a MAG image (16 or 256 colours) into a PNG image of the same pixels and palette,
// so that a picture made by veldrix, or by another PC-98 tool, can be seen with any viewer.
// A file that cannot be decoded gets one line on standard error and no PNG file.
#include <cstdio>
#include <string>
#include <vector>

#include "mag2png/conversion.h"
#include "mag2png/file_names.h"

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
    "Exit status: 0 when the PNG file was written; 1 when the MAG file cannot be\n"
    "read or decoded or the PNG file cannot be written, with one line on standard\n"
    "error that says why; 2 for a wrong command line.\n"
    "Manual: man mag2png (in the source tree: man -l mag2png/mag2png.1)\n";

}  // namespace

namespace veldrix {

int runMag2png(const std::vector<std::string>& args, Mag2pngFiles& files) {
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
  const std::string pngName = args.size() == 2 ? args[1]
                              : magName == "-" ? "-"
                                               : defaultPngName(magName);
  std::string message;
  const int status = convertMagToPng(files, magName, pngName, message);
  if (status != 0) std::fputs(message.c_str(), stderr);
  return status;
}

}  // namespace veldrix

#ifdef _WIN32
#include <windows.h>

#include "mag2png/win32_files.h"

// On Windows the arguments come in UTF-16 (any name, whatever the code page); they are taken
// in UTF-8, as on a UTF-8 system.
int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) {
    int n = WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, nullptr, 0, nullptr, nullptr);
    std::string arg(static_cast<size_t>(n > 0 ? n : 1), '\0');
    WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, arg.data(), n, nullptr, nullptr);
    arg.resize(arg.size() - 1);
    args.push_back(arg);
  }
  veldrix::Win32Files files;
  veldrix::Win32Files::removeTemporaryOnConsoleEvents();
  return veldrix::runMag2png(args, files);
}
#else
#include "host/posix_standard_descriptors.h"
#include "mag2png/posix_files.h"

int main(int argc, char** argv) {
  using namespace veldrix;
  if (!openClosedStandardDescriptors()) return 1;
  PosixFiles files;
  PosixFiles::removeTemporaryOnSignals();
  return runMag2png(std::vector<std::string>(argv + 1, argv + argc), files);
}
#endif
