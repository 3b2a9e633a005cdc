// The console's texts, formed without any output: the command tail, environment values, time
// stamps, printed numbers, the ratio field and the reading of a typed answer.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "host/host.h"

namespace veldrix {

// The image name a command tail gives: up to a carriage return or zero byte, leading blanks
// dropped, a to z in upper case (second bytes of double-byte characters excepted); a tail of
// blanks only gives the empty string. Trailing blanks stay.
Bytes normaliseCommandTail(const Bytes& tail);

// The value of the first entry that starts with `name` and "=", or the empty string.
Bytes findEnvironmentValue(const std::vector<Bytes>& environment, const Bytes& name);

// "hh:mm:ss", the seconds rounded by the hundredths; the hour is not wrapped (24:00:00).
Bytes formatTimeStamp(const TimeOfDay& time);

// A blank or "-", the decimal digits, one blank.
Bytes formatNumber(int32_t n);

// The ratio in per cent: output size / file size field x 100, formed in extended precision and
// rounded once to a double. The file size field must not be 0.
double ratioPercent(int32_t outputSize, int32_t fileSizeField);

// The ratio field "###.#" (five characters, or "%" and a wider form), without what follows it.
Bytes formatRatioField(double value);

// Turns a finished answer line into the answer, or nullopt for a line that must be asked again.
std::optional<Bytes> parseAnswer(const Bytes& line);

}  // namespace veldrix
