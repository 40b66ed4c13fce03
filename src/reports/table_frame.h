#pragma once
// The framed tables of the reports: a line of column groups between a left and a right frame
// character, the groups joined by a separator (all CP437); and the tables on screen, which show
// their rows a page at a time.

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "console/console.h"

namespace depot {

std::string frameLine(std::string_view left, char fill, std::string_view join,
                      std::string_view right, std::initializer_list<int> groups);

struct TableHeading {
  int col;
  std::string_view text;
};

// The cyan double frame of a screen table on rows 4-21, indent blanks to the left of it, with
// the headings on row 5 in light grey; light grey on black stays set.
void drawScreenTable(Console& console, int indent, std::initializer_list<int> groups,
                     std::initializer_list<TableHeading> headings);

// Where a data row has its values; blanking these keeps the column separators.
struct TableCell {
  int col;
  int width;
};

// Shows rows 1 to count on rows 8 to 19, twelve to a page. A full page waits for a key behind
// "Weiter mit beliebiger Taste" (in colour promptFg), then its cells are blanked in yellow for
// the next. The last page is left for the caller to wait on.
void showTablePages(Console& console, std::uint64_t count, int promptFg,
                    std::span<const TableCell> cells,
                    const std::function<void(int row, std::uint64_t k)>& showRow);

}  // namespace depot
