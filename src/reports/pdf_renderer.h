#pragma once
// The printed lines as a PDF, laid out as the dot-matrix printer put them on paper: every
// character at its pitch, six lines to the inch, in DejaVu Sans Mono embedded as a subset so the
// text can be searched and copied.

#include <string>
#include <string_view>
#include <vector>

#include "reports/escp_interpreter.h"

namespace depot {

enum class PaperSize { A4, Letter };

// The paper the system is set up for through libpaper (PAPERSIZE, /etc/papersize); where none
// is, the paper of the user's locale (LC_ALL, LC_PAPER, LANG): Letter in the territories that
// use it, A4 everywhere else.
PaperSize paperSizeFromEnvironment();
// The same for one locale name such as "en_US.UTF-8".
PaperSize paperSizeForLocale(std::string_view localeName);

// The lines on one page of the paper.
int linesPerPage(PaperSize paper);
// The page (0-based) of every printed line: a form feed or a full page begins a new one; a
// short block after an empty line is not split, and empty lines at a break take no room.
std::vector<int> pageOfEachLine(const std::vector<escp::PrintedLine>& lines, int perPage);

// The PDF document; throws std::runtime_error when cairo or the font fails.
std::string renderPdf(const std::vector<escp::PrintedLine>& lines, PaperSize paper);

}  // namespace depot
