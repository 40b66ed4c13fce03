#include "console/number_format.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <system_error>

namespace depot {

namespace {

// A non-negative decimal number as significant digits: value = 0.d1d2d3... * 10^(exponent + 1),
// i.e. `exponent` is the power of ten of the first digit. No leading or trailing zeros; zero is
// the empty digit string.
struct Decimal {
  std::string digits;
  int exponent = 0;

  bool isZero() const { return digits.empty(); }
  // Power of ten of the last digit.
  int lastExponent() const { return exponent - static_cast<int>(digits.size()) + 1; }
  // The digit standing for 10^power (0 outside the digit string).
  char digitAt(int power) const {
    int index = exponent - power;
    if (index < 0 || index >= static_cast<int>(digits.size())) {
      return '0';
    }
    return digits[static_cast<std::size_t>(index)];
  }
  // The digits standing for 10^high down to 10^low, zeros filled in.
  std::string digitsFrom(int high, int low) const {
    std::string text;
    for (int power = high; power >= low; --power) {
      text.push_back(digitAt(power));
    }
    return text;
  }
};

void dropTrailingZeros(Decimal& number) {
  while (!number.digits.empty() && number.digits.back() == '0') {
    number.digits.pop_back();
  }
}

// The 16 significant digits nearest to |value|, trailing zeros dropped. std::to_chars works on
// the exact binary value and ignores the locale.
Decimal expand(double value) {
  Decimal number;
  value = std::fabs(value);
  if (value == 0.0) {
    return number;
  }
  char buffer[64];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific,
                              SIGNIFICANT_DIGITS - 1);
  std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
  // Form: d.ddddddddddddddde[+-]xx
  std::size_t e = text.find('e');
  for (char c : text.substr(0, e)) {
    if (c != '.') {
      number.digits.push_back(c);
    }
  }
  std::string_view exponentText = text.substr(e + 1);
  bool negativeExponent = exponentText.front() == '-';
  int exponent = 0;
  std::from_chars(exponentText.data() + 1, exponentText.data() + exponentText.size(), exponent);
  number.exponent = negativeExponent ? -exponent : exponent;
  dropTrailingZeros(number);
  return number;
}

// Keeps the digits down to 10^lowestPower, rounding half away from zero on the digit string.
Decimal roundAt(Decimal number, int lowestPower) {
  if (number.isZero() || number.lastExponent() >= lowestPower) {
    return number;
  }
  int keep = number.exponent - lowestPower + 1;
  if (keep < 0) {
    return Decimal{};
  }
  bool roundUp = number.digits[static_cast<std::size_t>(keep)] >= '5';
  number.digits.resize(static_cast<std::size_t>(keep));
  if (roundUp) {
    int index = keep - 1;
    while (index >= 0 && number.digits[static_cast<std::size_t>(index)] == '9') {
      number.digits[static_cast<std::size_t>(index)] = '0';
      --index;
    }
    if (index >= 0) {
      ++number.digits[static_cast<std::size_t>(index)];
    } else {
      number.digits.insert(number.digits.begin(), '1');
      ++number.exponent;
    }
  }
  dropTrailingZeros(number);
  if (number.isZero()) {
    number.exponent = 0;
  }
  return number;
}

Decimal roundToSignificant(const Decimal& number, int significant) {
  return roundAt(number, number.exponent - significant + 1);
}

// Exponent of a power of ten with its sign and at least two digits.
std::string exponentText(int exponent) {
  std::string text(1, exponent < 0 ? '-' : '+');
  std::string digits = std::to_string(std::abs(exponent));
  if (digits.size() < 2) {
    digits.insert(digits.begin(), '0');
  }
  return text + digits;
}

// A damaged file can hold values that are no numbers; they are marked like an overflow and keep
// a short, bounded width.
std::string nonFiniteText(double value) {
  std::string text(1, OVERFLOW_MARK);
  if (std::isnan(value)) {
    return text + "NaN";
  }
  return text + (value < 0 ? "-Inf" : "Inf");
}

struct Mask {
  int positions = 0;  // "#" before the point
  int decimals = 0;   // "#" after the point
  bool hasPoint = false;
  int width() const { return positions + (hasPoint ? decimals + 1 : 0); }
};

Mask parseMask(std::string_view mask) {
  Mask result;
  for (char c : mask) {
    if (c == '.') {
      result.hasPoint = true;
    } else if (c == '#') {
      ++(result.hasPoint ? result.decimals : result.positions);
    }
  }
  return result;
}

std::string exponentForm(const Mask& mask, const Decimal& expansion, bool negative) {
  // One position before the point stays for the sign; masks too narrow for that still show one
  // digit.
  int leading = std::max(1, mask.positions - 1);
  Decimal rounded = roundToSignificant(expansion, leading + mask.decimals);
  std::string text(1, OVERFLOW_MARK);
  text.push_back(negative ? '-' : ' ');
  const int pointPower = rounded.exponent - leading;  // the power just behind the point
  text += rounded.digitsFrom(rounded.exponent, pointPower + 1);
  if (mask.hasPoint) {
    text.push_back('.');
    text += rounded.digitsFrom(pointPower, pointPower - mask.decimals + 1);
  }
  text.push_back('E');
  text += exponentText(rounded.exponent - leading + 1);
  return text;
}

}  // namespace

