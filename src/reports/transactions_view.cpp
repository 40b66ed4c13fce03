#include <array>
#include <optional>

#include "console/cp437.h"
#include "console/number_format.h"
#include "operations/dialog.h"
#include "portfolio/portfolio_files.h"
#include "reports/holding_values.h"
#include "reports/reports.h"
#include "reports/table_frame.h"
#include "system/dos_filesystem.h"
#include "toolkit/window.h"

namespace depot {

namespace {

constexpr int FIRST_ROW = 8;
constexpr int TABLE_PAGE_ROWS = 12;

constexpr char glyph(char32_t c) {
  return static_cast<char>(cp437::fromUnicode(c));
}

std::string tableLine(char left, char fill, char join, char right) {
  return std::string(4, ' ') + frameLine(std::string(1, left), fill, std::string(1, join),
                                         std::string(1, right), {17, 5, 10, 10, 8, 9, 5});
}

void drawTable(Console& console) {
  const char line = glyph(U'═');
  console.setColor(3, 0);
  printTextAt(console, 4, 1, tableLine(glyph(U'╔'), line, glyph(U'╤'), glyph(U'╗')));
  printTextAt(console, 6, 1, tableLine(glyph(U'╠'), line, glyph(U'╪'), glyph(U'╣')));
  printTextAt(console, 21, 1, tableLine(glyph(U'╚'), line, glyph(U'╧'), glyph(U'╝')));
  std::string body = tableLine(glyph(U'║'), ' ', glyph(U'│'), glyph(U'║'));
  printTextAt(console, 5, 1, body);
  for (int row = 7; row <= 20; ++row) {
    printTextAt(console, row, 1, body);
  }
  console.setColor(7, 0);
  printTextAt(console, 5, 6, " Aktie ");
  printTextAt(console, 5, 25, "Stk");
  printTextAt(console, 5, 31, "Kaufwert");
  printTextAt(console, 5, 42, "Verkauf");
  printTextAt(console, 5, 53, "Divid.");
  printTextAt(console, 5, 61, " Gewinn");
  printTextAt(console, 5, 73, "%");
}

struct SaleValues {
  float purchaseValue;
  float proceeds;
  float gain;
  std::optional<float> gainPercent;  // none when the purchase value is 0
};

// The actual proceeds of the sale: no selling-cost factor, unlike the valuation.
SaleValues computeSaleValues(const Position& sale) {
  auto wide = [](float value) { return static_cast<double>(value); };
  double quantity = sale.quantity;
  SaleValues v{};
  v.purchaseValue = static_cast<float>(quantity * wide(sale.buyPrice) + wide(sale.buyExpenses));
  v.proceeds = static_cast<float>(quantity * wide(sale.currentQuote) - wide(sale.saleExpenses));
  double gain = wide(v.proceeds) - wide(v.purchaseValue) + wide(sale.income);
  v.gain = static_cast<float>(gain);
  if (v.purchaseValue != 0) {
    v.gainPercent = static_cast<float>(gain * PERCENT / wide(v.purchaseValue));
  }
  return v;
}

void showSaleRow(Console& console, int row, const Position& sale) {
  SaleValues values = computeSaleValues(sale);
  console.setColor(14, 0);
  printTextAt(console, row, 7, fieldText(sale.name));
  printTextAt(console, row, 25, formatNumber("###", sale.quantity));
  printTextAt(console, row, 31, formatNumber("#####.##", values.purchaseValue));
  printTextAt(console, row, 42, formatNumber("#####.##", values.proceeds));
  printTextAt(console, row, 53, formatNumber("###.##", sale.income));
  printTextAt(console, row, 61, formatNumber("#####.##", values.gain));
  printTextAt(console, row, 71, formatOptional("####", values.gainPercent));
}

void blankDataCells(Console& console) {
  struct Cell {
    int col;
    int width;
  };
  constexpr std::array<Cell, 7> cells{
      {{7, 16}, {25, 3}, {31, 9}, {42, 8}, {53, 7}, {61, 8}, {71, 4}}};
  for (int row = FIRST_ROW; row < FIRST_ROW + TABLE_PAGE_ROWS; ++row) {
    for (const Cell& cell : cells) {
      printTextAt(console, row, cell.col, std::string(static_cast<std::size_t>(cell.width), ' '));
    }
  }
}

}  // namespace

void showTransactions(Session& session) {
  Console& console = session.console;
  Portfolio& portfolio = session.portfolio;
  console.clearScreen();
  drawTitleBox(console, "Transaktionen ansehen", 48);
  drawStatusBox(console, "Weiter mit beliebiger Taste");
  if (!portfolio.fileLoaded) {
    console.setColor(28, 0);
    printTextAt(console, 12, 12, "Es ist keine Datei geladen !!! ");
    console.setColor(7, 0);
    console.beep();
    printTextAt(console, 23, 3, "Weiter mit beliebiger Taste." + std::string(30, ' '));
    waitAnyKey(console);
    return;
  }
  drawTable(console);
  {
    RecordFile sales(companionPath(portfolio.fileName, "tkt"));
    std::uint64_t count = sales.recordCount();
    int row = FIRST_ROW;
    for (std::uint64_t k = 1; k <= count; ++k) {
      portfolio.saleRecord = decodePosition(sales.read(k));
      showSaleRow(console, row, portfolio.saleRecord);
      if (k % TABLE_PAGE_ROWS == 0) {
        console.setColor(7, 0);
        printTextAt(console, 23, 3, "Weiter mit beliebiger Taste" + std::string(30, ' '));
        console.setColor(14, 0);
        waitAnyKey(console);
        blankDataCells(console);
        row = FIRST_ROW - 1;
      }
      ++row;
    }
  }
  console.setColor(7, 0);
  waitAnyKey(console);
}

}  // namespace depot
