#include "fileslots/failure_report.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace veldrix {

ReportAddress reportAddress(const Where& where) {
  // The segment stands for the source file (by its base name, so that it does not depend on
  // where the program was built), the offset for the line.
  const char* file = where.file_name();
  if (const char* slash = std::strrchr(file, '/')) file = slash + 1;
  uint32_t hash = 2166136261u;
  for (const char* p = file; *p; ++p) hash = (hash ^ static_cast<unsigned char>(*p)) * 16777619u;
  return {static_cast<uint16_t>(hash ^ (hash >> 16)), static_cast<uint16_t>(where.line())};
}

Bytes failureReportText(int code, ReportAddress address) {
  char hex[10];
  std::snprintf(hex, sizeof hex, "%04X:%04X", address.segment, address.offset);
  Bytes text = "\r\n";
  text += failureMessage(code);
  text += " in ";
  text += "module ";
  text += "VELDRIX ";
  text += " at address ";
  text += hex;
  text += "\r\n";
  return text;
}

void writeFailureReport(Host& host, int code, const Where& where) {
  host.writeOutput(failureReportText(code, reportAddress(where)));
}

void closingPrompt(Host& host) {
  if (!host.stdinIsConsole() || !host.stdoutIsConsole()) return;
  host.writeOutput("\r\nHit any key to return to system");
  host.pauseBriefly();
  host.beginKeyInput();
  host.flushKeys();
  host.readKey();
  host.flushKeys();
  host.endKeyInput();
  host.writeOutput("\r\n");
}

void endFailedRun(Host& host) {
  closingPrompt(host);
  host.exitProcess(255);
  std::abort();  // a host's exit does not return
}

}  // namespace veldrix
