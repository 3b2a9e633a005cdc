// veldrix: converts a 16-colour bitmap (NAME.BMP) into a MAG image, NAME.MAG beside it.
#include "driver/conversion_driver.h"
#include "host/host.h"
#include "platform/posix_standard_descriptors.h"

int main(int argc, char** argv, char** envp) {
  if (!veldrix::openClosedStandardDescriptors()) return 255;
  veldrix::run(*veldrix::makePlatformHost(argc, argv, envp));
}
