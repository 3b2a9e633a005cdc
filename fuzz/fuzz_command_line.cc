// Fuzz target: the option parser (driver/command_line.h) alone; the fuzzed bytes are the command
// tail. Checked against what the rules say of any tail, without a second parser:
//   - the tail counts up to its first carriage return or NUL: what follows changes nothing;
//   - without an error, the tail is the options' words and then the name tail: re-joined they
//     give the tail again, every word before the name is an option that is known with a value it
//     takes ("--" only as the last), and those words give the request and the options found;
//   - a name given after "--" comes back as it is;
//   - an error names an option of the tail, says where to look, and holds no line end of its own.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "driver/command_line.h"
#include "fuzz/finding.h"

namespace veldrix {
namespace {

struct Word {
  size_t start;
  std::string text;
};

std::vector<Word> wordsOf(const std::string& text) {
  std::vector<Word> words;
  for (size_t at = 0; at < text.size();) {
    if (text[at] == ' ') {
      ++at;
      continue;
    }
    const size_t end = std::min(text.find(' ', at), text.size());
    words.push_back({at, text.substr(at, end - at)});
    at = end;
  }
  return words;
}

bool same(const CommandLine& a, const CommandLine& b) {
  return a.request == b.request && a.options.colours == b.options.colours &&
         a.options.twoHundredLines == b.options.twoHundredLines &&
         a.options.dither == b.options.dither && a.nameTail == b.nameTail &&
         a.usageError == b.usageError;
}

// The option words before the name: each known, with a value it takes; they give `line`'s
// request and options.
void checkOptions(const std::string& options, const CommandLine& line) {
  const std::vector<Word> words = wordsOf(options);
  InfoRequest request = InfoRequest::None;
  ConversionOptions found;
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string& w = words[i].text;
    if (w == "--") {
      if (i + 1 != words.size()) reportFinding("a word after \"--\" before the name");
      continue;
    }
    if (w == "--help" || w == "--version") {
      if (request == InfoRequest::None) {
        request = w == "--help" ? InfoRequest::Help : InfoRequest::Version;
      }
    } else if (w == "--200-line") {
      found.twoHundredLines = true;
    } else if (w == "--colours=16" || w == "--colors=16") {
      found.colours = 16;
    } else if (w == "--colours=256" || w == "--colors=256") {
      found.colours = 256;
    } else if ((w == "--colours" || w == "--colors") && i + 1 < words.size() &&
               (words[i + 1].text == "16" || words[i + 1].text == "256")) {
      found.colours = words[++i].text == "16" ? 16 : 256;
    } else if (w.starts_with("--dither=") || (w == "--dither" && i + 1 < words.size())) {
      const std::string kind = w == "--dither" ? words[++i].text : w.substr(9);
      if (kind == "diffusion") {
        found.dither = Dithering::Diffusion;
      } else if (kind == "ordered") {
        found.dither = Dithering::Ordered;
      } else if (kind == "none") {
        found.dither = Dithering::None;
      } else {
        reportFinding("the dithering \"" + kind + "\" is taken");
      }
    } else {
      reportFinding("the word \"" + w + "\" before the name is taken as an option");
    }
  }
  if (line.request != request || line.options.colours != found.colours ||
      line.options.twoHundredLines != found.twoHundredLines ||
      line.options.dither != found.dither) {
    reportFinding("not the request and options that the words give");
  }
}

void checkError(const std::string& tail, const std::string& error) {
  const std::string start = "veldrix: ", end = " (see \"veldrix --help\")";
  if (error.compare(0, start.size(), start) != 0 || error.size() < start.size() + end.size() ||
      error.compare(error.size() - end.size(), end.size(), end) != 0) {
    reportFinding("the error does not say where to look: " + error);
  }
  // No line end of its own (a line feed in an option's name is the name's).
  if (error.find_first_of(std::string("\r\0", 2)) != std::string::npos) {
    reportFinding("a carriage return or NUL in the error");
  }
  // It names an option of the tail: the name part (up to "=") of one of its words.
  for (const Word& word : wordsOf(tail)) {
    const std::string name = word.text.substr(0, word.text.find('='));
    if (name.compare(0, 2, "--") != 0) continue;
    if (error.find("option " + name + " ") != std::string::npos ||
        error.find("option \"" + name + "\"") != std::string::npos) {
      return;
    }
  }
  reportFinding("the error names no option of the tail: " + error);
}

}  // namespace
}  // namespace veldrix

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace veldrix;
  const std::string given = fuzzedBytes(data, size);
  const std::string tail = given.substr(0, given.find_first_of(std::string("\r\0", 2)));
  const CommandLine line = parseCommandLine(given);
  if (!same(line, parseCommandLine(tail))) reportFinding("what follows the tail's end counts");
  if (line.options.colours != 16 && line.options.colours != 256) reportFinding("the colours");
  if (!line.usageError.empty()) {
    checkError(tail, line.usageError);
    return 0;
  }
  if (line.nameTail.size() > tail.size() ||
      tail.compare(tail.size() - line.nameTail.size(), line.nameTail.size(), line.nameTail) != 0) {
    reportFinding("the name tail is not the end of the tail");
  }
  if (!line.nameTail.empty() && line.nameTail[0] == ' ') {
    reportFinding("the name tail begins with a blank");
  }
  const std::string options = tail.substr(0, tail.size() - line.nameTail.size());
  if (line.nameTail.empty() && options.find_first_not_of(' ') == std::string::npos &&
      (line.request != InfoRequest::None || line.options.colours != 16 ||
       line.options.twoHundredLines)) {
    reportFinding("options from a tail of blanks");
  }
  checkOptions(options, line);
  const std::vector<Word> optionWords = wordsOf(options);
  const bool afterEnd = !optionWords.empty() && optionWords.back().text == "--";
  if (!afterEnd && line.nameTail.compare(0, 2, "--") == 0) {
    reportFinding("a name that begins with \"--\" without \"--\" before it");
  }
  if (!line.nameTail.empty()) {
    const CommandLine again = parseCommandLine("-- " + line.nameTail);
    if (again.nameTail != line.nameTail || !again.usageError.empty()) {
      reportFinding("the name after \"--\" does not come back as it is");
    }
  }
  return 0;
}
