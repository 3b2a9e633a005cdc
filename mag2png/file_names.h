// The PNG file's name when the command line gives none: beside the MAG file, its extension
// replaced by ".png", or by ".PNG" when the extension is written in capitals (PIC.MAG, as the
// converter names its files, gives PIC.PNG; pic.mag and Pic.Mag give pic.png and Pic.png). A
// name without an extension gets ".png" added; a leading "." starts a name, not an extension.
#pragma once

#include <string>

namespace veldrix {

std::string defaultPngName(const std::string& magName);

}  // namespace veldrix
