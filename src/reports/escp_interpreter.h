#pragma once
// What a dot-matrix printer makes of the statement's byte stream: lines of text runs, each with
// its pitch and its double width and height. Only the printer commands the statement uses
// change the picture; every other command is recognised by its length and dropped whole, so
// none of its bytes can show up as text.

#include <string>
#include <string_view>
#include <vector>

namespace depot::escp {

// Horizontal positions are counted in 1/120 inch: a character is 12 of them at 10 cpi and 7 at
// condensed pitch (17.14 cpi), so every position is a whole number.
inline constexpr int UNITS_PER_INCH = 120;
inline constexpr int LINES_PER_INCH = 6;

enum class Pitch { Normal, Condensed };

struct TextRun {
  int position = 0;  // left edge of the first character, in 1/120 inch from the left margin
  Pitch pitch = Pitch::Normal;
  bool doubleWidth = false;
  bool doubleHeight = false;
  std::string text;  // UTF-8, one code point per printed character

  // The width of one character of this run, in 1/120 inch.
  int advance() const { return (pitch == Pitch::Normal ? 12 : 7) * (doubleWidth ? 2 : 1); }
  bool operator==(const TextRun&) const = default;
};

struct PrintedLine {
  std::vector<TextRun> runs;   // in the order printed; a carriage return can make them overlap
  bool startsNewPage = false;  // a form feed came before this line
  bool operator==(const PrintedLine&) const = default;
};

// The lines the printer would print, one per line feed, plus the last line if it holds text.
std::vector<PrintedLine> interpret(std::string_view printerBytes);

// The number of code points of a run's text, i.e. the characters it prints.
int characterCount(const TextRun& run);

}  // namespace depot::escp
