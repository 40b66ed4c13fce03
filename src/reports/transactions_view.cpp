#include <array>
#include <optional>

#include "console/number_format.h"
#include "portfolio/portfolio_files.h"
#include "reports/holding_values.h"
#include "reports/reports.h"
#include "reports/table_frame.h"
#include "system/dos_filesystem.h"
#include "toolkit/dialog.h"

namespace depot {

namespace {

void drawTable(Console& console) {
  drawScreenTable(console, 4, {17, 5, 10, 10, 8, 9, 5},
                  {{6, " Aktie "},
                   {25, "Stk"},
                   {31, "Kaufwert"},
                   {42, "Verkauf"},
                   {53, "Divid."},
                   {61, " Gewinn"},
                   {73, "%"}});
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
  SaleValues v{};
  v.purchaseValue = purchaseValueOf(sale);
  v.proceeds = static_cast<float>(static_cast<double>(sale.quantity) * wide(sale.currentQuote) -
                                  wide(sale.saleExpenses));
  double gain = wide(v.proceeds) - wide(v.purchaseValue) + wide(sale.income);
  v.gain = static_cast<float>(gain);
  v.gainPercent = percentOf(gain, v.purchaseValue);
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

constexpr std::array<TableCell, 7> DATA_CELLS{
    {{7, 16}, {25, 3}, {31, 9}, {42, 8}, {53, 7}, {61, 8}, {71, 4}}};

}  // namespace

void showTransactions(Session& session) {
  Console& console = session.console;
  Portfolio& portfolio = session.portfolio;
  console.clearScreen();
  drawTitleBox(console, "Transaktionen ansehen", 48);
  drawStatusBox(console, "Weiter mit beliebiger Taste");
  if (!portfolio.fileLoaded) {
    printColoredAt(console, 12, 12, "Es ist keine Datei geladen !!! ", 28);
    console.beep();
    promptAnyKey(console, 30);
    return;
  }
  drawTable(console);
  {
    RecordFile sales(companionPath(portfolio.fileName, "tkt"));
    showTablePages(console, sales.recordCount(), 7, DATA_CELLS, [&](int row, std::uint64_t k) {
      portfolio.saleRecord = decodePosition(sales.read(k));
      showSaleRow(console, row, portfolio.saleRecord);
    });
  }
  console.setColor(7, 0);
  waitAnyKey(console);
}

}  // namespace depot
