#include "reports/page_layout.h"

#include <algorithm>
#include <string>

namespace depot {

namespace {

// The longest block kept together across a page break: the balance boxes with their heading.
constexpr std::size_t KEEP_TOGETHER = 14;

}  // namespace

PaperPoints pointsOf(PaperSize paper) {
  return paper == PaperSize::Letter ? PaperPoints{612.0, 792.0} : PaperPoints{595.2756, 841.8898};
}

bool hasInk(const escp::TextRun& run) {
  return run.text.find_first_not_of(' ') != std::string::npos;
}

bool hasInk(const escp::PrintedLine& line) {
  return std::any_of(line.runs.begin(), line.runs.end(),
                     [](const escp::TextRun& run) { return hasInk(run); });
}

int linesPerPage(PaperSize paper) {
  return static_cast<int>((pointsOf(paper).height - TOP_MARGIN - BOTTOM_MARGIN) / LINE_PITCH);
}

std::vector<int> pageOfEachLine(const std::vector<escp::PrintedLine>& lines, int perPage) {
  std::vector<int> pages(lines.size(), 0);
  const auto full = static_cast<std::size_t>(perPage);
  std::size_t pageStart = 0;
  int page = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > pageStart && lines[i].startsNewPage) {
      ++page;
      pageStart = i;
    } else if (i - pageStart >= full && hasInk(lines[i])) {
      // Empty lines below the last one that fits are dropped with the page break. A short block
      // that would be torn apart (the balance boxes) moves whole to the next page, starting
      // after the empty line before it.
      std::size_t breakAt = i;
      for (std::size_t j = i; j > pageStart + 1 && i - j < KEEP_TOGETHER; --j) {
        if (!hasInk(lines[j - 1])) {
          breakAt = j;
          break;
        }
      }
      ++page;
      pageStart = breakAt;
      for (std::size_t k = breakAt; k < i; ++k)
        pages[k] = page;
    }
    pages[i] = page;
  }
  return pages;
}

}  // namespace depot
