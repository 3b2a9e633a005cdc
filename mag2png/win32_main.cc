// mag2png on Windows. The arguments come in UTF-16 (any name, whatever the code page); they are
// taken in UTF-8, as on a UTF-8 system, a surrogate standing alone kept (platform/wide_text.h).
#include <string>
#include <vector>

#include "mag2png/command_line.h"
#include "mag2png/win32_files.h"
#include "platform/win32_wide_text.h"

int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.push_back(veldrix::utf8FromWideChars(argv[i]));
  veldrix::Win32Files files;
  veldrix::Win32Files::removeTemporaryOnConsoleEvents();
  return veldrix::runMag2png(args, files);
}
