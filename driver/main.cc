// veldrix: converts a 16-colour bitmap (NAME.BMP) into a MAG image (NAME.mag).
#include "driver/conversion_driver.h"
#include "host/posix_host.h"

int main(int argc, char** argv, char** envp) {
  veldrix::PosixHost host(argc, argv, envp, veldrix::OutsideCharset::codesetOfLocale());
  veldrix::run(host);
}
