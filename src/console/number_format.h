#pragma once
// The numeric field formats: every number shown, printed, stored in a text file or read from a
// field passes through these functions.

#include <string>
#include <string_view>

namespace depot {

inline constexpr int SIGNIFICANT_DIGITS = 16;
inline constexpr int PLAIN_DIGITS = 7;
inline constexpr char OVERFLOW_MARK = '%';
inline constexpr int PRINT_ZONE_WIDTH = 14;

// value laid out by a mask such as "#####.##". A float, int16 or double is formatted by the same
// rules (a float is widened exactly).
std::string formatNumber(std::string_view mask, double value);

// The plain form: a sign position ("-" or blank), then the digits, rounded to 7 significant
// digits. Takes the single-precision value (an int16 converts exactly).
std::string numberText(float value);

// The number at the start of text (blanks, tabs, line feeds skipped; optional sign; digits with
// at most one point); 0 when there are no digits.
double parseNumber(std::string_view text);

// A line of print-zone items, as the balances file is written: each item is padded with blanks
// to the next multiple of PRINT_ZONE_WIDTH (an item ending exactly on one gets 14 more).
class ZoneLine {
 public:
  // numberText(value) followed by one blank, as a zone item.
  void addNumber(float value);
  // A text as a zone item.
  void addZoneText(std::string_view text);
  // A text written directly, without zone padding (the last item of a line).
  void addText(std::string_view text);
  const std::string& text() const { return line_; }

 private:
  void padToNextZone();
  std::string line_;
};

}  // namespace depot
