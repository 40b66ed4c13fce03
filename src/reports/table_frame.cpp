#include "reports/table_frame.h"

#include "strings/cp437.h"
#include "toolkit/dialog.h"

namespace depot {

namespace {

constexpr int FIRST_ROW = 8;
constexpr int PAGE_ROWS = 12;

void blankCells(Console& console, std::span<const TableCell> cells) {
  for (int row = FIRST_ROW; row < FIRST_ROW + PAGE_ROWS; ++row) {
    for (const TableCell& cell : cells) {
      printTextAt(console, row, cell.col, std::string(static_cast<std::size_t>(cell.width), ' '));
    }
  }
}

}  // namespace

std::string frameLine(std::string_view left, char fill, std::string_view join,
                      std::string_view right, std::initializer_list<int> groups) {
  std::string line(left);
  bool first = true;
  for (int width : groups) {
    if (!first) {
      line += join;
    }
    first = false;
    line.append(static_cast<std::size_t>(width), fill);
  }
  line += right;
  return line;
}

void drawScreenTable(Console& console, int indent, std::initializer_list<int> groups,
                     std::initializer_list<TableHeading> headings) {
  const std::string margin(static_cast<std::size_t>(indent), ' ');
  auto line = [&](std::string_view left, char fill, std::string_view join, std::string_view right) {
    return margin + frameLine(left, fill, join, right, groups);
  };
  const char doubleLine = "═"_cp[0];
  console.setColor(3, 0);
  printTextAt(console, 4, 1, line("╔"_cp, doubleLine, "╤"_cp, "╗"_cp));
  printTextAt(console, 6, 1, line("╠"_cp, doubleLine, "╪"_cp, "╣"_cp));
  printTextAt(console, 21, 1, line("╚"_cp, doubleLine, "╧"_cp, "╝"_cp));
  const std::string body = line("║"_cp, ' ', "│"_cp, "║"_cp);
  printTextAt(console, 5, 1, body);
  for (int row = 7; row <= 20; ++row) {
    printTextAt(console, row, 1, body);
  }
  console.setColor(7, 0);
  for (const TableHeading& heading : headings) {
    printTextAt(console, 5, heading.col, heading.text);
  }
}

void showTablePages(Console& console, std::uint64_t count, int promptFg,
                    std::span<const TableCell> cells,
                    const std::function<void(int row, std::uint64_t k)>& showRow) {
  int row = FIRST_ROW;
  for (std::uint64_t k = 1; k <= count; ++k) {
    showRow(row, k);
    if (k % PAGE_ROWS == 0) {
      console.setColor(promptFg, 0);
      printTextAt(console, 23, 3, withBlanks("Weiter mit beliebiger Taste", 30));
      console.setColor(14, 0);
      waitAnyKey(console);
      blankCells(console, cells);
      row = FIRST_ROW - 1;
    }
    ++row;
  }
}

}  // namespace depot
