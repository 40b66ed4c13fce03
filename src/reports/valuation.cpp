#include <algorithm>
#include <array>

#include "console/number_format.h"
#include "reports/holding_values.h"
#include "reports/reports.h"
#include "reports/table_frame.h"
#include "strings/cp437.h"
#include "strings/string_helpers.h"
#include "toolkit/dialog.h"
#include "toolkit/window.h"

namespace depot {

namespace {

void drawTable(Console& console) {
  drawScreenTable(console, 0, {17, 5, 9, 9, 9, 8, 9, 5},
                  {{2, " Aktie"},
                   {21, "Stk"},
                   {27, "Kaufkurs"},
                   {37, "K-Datum"},
                   {47, "Akt.Kurs"},
                   {57, "Divid."},
                   {65, " Gewinn"},
                   {77, "%"}});
}

// The last column ends at the screen's edge: an overflowing percentage runs up to column 80 and
// no further, so it can neither reach the next row nor move there whole.
void printInRow(Console& console, int row, int col, std::string text) {
  text.resize(std::min(text.size(), static_cast<std::size_t>(SCREEN_COLS - col + 1)));
  printTextAt(console, row, col, text);
}

void showHoldingRow(Console& console, int row, const Position& holding,
                    const HoldingValues& values) {
  console.setColor(14, 0);
  if (stopLossReached(holding)) {
    console.setColor(28, 0);
  }
  if (targetReached(holding)) {
    console.setColor(26, 0);
  }
  printTextAt(console, row, 3, fieldText(holding.name) + marksOf(holding));
  console.setColor(14, 0);
  printTextAt(console, row, 21, formatNumber("###", holding.quantity));
  printTextAt(console, row, 27, formatNumber("#####.#", holding.buyPrice));
  printTextAt(console, row, 37, fieldText(holding.buyDate));
  printTextAt(console, row, 47, formatNumber("#####.#", holding.currentQuote));
  printTextAt(console, row, 57, formatNumber("####.#", holding.income));
  printTextAt(console, row, 65, formatNumber("#####.##", values.gain));
  printInRow(console, row, 75, formatOptional("####", values.gainPercent));
}

constexpr std::array<TableCell, 8> DATA_CELLS{
    {{2, 17}, {21, 3}, {27, 8}, {37, 8}, {47, 8}, {57, 7}, {65, 8}, {75, 4}}};

void showBalanceColumn(Console& console, const std::array<std::string_view, BALANCE_LINES>& labels,
                       const BalanceColumn& values) {
  for (int line = 0; line < BALANCE_LINES; ++line) {
    int row = 9 + line;
    console.setColor(7, 0);
    printTextAt(console, row, 21, padRight(labels[static_cast<std::size_t>(line)], 24));
    console.setColor(14, 0);
    printTextAt(console, row, 45,
                formatOptional("########.##", values[static_cast<std::size_t>(line)]));
    console.setColor(7, 0);
  }
}

}  // namespace

void showValuation(Session& session) {
  Console& console = session.console;
  Portfolio& portfolio = session.portfolio;
  drawTitleBox(console, "Berechnung des Depotwertes", 48);
  drawStatusBox(console, "Weiter mit beliebiger Taste");
  if (portfolio.holdingCount == 0) {
    showNoHoldings(console);
    waitAnyKey(console);
    return;
  }
  drawTable(console);

  Valuation valuation = revaluePortfolio(portfolio);
  // The prompt of a full page keeps the yellow of the rows.
  showTablePages(console, static_cast<std::uint64_t>(portfolio.holdingCount), 14, DATA_CELLS,
                 [&](int row, std::uint64_t k) {
                   const auto slot = static_cast<int>(k);
                   showHoldingRow(console, row, portfolio.holding(slot),
                                  valuation.holdings[static_cast<std::size_t>(slot - 1)]);
                 });
  console.setColor(7, 0);
  waitAnyKey(console);

  drawWindow(console, 19, 6, 43, 11, 3, FRAME_DOUBLE);
  printTextAt(console, 7, 21, std::string(12, ' ') + "Depotbilanz:");
  showBalanceColumn(console, BALANCE_LABELS, valuation.current);
  waitAnyKey(console);

  printTextAt(console, 7, 21,
              std::string("Änderung seit Berechnung am "_cp) +
                  padRight(portfolio.baselineDate, 8).substr(0, 8));
  showBalanceColumn(console,
                    {"Eingezahltes Kapital:", "Akt. Kurswert:", "Liquidität:"_cp,
                     "Akt. Depotwert:", "Gewinn / Verlust:", "Gewinn / Verlust: in %"},
                    valuation.change);
  promptAnyKey(console, 34);
}

}  // namespace depot
