// veldrix on Windows: converts a 16-colour bitmap (NAME.BMP) into a MAG image (NAME.mag).
// wmain takes the arguments and the environment in UTF-16, whatever the code page.
#include "driver/conversion_driver.h"
#include "host/win32_host.h"

int wmain(int argc, wchar_t** argv, wchar_t** envp) {
  veldrix::Win32Host host(argc, argv, envp);
  veldrix::run(host);
}
