// Running the whole program on a MemoryHost, and looking at what it left on the memory drive.
#pragma once

#include <string>
#include <vector>

#include "driver/conversion_observer.h"
#include "driver/memory_run.h"

namespace veldrix {

struct RunOutcome {
  int status = -1;
  Bytes output;  // everything written to standard output
};

// Runs the program to its end (it always ends through exitProcess).
inline RunOutcome runProgram(MemoryHost& host) {
  int status = runOnMemoryHost(host);
  return {status, host.output};
}

// One picture converted on a fresh memory host as C:\FILENAME with the options before its
// name: the status, the transcript, C:\PIC.MAG (empty when none was written) and the colours
// the observer was told of a reduction (0 when there was none).
struct ObservedConversion {
  int status = 0;
  Bytes output;
  Bytes mag;
  int32_t reducedFrom = 0;
  int reducedTo = 0;
};

inline ObservedConversion convertObserved(const Bytes& fileName, const Bytes& file,
                                          const std::vector<Bytes>& options) {
  MemoryHost host;
  host.addFile("C:\\" + fileName, file);
  struct : ConversionObserver {
    int32_t from = 0;
    int to = 0;
    void coloursReduced(int32_t f, int t) override {
      from = f;
      to = t;
    }
  } observer;
  std::vector<Bytes> arguments = options;
  arguments.push_back(fileName);
  ObservedConversion run;
  run.status = runOnMemoryHost(host, arguments, observer);
  run.output = host.output;
  if (host.hasFile("C:\\PIC.MAG")) run.mag = host.fileData("C:\\PIC.MAG");
  run.reducedFrom = observer.from;
  run.reducedTo = observer.to;
  return run;
}

// The full names of the files in `directory` ("C:\\TMP"), not those of its subdirectories.
inline std::vector<Bytes> filesIn(const MemoryHost& host, const Bytes& directory) {
  Bytes prefix = directory.back() == '\\' ? directory : directory + "\\";
  std::vector<Bytes> names;
  for (const auto& [name, file] : host.files) {
    if (name.compare(0, prefix.size(), prefix) == 0 &&
        name.find('\\', prefix.size()) == Bytes::npos) {
      names.push_back(name);
    }
  }
  return names;
}

// The bytes given as hexadecimal pairs, blanks and slashes ignored: "12 34 / 00 30".
inline Bytes hexBytes(const std::string& text) {
  Bytes out;
  int high = -1;
  for (char c : text) {
    int v = c >= '0' && c <= '9'   ? c - '0'
            : c >= 'A' && c <= 'F' ? c - 'A' + 10
            : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                   : -1;
    if (v < 0) continue;
    if (high < 0) {
      high = v;
    } else {
      out += static_cast<char>(high << 4 | v);
      high = -1;
    }
  }
  return out;
}

// The bytes as upper-case hexadecimal pairs separated by blanks, for readable comparisons.
inline std::string toHex(const Bytes& bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : bytes) {
    if (!out.empty()) out += ' ';
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

}  // namespace veldrix
