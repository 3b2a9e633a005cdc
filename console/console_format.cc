#include "console/console_format.h"

#include <cmath>
#include <cstdio>

#include "dos/dos_names.h"

namespace veldrix {

Bytes normaliseCommandTail(const Bytes& tail) {
  size_t end = tail.find_first_of(Bytes("\r\0", 2));
  Bytes text = tail.substr(0, end);
  size_t start = text.find_first_not_of(' ');
  if (start == Bytes::npos) return "";
  return upperCaseName(text.substr(start));
}

Bytes findEnvironmentValue(const std::vector<Bytes>& environment, const Bytes& name) {
  Bytes key = name + "=";
  for (const Bytes& entry : environment) {
    if (entry.compare(0, key.size(), key) == 0) return entry.substr(key.size());
  }
  return "";
}

Bytes formatTimeStamp(const TimeOfDay& time) {
  int hour = time.hour, minute = time.minute, second = time.second;
  if (time.hundredths >= 50) ++second;
  if (second >= 60) second = 0, ++minute;
  if (minute >= 60) minute = 0, ++hour;
  char text[40];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", hour, minute, second);
  return text;
}

Bytes formatNumber(int32_t n) {
  int64_t magnitude = n < 0 ? -static_cast<int64_t>(n) : n;
  Bytes text(1, n < 0 ? '-' : ' ');
  text += std::to_string(magnitude);
  text += ' ';
  return text;
}

double ratioPercent(int32_t outputSize, int32_t fileSizeField) {
  long double quotient = static_cast<long double>(outputSize) / fileSizeField;
  return static_cast<double>(quotient * 100.0L);
}

namespace {

// The decimal digits of a magnitude, rounded to 16 significant digits, without trailing zeros,
// and the count of digits before the decimal point (0 or below for a magnitude under 1).
struct Decimal {
  Bytes digits;
  int pointPosition = 0;
};

Decimal sixteenDigits(double magnitude) {
  Decimal d;
  if (magnitude == 0) return d;
  char text[40];
  std::snprintf(text, sizeof text, "%.15e", magnitude);  // d.ddddddddddddddde+XX
  Bytes s = text;
  size_t e = s.find('e');
  d.digits = s.substr(0, 1) + s.substr(2, e - 2);
  d.pointPosition = std::atoi(s.c_str() + e + 1) + 1;
  while (!d.digits.empty() && d.digits.back() == '0') d.digits.pop_back();
  return d;
}

// Adds one to the last digit, carrying through nines; true when a new leading 1 was needed.
bool incrementDigits(Bytes& digits) {
  for (size_t i = digits.size(); i-- > 0;) {
    if (digits[i] != '9') {
      ++digits[i];
      return false;
    }
    digits[i] = '0';
  }
  digits.insert(digits.begin(), '1');
  return true;
}

}  // namespace

Bytes formatRatioField(double value) {
  bool negative = value < 0;
  Decimal d = sixteenDigits(std::fabs(value));

  // Round to one decimal: keep the integer digits and the first decimal, look at the next one.
  int integerDigits = d.pointPosition > 0 ? d.pointPosition : 0;
  Bytes fixed = d.pointPosition < 0 ? Bytes(-d.pointPosition, '0') + d.digits : d.digits;
  if (fixed.size() < static_cast<size_t>(integerDigits + 2)) fixed.resize(integerDigits + 2, '0');
  Bytes kept = fixed.substr(0, integerDigits + 1);
  if (fixed[integerDigits + 1] >= '5' && incrementDigits(kept)) ++integerDigits;

  Bytes integerPart = kept.substr(0, integerDigits);
  char decimal = kept.back();
  int positions = integerDigits + (negative ? 1 : 0);
  if (positions <= 3) {
    Bytes number = negative ? "-" : "";
    number += integerDigits == 0 ? Bytes("0") : integerPart;
    Bytes field(3 - number.size(), ' ');
    field += number;
    field += '.';
    field += decimal;
    return field;
  }
  if (positions <= 7) {
    Bytes field = negative ? "%-" : "%";
    field += integerPart;
    field += '.';
    field += decimal;
    return field;
  }

  // Exponential form: three significant digits written as dd.d, then D and the exponent.
  Bytes significant = d.digits;
  if (significant.size() < 4) significant.resize(4, '0');
  Bytes three = significant.substr(0, 3);
  int pointPosition = d.pointPosition;
  if (significant[3] >= '5' && incrementDigits(three)) {
    three.pop_back();
    ++pointPosition;
  }
  int exponent = pointPosition - 2;
  char text[16];
  std::snprintf(text, sizeof text, "D%c%02d", exponent < 0 ? '-' : '+', std::abs(exponent));
  Bytes field = negative ? "%-" : "% ";
  field += three.substr(0, 2);
  field += '.';
  field += three[2];
  field += text;
  return field;
}

std::optional<Bytes> parseAnswer(const Bytes& line) {
  size_t i = line.find_first_not_of(" \t\n");
  if (i == Bytes::npos) return Bytes();
  if (line[i] == '"') {
    size_t close = line.find('"', i + 1);
    if (close == Bytes::npos) return line.substr(i + 1);
    if (line.find_first_not_of(" \t", close + 1) != Bytes::npos) return std::nullopt;
    return line.substr(i + 1, close - i - 1);
  }
  // Neither a comma nor a double quote can be the second byte of a double-byte character.
  if (line.find(',', i) != Bytes::npos) return std::nullopt;
  Bytes answer = line.substr(i);
  // Remove trailing blanks, single-byte and double-byte, at character boundaries.
  size_t keep = 0;
  for (size_t k = 0; k < answer.size();) {
    const size_t n = unitLength(answer, k);
    const bool blank = n == 2 ? answer.compare(k, 2, "\x81\x40") == 0 : answer[k] == ' ';
    k += n;
    if (!blank) keep = k;
  }
  return answer.substr(0, keep);
}

}  // namespace veldrix
