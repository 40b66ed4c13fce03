#pragma once
// How the printed lines fall on the paper: its size, the margins, six lines to the inch, and the
// page of every line. Shared by the program and its PDF module, and free of any drawing library.

#include <cstddef>
#include <vector>

#include "reports/escp_interpreter.h"

namespace depot {

enum class PaperSize { A4, Letter };

inline constexpr double POINTS_PER_INCH = 72.0;
inline constexpr double POINTS_PER_UNIT = POINTS_PER_INCH / escp::UNITS_PER_INCH;
inline constexpr double LINE_PITCH = POINTS_PER_INCH / escp::LINES_PER_INCH;
inline constexpr double TOP_MARGIN = 36.0;
inline constexpr double BOTTOM_MARGIN = 36.0;

struct PaperPoints {
  double width;
  double height;
};
PaperPoints pointsOf(PaperSize paper);

// Whether a run or a line prints anything but blanks.
bool hasInk(const escp::TextRun& run);
bool hasInk(const escp::PrintedLine& line);

// The lines on one page of the paper.
int linesPerPage(PaperSize paper);
// The page (0-based) of every printed line: a form feed or a full page begins a new one; a
// short block after an empty line is not split, and empty lines at a break take no room.
std::vector<int> pageOfEachLine(const std::vector<escp::PrintedLine>& lines, int perPage);

}  // namespace depot
