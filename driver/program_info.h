// What the program says about itself: a command tail of exactly "--help" asks for the usage
// text, one of exactly "--version" for the version line. Only these long forms count, and only
// in lower case; every other tail, "-h" and "--HELP" among them, names an image as before.
#pragma once

#include <vector>

#include "host/host.h"

namespace veldrix {

enum class InfoRequest { None, Help, Version };

// Reads the command tail as the host gives it (before it is turned into upper case), with its
// leading blanks dropped as for every tail.
InfoRequest infoRequestFor(const Bytes& commandTail);

// The usage text, line by line, plain ASCII and narrower than the 80-column screen.
std::vector<Bytes> usageLines();

// "veldrix " and the version the program was built as.
Bytes versionLine();

}  // namespace veldrix
