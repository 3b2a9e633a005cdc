// veldrix: converts a 16-colour bitmap (NAME.BMP) into a MAG image (NAME.mag).
#include "driver/conversion_driver.h"
#include "host/posix_host.h"
#include "host/posix_standard_descriptors.h"

int main(int argc, char** argv, char** envp) {
  if (!veldrix::openClosedStandardDescriptors()) return 255;
  veldrix::PosixHost host(argc, argv, envp, veldrix::codesetOfLocale());
  veldrix::run(host);
}
