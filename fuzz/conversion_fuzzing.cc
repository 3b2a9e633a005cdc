/*
 * Runs the converter on an in-memory host and aborts at the first difference from what the
 * bitmap's own bytes lead one to expect. checkedConversion gives a copy of the host a huge disk,
 * runs it, and passes the result to checkClean, which compares handles, files, MAG contents and
 * console text in turn. checkFaultedConversion begins with that same clean run, because its file
 * calls and bytes written set the range from which the injected failure is picked. It then runs a
 * fresh host with the failure and compares the two runs.
 */
#include "fuzz/conversion_fuzzing.h"

#include <cstdio>
#include <cstdlib>

#include "console/console_format.h"
#include "fuzz/expected_image.h"
#include "mag/mag_decoder.h"

namespace veldrix {

namespace {

// Room on the disk that no conversion within the budget uses up; what is left afterwards tells
// how many bytes the run wrote.
constexpr int64_t kPlentyOfRoom = int64_t{1} << 40;

// Does not return, so code after a check may rely on what was tested: checkClean reads the MAG
// file with at() once hasFile has passed.
[[noreturn]] void finding(const std::string& what, const Bytes& output) {
  std::fprintf(stderr, "\n*** %s\n*** console output:\n%s\n", what.c_str(), output.c_str());
  std::abort();
}

// The sign's place is always filled and a space follows: 5 gives " 5 ", -5 gives "-5 ".
Bytes printedNumber(int64_t n) {
  return (n < 0 ? "-" : " ") + std::to_string(n < 0 ? -n : n) + " ";
}

// The console lines of a converted image, from the echo line to the closing line.
Bytes conversionLines(int32_t fileSizeField, int32_t magSize) {
  // One fixed time stands in the lines, so they match only while the host's clock gives 12:34:56.
  Bytes lines = kEchoLine;
  for (const char* pass : {"make flag pic", "xor flag", "make flag_a flag_b", "make mag"}) {
    lines += Bytes("12:34:56  ") + pass + "\r\n";
  }
  lines += "12:34:56  end (" + printedNumber(fileSizeField) + "\x81\xA8" + printedNumber(magSize);
  lines += "[";
  // A size field of 0 allows no ratio, so dashes take its place.
  lines += fileSizeField == 0 ? "  ---" : formatRatioField(ratioPercent(magSize, fileSizeField));
  return lines + "%] )\r\n";
}

// 7 gives 8, and 8 stays 8.
int32_t even(int32_t n) {
  return n + n % 2;
}

void checkMag(const Bytes& file, const ExpectedImage& expected, const Bytes& output) {
  const DecodedMag mag = decodeMag(file);
  if (!mag.ok) finding("the MAG file does not decode: " + mag.error, output);
  if (mag.width != expected.width || mag.height != expected.height) {
    finding("the MAG file is " + std::to_string(mag.width) + " x " + std::to_string(mag.height) +
                ", the bitmap " + std::to_string(expected.width) + " x " +
                std::to_string(expected.height),
            output);
  }
  // The expected image of a reduced bitmap has its pixels cleared and its palette zeroed, so
  // neither can be compared here.
  if (expected.fate == ExpectedImage::Reduced) {
    // At most 16 colours on the PC-98's levels, whichever the library chose.
    for (uint8_t level : mag.palette) {
      // The levels are the multiples of 17 from 0 to 255: 0x33 passes, 0x34 leaves 1.
      if (level % 0x11 != 0) finding("a reduced palette entry off the 16 levels", output);
    }
  } else {
    if (mag.pixels != expected.pixels) finding("the MAG file has other pixels", output);
    if (mag.palette != expected.palette) finding("the MAG file has another palette", output);
  }
  if (mag.headerText != "MAKI02  PC98 VELDRIX            VELDRIX Ver1.0") {
    finding("the header text is " + mag.headerText, output);
  }
  // Each section is as long as the image needs, made even, and nothing follows the last one.
  if (mag.flagAOffset != 80 || mag.flagBOffset - mag.flagAOffset != even(mag.flagAUsed) ||
      mag.flagBSize != even(mag.flagBUsed) || mag.pixelSize != mag.pixelUsed ||
      mag.pixelOffset != mag.flagBOffset + mag.flagBSize ||
      file.size() != static_cast<size_t>(47 + mag.pixelOffset + mag.pixelSize)) {
    // Offsets count from byte 47 of the file. With 7 bytes of flag A used, flag B starts at 80 + 8
    // = 88; with 5 of flag B used, the pixels start at 88 + 6 = 94; 100 pixel bytes then make a
    // file of 241.
    finding("the MAG file's sections are not laid out as the image needs", output);
  }
}

void checkClean(const Ran& clean, const FaultyHost& initial, const ExpectedImage& expected) {
  const Bytes& output = clean.outcome.output;
  if (clean.outcome.status != 0) {
    finding("status " + std::to_string(clean.outcome.status) + " without any failure", output);
  }
  if (clean.host.openHandles() != 0) finding("a handle is left open", output);
  if (anyWorkFileLeft(clean.host)) finding("a work file is left", output);
  FaultyHost unchanged = initial;
  // The run itself removes an empty bitmap, so the copy must lose it too before the comparison.
  if (expected.fate == ExpectedImage::Deleted) unchanged.files.erase(kBitmapFile);
  if (std::string changed = changedBystander(unchanged, clean.host); !changed.empty()) {
    finding(changed, output);
  }
  if (expected.fate != ExpectedImage::Converted && expected.fate != ExpectedImage::Reduced) {
    if (output != kEchoLine) finding("a skipped bitmap printed more than its echo line", output);
    if (clean.host.hasFile(kMagFile)) finding("a skipped bitmap left a MAG file", output);
    return;
  }
  if (!clean.host.hasFile(kMagFile)) finding("no MAG file", output);
  const Bytes& mag = clean.host.files.at(kMagFile).data;
  checkMag(mag, expected, output);
  Bytes lines = conversionLines(expected.fileSizeField, static_cast<int32_t>(mag.size()));
  if (expected.fate == ExpectedImage::Reduced) {
    // The reduction's line before the first pass's; the colours counted are the reader's.
    const size_t at = output.find("12:34:56  reduce colours (");
    const size_t end = output.find("\r\n", at);
    // A missing line leaves npos in `at`, which the first test also catches.
    if (at != kEchoLine.size() || end == Bytes::npos) finding("no line of the reduction", output);
    const Bytes to16 = "\x81\xA8 16 )";
    // The length test comes first, so that the suffix compared cannot begin before the line does.
    if (end - at < to16.size() || output.compare(end - to16.size(), to16.size(), to16) != 0) {
      finding("the reduction's line is not to 16 colours", output);
    }
    // The printed line, with its CR LF, goes into the expected text, so its colour count is
    // accepted as it stands.
    lines.insert(kEchoLine.size(), output.substr(at, end + 2 - at));
  }
  if (output != lines) {
    finding("not the console lines of a conversion", output);
  }
}

}  // namespace

bool withinPixelBudget(const std::string& bitmap) {
  const BitmapLayout layout = bitmapLayout(bitmap);
  if (layout.fate != ExpectedImage::Converted) return true;  // reduced ones are converted first
  // The height is negative for rows stored top first, hence the absolute value. 256 x 128 just
  // fits the budget of 32768.
  return int64_t{layout.width} * std::abs(int64_t{layout.height}) <= kPixelBudget;
}

Ran checkedConversion(const std::string& bitmap) {
  // Kept apart because the run takes over `host`, and checkClean needs the files as they were.
  const FaultyHost initial = conversionHost(bitmap);
  FaultyHost host = initial;
  host.diskFree = kPlentyOfRoom;
  Ran clean = runOn(std::move(host));
  checkClean(clean, initial, expectedImage(bitmap));
  return clean;
}

std::string faultChoice(uint8_t kind, uint16_t moment, uint32_t disk) {
  std::string choice(kFaultChoiceBytes, '\0');
  choice[0] = static_cast<char>(kind);
  choice[1] = static_cast<char>(moment & 0xFF);
  choice[2] = static_cast<char>(moment >> 8);
  // Low byte first, and only the low 24 bits of `disk` are kept.
  for (int i = 0; i < 3; ++i) choice[3 + i] = static_cast<char>((disk >> (8 * i)) & 0xFF);
  return choice;
}

void checkFaultedConversion(const std::string& choice, const std::string& bitmap) {
  auto byte = [&](size_t i) {
    // Through unsigned char, so that 0xFF reads as 255 and is not sign-extended.
    return static_cast<uint32_t>(static_cast<unsigned char>(choice[i]));
  };
  const Ran clean = checkedConversion(bitmap);
  const std::vector<FaultyHost::Op>& calls = clean.host.fileCalls;
  const int64_t written = kPlentyOfRoom - clean.host.diskFree;

  FaultyHost host = conversionHost(bitmap);
  const FaultyHost initial = host;
  std::string what = "no failure";
  std::vector<Bytes> messages;
  // Calls count from 1, and the clean run must have made at least one. With 10 calls, bytes 0x2C
  // 0x01 make 300, and 300 % 10 = 0 picks call 1.
  const size_t call = 1 + (byte(1) | byte(2) << 8) % calls.size();
  const std::vector<FaultyHost::CallFault> kinds = failureKinds(calls[call - 1]);
  // With 3 kinds, 7 % 4 = 3 is past the last one and no call fails.
  if (size_t kind = byte(0) % (kinds.size() + 1); kind < kinds.size()) {
    host.callFault = kinds[kind];
    host.callFault.call = call;
    what = describe(calls[call - 1], host.callFault);
    messages = reportedAs(calls[call - 1], host.callFault);
  }
  // Chosen apart from the failing call, so one run can have both.
  if (const uint32_t disk = byte(3) | byte(4) << 8 | byte(5) << 16; disk != 0xFFFFFF) {
    // If 5000 bytes were written, 5001 gives an already full disk and 5000 one that holds exactly
    // that much.
    host.diskFree = disk % (written + 1);
    what += ", a disk full after " + std::to_string(host.diskFree) + " bytes";
    messages.push_back("Disk full");
  }
  if (std::optional<ReportedFailure> report = onlyReport(clean.outcome.output)) {
    messages.push_back(report->message);
  }
  const Ran faulted = runOn(std::move(host));
  if (std::string problem = faultedRunProblem(initial, clean, faulted, messages);
      !problem.empty()) {
    finding(what + ": " + problem, faulted.outcome.output);
  }
}

}  // namespace veldrix
