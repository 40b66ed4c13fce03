#include "toolkit/help_box.h"

#include <algorithm>
#include <string>
#include <vector>

#include "strings/string_helpers.h"
#include "toolkit/window.h"

namespace depot {

namespace {

constexpr int BOX_ATTR = 112;
constexpr int TITLE_ATTR = 7;
constexpr int MARGIN = 2;  // blanks between the frame and the text on either side
constexpr int KEY_GAP = 2;
constexpr std::string_view FOOTER = "Weiter mit beliebiger Taste.";
// The frame, a blank row and the footer row.
constexpr int EXTRA_ROWS = 4;

}  // namespace

void showHelpBox(Console& console, std::string_view place, std::span<const HelpLine> lines) {
  lines = lines.first(std::min<std::size_t>(lines.size(), SCREEN_ROWS - EXTRA_ROWS));
  const std::string title = " Hilfe: " + std::string(place) + " ";
  std::size_t keyWidth = 0;
  std::size_t textWidth = std::max(FOOTER.size(), title.size());
  for (const HelpLine& line : lines)
    keyWidth = std::max(keyWidth, line.keys.size());
  for (const HelpLine& line : lines)
    textWidth = std::max(textWidth, keyWidth + KEY_GAP + line.action.size());
  const int width = std::min(SCREEN_COLS, static_cast<int>(textWidth) + 2 * (MARGIN + 1));
  const int height = static_cast<int>(lines.size()) + EXTRA_ROWS;
  const int col = std::max(1, (SCREEN_COLS - width) / 2 + 1);
  const int row = std::max(1, (SCREEN_ROWS - height) / 2 + 1);

  const std::vector<Cell> under = console.readRect(col, row, width, height);
  const CursorState cursor = console.cursor();
  console.showCursor(false);

  drawWindow(console, col, row, width, height, BOX_ATTR, FRAME_DOUBLE);
  console.printAt(col + (width - static_cast<int>(title.size())) / 2, row, title, TITLE_ATTR);
  const int textCol = col + 1 + MARGIN;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string text = padRight(lines[i].keys, static_cast<int>(keyWidth + KEY_GAP)) +
                             std::string(lines[i].action);
    console.printAt(textCol, row + 1 + static_cast<int>(i), text, BOX_ATTR);
  }
  console.printAt(textCol, row + height - 2, FOOTER, BOX_ATTR);

  console.waitKey();

  console.writeRect(col, row, width, height, under);
  console.locate(cursor.row, cursor.col);
  console.showCursor(cursor.visible);
}

}  // namespace depot
