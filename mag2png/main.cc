// mag2png on POSIX systems (and under node, for the web build's test).
#include <string>
#include <vector>

#include "mag2png/command_line.h"
#include "mag2png/posix_files.h"
#include "platform/posix_standard_descriptors.h"

int main(int argc, char** argv) {
  using namespace veldrix;
  if (!openClosedStandardDescriptors()) return 1;
  PosixFiles files;
  PosixFiles::removeTemporaryOnSignals();
  return runMag2png(std::vector<std::string>(argv + 1, argv + argc), files);
}
