// veldrix on Windows: converts a 16-colour bitmap (NAME.BMP) into a MAG image, NAME.MAG beside
// it. wmain takes the arguments and the environment in UTF-16, whatever the code page.
#include "driver/conversion_driver.h"
#include "host/host.h"

int wmain(int argc, wchar_t** argv, wchar_t** envp) {
  veldrix::run(*veldrix::makePlatformHost(argc, argv, envp));
}
