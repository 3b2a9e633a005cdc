// What the program says about itself: the usage text (--help) and the version line (--version);
// driver/command_line.h reads the options that ask for them.
#pragma once

#include <vector>

#include "host/host.h"

namespace veldrix {

enum class InfoRequest { None, Help, Version };

// The usage text, line by line, plain ASCII and narrower than the 80-column screen.
std::vector<Bytes> usageLines();

// "veldrix " and the version the program was built as.
Bytes versionLine();

}  // namespace veldrix
