#include "operations/operations.h"

#include "toolkit/dialog.h"
#include "toolkit/window.h"

namespace depot {

namespace {

constexpr int LIST_ROW = 11;  // the arrow row: the selected holding is always here
constexpr int LIST_ROWS = 5;

// Rows below the last holding are blank: only holdings are listed.
void drawList(Session& session, int selected) {
  Console& console = session.console;
  const Portfolio& portfolio = session.portfolio;
  for (int r = 0; r < LIST_ROWS; ++r) {
    const int slot = selected + r;
    const bool listed = slot <= portfolio.holdingCount;
    console.locate(LIST_ROW + r, 28);
    console.printText(listed ? fieldText(portfolio.holding(slot).buyDate) : std::string(8, ' '),
                      false);
    console.locate(LIST_ROW + r, 38);
    console.printText(listed ? fieldText(portfolio.holding(slot).name) : std::string(15, ' '),
                      false);
  }
}

}  // namespace

int chooseHolding(Session& session) {
  Console& console = session.console;
  int selected = 1;
  drawWindow(console, 26, 9, 29, 9, 3, FRAME_DOUBLE);
  console.locate(LIST_ROW, 24);
  console.printText("\x1a", false);
  console.locate(LIST_ROW, 56);
  console.printText("\x1b", false);
  drawList(session, selected);

  for (;;) {
    const Key key = console.waitKey();
    if (!key.extended && key.ch == KEY_RET)
      return selected;
    if (!key.extended && key.ch == KEY_ESC)
      return 0;
    if (!key.extended)
      continue;
    // Up brings the next holding onto the arrow row, Down the previous one.
    if (key.ch == SCAN_UP && selected < session.portfolio.holdingCount) {
      ++selected;
      drawList(session, selected);
    } else if (key.ch == SCAN_DOWN && selected > 1) {
      --selected;
      drawList(session, selected);
    }
  }
}

void runHoldingForm(Session& session, std::string_view title, int titleCol,
                    const std::function<FormEnd(int slot)>& form) {
  Console& console = session.console;
  console.setColor(7, 0);
  drawDialogScreen(console, title, titleCol, "Auswahl mit Cursortasten, Abbrechen mit <ESC>");
  if (session.portfolio.holdingCount == 0) {
    showNoHoldings(console);
  } else {
    for (;;) {
      const int k = chooseHolding(session);
      if (k == 0)
        break;
      blankRows(console, 14, 18, 3);  // the lower part of the chooser; its arrows stay
      if (form(k) == FormEnd::DONE)
        break;
      // Not confirmed: the chooser starts again at the first holding.
    }
  }
  promptAnyKey(console, 34);
}

}  // namespace depot
