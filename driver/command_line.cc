/*
 * Turns a command tail into a CommandLine in one pass from left to right. parseCommandLine cuts
 * the tail at its end mark, then takes word after word with nextWord, moving `at` past each option
 * and its value, until a name, "--", the end or a fault stops it. A fault is not thrown: the
 * result returns at once with usageError filled and the fields read so far left set, so a caller
 * must look at usageError first.
 */
#include "driver/command_line.h"

namespace veldrix {

namespace {

// The usage error's line: what is wrong, and where to look.
Bytes usageError(const Bytes& what) {
  return "veldrix: " + what + " (see \"veldrix --help\")";
}

// The next blank-separated word of `tail` from `at` on: its start and end (start == end at the
// end of the tail).
struct Word {
  size_t start;
  size_t end;
};

Word nextWord(const Bytes& tail, size_t at) {
  size_t start = tail.find_first_not_of(' ', at);
  if (start == Bytes::npos) return {tail.size(), tail.size()};
  size_t end = tail.find(' ', start);
  return {start, end == Bytes::npos ? tail.size() : end};
}

}  // namespace

CommandLine parseCommandLine(const Bytes& commandTail) {
  // The length 2 makes the NUL part of the set; without it the literal would read as just the CR.
  // With neither byte present, npos keeps the whole tail.
  const Bytes tail = commandTail.substr(0, commandTail.find_first_of(Bytes("\r\0", 2)));
  CommandLine line;
  size_t at = 0;
  for (;;) {
    Word word = nextWord(tail, at);
    if (word.start == word.end) return line;  // options only: no name
    Bytes text = tail.substr(word.start, word.end - word.start);
    if (text == "--") {
      // With nothing after "--", start is the tail's size, for which substr gives an empty name
      // rather than throwing.
      line.nameTail = tail.substr(nextWord(tail, word.end).start);
      return line;
    }
    if (text.compare(0, 2, "--") != 0) {
      line.nameTail = tail.substr(word.start);
      return line;
    }
    at = word.end;
    size_t equals = text.find('=');
    Bytes name = text.substr(0, equals);
    bool valueGiven = equals != Bytes::npos;
    // "--colours=" gives an empty value with valueGiven set, so the next word is not taken in its
    // place.
    Bytes value = valueGiven ? text.substr(equals + 1) : "";

    if (name == "--help" || name == "--version" || name == "--200-line") {
      if (valueGiven) {
        line.usageError = usageError("the option " + name + " takes no value");
        return line;
      }
      if (name == "--200-line") {
        line.options.twoHundredLines = true;
      } else if (line.request == InfoRequest::None) {
        line.request = name == "--help" ? InfoRequest::Help : InfoRequest::Version;
      }
    } else if (name == "--colours" || name == "--colors" || name == "--dither") {
      if (!valueGiven) {
        // The next word is the value whatever it looks like: "--colours --help" fails with
        // "--help" as a bad value and makes no request.
        Word next = nextWord(tail, at);
        value = tail.substr(next.start, next.end - next.start);
        at = next.end;
      }
      const bool colours = name != "--dither";
      const Bytes values = colours ? "16 or 256" : "diffusion, ordered or none";
      if (value.empty()) {
        line.usageError = usageError("the option " + name + " needs a value: " + values);
        return line;
      }
      if (colours && (value == "16" || value == "256")) {
        line.options.colours = value == "16" ? 16 : 256;
      } else if (!colours && value == "diffusion") {
        line.options.dither = Dithering::Diffusion;
      } else if (!colours && value == "ordered") {
        line.options.dither = Dithering::Ordered;
      } else if (!colours && value == "none") {
        line.options.dither = Dithering::None;
      } else {
        line.usageError =
            usageError("the option " + name + " takes " + values + ", not \"" + value + "\"");
        return line;
      }
    } else {
      line.usageError = usageError("unknown option \"" + name + "\"");
      return line;
    }
  }
}

}  // namespace veldrix