std::string formatNumber(std::string_view maskText, double value) {
  Mask mask = parseMask(maskText);
  if (!std::isfinite(value)) {
    std::string text = nonFiniteText(value);
    if (static_cast<int>(text.size()) < mask.width()) {
      text.insert(0, static_cast<std::size_t>(mask.width()) - text.size(), ' ');
    }
    return text;
  }
  bool negative = value < 0;
  Decimal expansion = expand(value);
  Decimal rounded = roundAt(expansion, mask.hasPoint ? -mask.decimals : 0);

  std::string integerDigits = rounded.isZero() ? "" : rounded.digitsFrom(rounded.exponent, 0);
  int needed = static_cast<int>(integerDigits.size()) + (negative ? 1 : 0);
  int excess = needed - mask.positions;
  if (excess >= 5) {
    return exponentForm(mask, expansion, negative);
  }

  std::string text;
  if (excess > 0) {
    text.push_back(OVERFLOW_MARK);
  } else {
    if (integerDigits.empty() && needed < mask.positions) {
      integerDigits = "0";
      ++needed;
    }
    text.append(static_cast<std::size_t>(mask.positions - needed), ' ');
  }
  if (negative) {
    text.push_back('-');
  }
  text += integerDigits;
  if (mask.hasPoint) {
    text.push_back('.');
    text += rounded.digitsFrom(-1, -mask.decimals);
  }
  return text;
}

std::string numberText(float value) {
  if (!std::isfinite(value)) {
    return nonFiniteText(value);
  }
  std::string text(1, value < 0 ? '-' : ' ');
  Decimal number = roundToSignificant(expand(value), PLAIN_DIGITS);
  if (number.isZero()) {
    return text + "0";
  }
  int last = number.lastExponent();
  int before = number.exponent + 1;  // digits before the decimal point
  const std::string& digits = number.digits;
  if (std::abs(last) > PLAIN_DIGITS || before > PLAIN_DIGITS) {
    text.push_back(digits[0]);
    if (digits.size() > 1) {
      text.push_back('.');
      text.append(digits, 1);
    }
    text.push_back('E');
    return text + exponentText(number.exponent);
  }
  if (before >= 1) {
    text += number.digitsFrom(number.exponent, 0);
    if (last < 0) {
      text.push_back('.');
      text.append(digits, static_cast<std::size_t>(before));
    }
    return text;
  }
  text.push_back('.');
  text.append(static_cast<std::size_t>(-before), '0');
  return text + digits;
}

double parseNumber(std::string_view text) {
  std::size_t pos = 0;
  auto at = [&](std::size_t i) { return i < text.size() ? text[i] : '\0'; };
  auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
  while (at(pos) == ' ' || at(pos) == '\t' || at(pos) == '\n') {
    ++pos;
  }
  bool negative = false;
  if (at(pos) == '-' || at(pos) == '+') {
    negative = at(pos) == '-';
    ++pos;
  }
  // The number is rebuilt in the one form std::from_chars reads regardless of locale.
  std::string normal = "0";
  bool anyDigit = false;
  while (isDigit(at(pos))) {
    normal.push_back(at(pos++));
    anyDigit = true;
  }
  if (at(pos) == '.') {
    ++pos;
    normal.push_back('.');
    while (isDigit(at(pos))) {
      normal.push_back(at(pos++));
      anyDigit = true;
    }
  }
  if (!anyDigit) {
    return 0.0;
  }
  // The exponent form that numberText writes for very large and very small values reads back.
  if ((at(pos) == 'E' || at(pos) == 'e')) {
    std::size_t exponentPos = pos + 1;
    std::string exponent = "e";
    if (at(exponentPos) == '-' || at(exponentPos) == '+') {
      exponent.push_back(at(exponentPos++));
    }
    if (isDigit(at(exponentPos))) {
      while (isDigit(at(exponentPos))) {
        exponent.push_back(at(exponentPos++));
      }
      normal += exponent;
    }
  }
  double value = 0.0;
  auto result = std::from_chars(normal.data(), normal.data() + normal.size(), value);
  if (result.ec == std::errc::result_out_of_range) {
    // Too large for a double gives infinity, too small gives zero.
    bool tiny = normal.find("e-") != std::string::npos;
    value = tiny ? 0.0 : std::numeric_limits<double>::infinity();
  }
  return negative ? -value : value;
}

void ZoneLine::addNumber(float value) {
  line_ += numberText(value);
  line_.push_back(' ');
  padToNextZone();
}

void ZoneLine::addZoneText(std::string_view text) {
  line_ += text;
  padToNextZone();
}

void ZoneLine::addText(std::string_view text) {
  line_ += text;
}

void ZoneLine::padToNextZone() {
  std::size_t zone = static_cast<std::size_t>(PRINT_ZONE_WIDTH);
  std::size_t fill = zone - line_.size() % zone;
  line_.append(fill, ' ');
}

}  // namespace depot
