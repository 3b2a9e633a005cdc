// What the fuzz targets check when the program converts fuzzed bytes on the in-memory host. A
// check that fails prints what is wrong and aborts, which libFuzzer keeps as a finding.
#pragma once

#include <cstdint>
#include <string>

#include "tests/conversion_checks.h"

namespace veldrix {

// Whether the bitmap's image, if it is converted at all, has at most this many pixels: enough
// for every copy position and the whole range of widths, few enough for thousands of runs a
// second. Larger ones are not run.
inline constexpr int64_t kPixelBudget = int64_t{1} << 15;
bool withinPixelBudget(const std::string& bitmap);

// Converts the bitmap on a disk without failures and checks the run against the bitmap's
// expected image: a skipped bitmap leaves the echo line only, no MAG file and no work file; a
// converted one a MAG file of exactly its pixels and palette, the console lines of a
// conversion and no work file; the bitmap and every other file unchanged, no handle open.
Ran checkedConversion(const std::string& bitmap);

// The fault target's input begins with the failure it injects, in kFaultChoiceBytes bytes:
//   byte 0     the kind, among the failures the chosen call can report (failureKinds), modulo
//              their number plus one; the value left over fails no call
//   bytes 1-2  the moment: the number of the call that fails, modulo the number of calls that
//              the run without a failure makes
//   bytes 3-5  the disk: 0xFFFFFF for no limit, else the bytes it takes before it is full,
//              modulo one more than the run without a failure writes
// The bitmap follows.
inline constexpr size_t kFaultChoiceBytes = 6;
std::string faultChoice(uint8_t kind, uint16_t moment, uint32_t disk);

// Converts the bitmap without a failure (checked as above) and with the chosen one, and checks
// the failed run against the other (faultedRunProblem).
void checkFaultedConversion(const std::string& choice, const std::string& bitmap);

}  // namespace veldrix
