// The PNG file's name when the command line gives none: beside the MAG file, its extension
// replaced by ".png", or by ".PNG" when the extension is written in capitals (PIC.MAG, as the
// converter names its files, gives PIC.PNG; pic.mag and Pic.Mag give pic.png and Pic.png). A
// name without an extension gets ".png" added; a leading "." starts a name, not an extension.
#pragma once

#include <string>

namespace veldrix {

std::string defaultPngName(const std::string& magName);

// The directory that the file `name` lies in, as a name a file name can follow: "." for a name
// without one, "/" for one in the root. On Windows "\" separates too, and "C:\" (the root of a
// drive) and "C:" (its current directory) stay as they are.
std::string directoryOfName(const std::string& name);

}  // namespace veldrix
