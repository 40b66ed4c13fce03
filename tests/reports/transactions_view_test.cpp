#include <gtest/gtest.h>

#include <string>

#include "portfolio/position.h"
#include "reports/reports.h"
#include "strings/cp437.h"
#include "support/temp_directory.h"
#include "support/test_session.h"

namespace depot {
namespace {

using testing::makeHolding;
using testing::recordBytes;
using testing::TempDirectory;
using testing::TestSession;

constexpr int BLINK_RED = 128 + 12;
constexpr int YELLOW = 14;

// A table row without data. (A function: clang 14 fails on a string variable initialised
// straight from a _cp literal.)
std::string emptyRow() {
  return std::string(
      "    ║                 │     │          │          │        │         │     ║    "_cp);
}

bool runView(TestSession& t, int keys) {
  return t.runWithSpaces(showTransactions, keys);
}

// A closed sale as the sell dialog records it.
Position sale(std::string_view name, int quantity, float buyPrice, float buyExpenses,
              float salePrice, float saleExpenses, float income) {
  Position p = makeHolding(name, quantity, buyPrice, buyExpenses);
  p.currentQuote = salePrice;
  p.saleExpenses = saleExpenses;
  p.income = income;
  setField(p.saleDate, "15.12.93");
  return p;
}

struct LoadedPortfolio {
  TempDirectory dir;
  TestSession t;
  explicit LoadedPortfolio(const std::string& transactions) {
    dir.writeFile("depot.dpt");
    dir.writeFile("depot.tkt", transactions);
    t.portfolio.fileLoaded = true;
    t.portfolio.fileName = "depot.dpt";
  }
};

TEST(TransactionsView, NoFileLoaded) {
  TempDirectory dir;
  TestSession t;
  EXPECT_TRUE(runView(t, 1));
  EXPECT_EQ(t.textAt(2, 48, 21), "Transaktionen ansehen");
  EXPECT_EQ(t.textAt(12, 12, 31), "Es ist keine Datei geladen !!! ");
  EXPECT_EQ(t.attrAt(12, 12), BLINK_RED);
  EXPECT_EQ(t.keys.beeps(), 1);
  EXPECT_EQ(t.textAt(23, 3, 58), "Weiter mit beliebiger Taste." + std::string(30, ' '));
  EXPECT_EQ(t.attrAt(23, 3), 7);
  EXPECT_TRUE(dir.list().empty());  // nothing was opened or created
}

TEST(TransactionsView, LossAndGainRows) {
  std::string file = recordBytes(sale("Siemens", 10, 50, 5, 45, 4.5f, 0)) +
                     recordBytes(sale("Daimler Benz", 4, 100, 8, 130, 6, 7.25f));
  LoadedPortfolio p(file);
  TestSession& t = p.t;
  ASSERT_FALSE(runView(t, 0));
  EXPECT_EQ(t.console.rowText(4),
            "    ╔═════════════════╤═════╤══════════╤══════════╤════════╤═════════╤═════╗    "_cp);
  EXPECT_EQ(t.console.rowText(5),
            "    ║ Aktie           │ Stk │ Kaufwert │ Verkauf  │ Divid. │ Gewinn  │  %  ║    "_cp);
  EXPECT_EQ(t.console.rowText(6),
            "    ╠═════════════════╪═════╪══════════╪══════════╪════════╪═════════╪═════╣    "_cp);
  // 505 bought, 445.50 proceeds: a loss of 59.50, -11.8 %.
  EXPECT_EQ(t.console.rowText(8),
            "    ║ Siemens         │  10 │   505.00 │   445.50 │   0.00 │  -59.50 │ -12 ║    "_cp);
  // 408 bought, 514 proceeds, 7.25 income: 113.25, 27.8 %.
  EXPECT_EQ(t.console.rowText(9),
            "    ║ Daimler Benz    │   4 │   408.00 │   514.00 │   7.25 │  113.25 │  28 ║    "_cp);
  EXPECT_EQ(t.console.rowText(10), emptyRow());
  EXPECT_EQ(t.console.rowText(21),
            "    ╚═════════════════╧═════╧══════════╧══════════╧════════╧═════════╧═════╝    "_cp);
  EXPECT_EQ(t.attrAt(8, 7), YELLOW);
  EXPECT_EQ(t.attrAt(4, 5), 3);
  EXPECT_EQ(t.attrAt(5, 31), 7);
  EXPECT_EQ(t.textAt(23, 3, 27), "Weiter mit beliebiger Taste");
}

TEST(TransactionsView, ThirteenSalesTwoPages) {
  std::string file;
  for (int k = 1; k <= 13; ++k) {
    file += recordBytes(sale("Verkauf" + std::to_string(k), k, 10, 0, 12, 0, 0));
  }
  LoadedPortfolio p(file);
  TestSession& t = p.t;
  t.portfolio.appendHolding(makeHolding("Bleibt", 3, 20));
  t.portfolio.cash = 77;
  t.portfolio.changed = true;
  const Portfolio before = t.portfolio;

  ASSERT_FALSE(runView(t, 0));
  EXPECT_EQ(t.textAt(19, 7, 15), "Verkauf12      ");
  EXPECT_EQ(t.textAt(23, 3, 57), "Weiter mit beliebiger Taste" + std::string(30, ' '));
  EXPECT_EQ(t.attrAt(23, 3), 7);

  ASSERT_FALSE(runView(t, 1));
  EXPECT_EQ(t.textAt(8, 7, 15), "Verkauf13      ");
  EXPECT_EQ(t.textAt(8, 25, 3), " 13");
  for (int row = 9; row <= 19; ++row) {
    EXPECT_EQ(t.console.rowText(row), emptyRow()) << row;
  }

  // Three keys in all; the view leaves the portfolio as it was, its working record aside.
  EXPECT_TRUE(runView(t, 3));
  EXPECT_EQ(t.keys.keysLeft(), 1u);
  EXPECT_EQ(t.portfolio.holdings, before.holdings);
  EXPECT_EQ(t.portfolio.holdingCount, 1);
  EXPECT_EQ(t.portfolio.cash, 77);
  EXPECT_TRUE(t.portfolio.changed);
  EXPECT_EQ(t.portfolio.fileName, "depot.dpt");
  EXPECT_EQ(fieldText(t.portfolio.saleRecord.name), "Verkauf13      ");
  EXPECT_EQ(p.dir.readFile("depot.tkt"), file);
}

TEST(TransactionsView, IncompleteLastRecordIsNotShown) {
  std::string file = recordBytes(sale("Siemens", 10, 50, 5, 45, 4.5f, 0)) +
                     recordBytes(sale("BASF", 4, 100, 8, 130, 6, 0)) +
                     recordBytes(sale("Kaputt", 1, 1, 1, 1, 1, 1)).substr(0, 30);
  LoadedPortfolio p(file);
  ASSERT_FALSE(runView(p.t, 0));
  EXPECT_EQ(p.t.textAt(9, 7, 4), "BASF");
  EXPECT_EQ(p.t.console.rowText(10), emptyRow());
}

TEST(TransactionsView, MissingFileGivesAnEmptyTable) {
  TempDirectory dir;
  TestSession t;
  t.portfolio.fileLoaded = true;
  t.portfolio.fileName = "depot.dpt";
  EXPECT_TRUE(runView(t, 1));
  EXPECT_EQ(t.console.rowText(8), emptyRow());
  EXPECT_FALSE(dir.exists("depot.tkt"));  // the view only reads: nothing is created
}

TEST(TransactionsView, ZeroPurchaseValueLeavesThePercentBlank) {
  LoadedPortfolio p(recordBytes(sale("Gratis", 5, 0, 0, 3, 0, 0)));
  ASSERT_FALSE(runView(p.t, 0));
  EXPECT_EQ(p.t.textAt(8, 61, 8), "   15.00");
  EXPECT_EQ(p.t.textAt(8, 71, 4), "    ");
}

}  // namespace
}  // namespace depot
