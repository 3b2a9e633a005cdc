// mag2png: turns a MAG image (16 or 256 colours) into a PNG image of the same pixels and palette,
// so that a picture made by veldrix, or by another PC-98 tool, can be seen with any viewer.
// A file that cannot be decoded gets one line on standard error and no PNG file.
//
// The program's command line, whatever the platform: the arguments (in UTF-8 on Windows) to the
// exit status. The main of each platform (main.cc, win32_main.cc) gives it its file calls.
#pragma once

#include <string>
#include <vector>

#include "mag2png/files.h"

namespace veldrix {

int runMag2png(const std::vector<std::string>& args, Mag2pngFiles& files);

}  // namespace veldrix
