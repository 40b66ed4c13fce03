#include <gtest/gtest.h>

#include "console/memory_backend.h"
#include "operations/operations.h"
#include "portfolio/portfolio_files.h"
#include "strings/cp437.h"
#include "support/temp_directory.h"
#include "support/test_session.h"

namespace depot {
namespace {

using testing::makeHolding;
using testing::recordBytes;
using testing::TempDirectory;
using testing::TestSession;

// The holding as the sale dialog leaves it once price, expenses and date are typed.
Position withSaleFields(Position holding, float price, float expenses) {
  holding.currentQuote = price;
  holding.saleExpenses = expenses;
  setField(holding.saleDate, "20.12.93");
  return holding;
}

struct SellSharesTest : ::testing::Test {
  TempDirectory dir;  // the working directory of the test
  TestSession t;
  Portfolio& portfolio = t.portfolio;

  void SetUp() override { portfolio.cash = 1000; }

  // Quantity, price and expenses typed, the proposed date and the preset "j" taken.
  void typeSale(std::string_view quantity, std::string_view price, std::string_view expenses) {
    t.keys.type(quantity).enter().type(price).enter().type(expenses).enter();
    t.keys.enter().enter();
  }
};

TEST_F(SellSharesTest, WholeSecondOfThreeHoldings) {
  portfolio.appendHolding(makeHolding("Siemens", 10, 100));
  Position basf = makeHolding("BASF", 20, 50, 10, "02.03.93", 60);
  basf.income = 7;
  basf.reserved = 0x1234;
  portfolio.appendHolding(basf);
  const Position bayer = makeHolding("Bayer", 5, 30);
  portfolio.appendHolding(bayer);

  t.keys.extended(SCAN_UP).enter();
  typeSale("20", "15", "5");
  t.keys.key('x');
  sellShares(t.session);

  ASSERT_EQ(portfolio.holdingCount, 2);
  EXPECT_EQ(fieldText(portfolio.holding(1).name), "Siemens        ");
  EXPECT_EQ(portfolio.holding(2), bayer);
  EXPECT_EQ(portfolio.cash, 1000.0f + 20 * 15 - 5);
  EXPECT_TRUE(portfolio.changed);

  // The first sale after start-up names the portfolio and creates Depot.tkt right here.
  EXPECT_EQ(portfolio.fileName, defaultPortfolioPath());
  EXPECT_EQ(dir.list(), std::vector<std::string>{"Depot.tkt"});
  EXPECT_EQ(dir.readFile("Depot.tkt"), recordBytes(withSaleFields(basf, 15, 5)));

  EXPECT_EQ(t.textAt(9, 48, 15), "BASF           ");  // the result window stays
  EXPECT_EQ(t.textAt(23, 3, 58), "Weiter mit beliebiger Taste." + std::string(30, ' '));
  EXPECT_EQ(t.keys.keysLeft(), 0u);
}

TEST_F(SellSharesTest, FortyOfAHundredSharesAppendsToTheTransactions) {
  Position siemens = makeHolding("Siemens", 100, 10, 30, "15.01.90");
  siemens.income = 50;
  portfolio.appendHolding(siemens);
  portfolio.fileName = dir.dosPath() + "\\KONTO.dpt";
  const std::string earlier(67, 'A');
  dir.writeFile("KONTO.tkt", earlier);

  t.keys.enter();
  typeSale("40", "12", "15");
  t.keys.key('x');
  sellShares(t.session);

  Position record = withSaleFields(siemens, 12, 15);
  record.quantity = 40;
  record.buyExpenses = 12;
  record.income = 20;
  EXPECT_EQ(dir.readFile("KONTO.tkt"), earlier + recordBytes(record));
  EXPECT_EQ(portfolio.saleRecord, record);

  ASSERT_EQ(portfolio.holdingCount, 1);
  Position kept = withSaleFields(siemens, 12, 15);
  kept.quantity = 60;
  kept.buyExpenses = 18;
  kept.income = 30;
  EXPECT_EQ(portfolio.holding(1), kept);
  EXPECT_EQ(portfolio.cash, 1465.0f);
  EXPECT_EQ(portfolio.fileName, dir.dosPath() + "\\KONTO.dpt");

  // The window saw the whole holding's quantity and purchase expenses.
  EXPECT_EQ(t.textAt(10, 46, 11), "     412.00");
  EXPECT_EQ(t.textAt(11, 46, 11), "     465.00");
  EXPECT_EQ(t.textAt(15, 41, 4), "  47");
}

TEST_F(SellSharesTest, EmptyQuantitySellsNothingButTheExpenses) {
  Position siemens = makeHolding("Siemens", 100, 10, 30);
  siemens.income = 50;
  portfolio.appendHolding(siemens);

  t.keys.enter();
  typeSale("", "12", "15");
  t.keys.key('x');
  sellShares(t.session);

  Position record = withSaleFields(siemens, 12, 15);
  record.quantity = 0;
  record.buyExpenses = 0;
  record.income = 0;
  EXPECT_EQ(dir.readFile("Depot.tkt"), recordBytes(record));
  EXPECT_EQ(portfolio.holding(1), withSaleFields(siemens, 12, 15));
  EXPECT_EQ(portfolio.cash, 985.0f);
  EXPECT_TRUE(portfolio.changed);
  EXPECT_EQ(t.textAt(13, 46, 11), std::string(11, ' '));  // no cost, no percentage
}

TEST_F(SellSharesTest, QuantityAboveTheHoldingIsAskedAgain) {
  portfolio.appendHolding(makeHolding("BASF", 20, 50));
  t.keys.enter().type("25").enter();
  EXPECT_THROW(sellShares(t.session), ScriptExhausted);  // stopped at the message's key
  EXPECT_EQ(t.textAt(23, 3, 61),
            "Sie besitzen nur  20 Stücke !!!  Weiter mit beliebiger Taste."_cp);
  EXPECT_EQ(t.keys.beeps(), 1);

  TestSession again;
  again.portfolio.appendHolding(makeHolding("BASF", 20, 50));
  again.keys.enter().type("25").enter().key('x');
  again.keys.type("20").enter().type("60").enter().enter().enter().enter().key('x');
  sellShares(again.session);
  EXPECT_EQ(again.portfolio.holdingCount, 0);
  EXPECT_EQ(again.portfolio.cash, 1200.0f);
  EXPECT_EQ(again.keys.keysLeft(), 0u);
}

TEST_F(SellSharesTest, NoAtTheConfirmationLeadsBackToTheList) {
  portfolio.appendHolding(makeHolding("Siemens", 10, 100));
  portfolio.appendHolding(makeHolding("BASF", 20, 40));
  t.keys.extended(SCAN_UP).enter();
  t.keys.type("5").enter().type("50").enter().type("1").enter().enter();
  t.keys.type("n").enter();
  t.keys.esc().key('x');
  sellShares(t.session);

  EXPECT_EQ(t.textAt(11, 38, 15), "Siemens        ");  // the first holding on the arrow row
  EXPECT_EQ(t.textAt(12, 38, 15), "BASF           ");
  // The typed sale price stands as the current quote; nothing is booked or written.
  EXPECT_EQ(portfolio.holding(2).currentQuote, 50.0f);
  EXPECT_EQ(portfolio.holding(2).quantity, 20);
  EXPECT_EQ(portfolio.holdingCount, 2);
  EXPECT_EQ(portfolio.cash, 1000.0f);
  EXPECT_FALSE(portfolio.changed);
  EXPECT_TRUE(portfolio.fileName.empty());
  EXPECT_TRUE(dir.list().empty());
  EXPECT_EQ(t.keys.keysLeft(), 0u);
}

TEST_F(SellSharesTest, EscapeInTheDateKeepsTheTypedPrice) {
  portfolio.appendHolding(makeHolding("Siemens", 10, 100));
  t.keys.enter().type("5").enter().type("50").enter().enter().esc().key('x');
  sellShares(t.session);
  EXPECT_EQ(portfolio.holding(1).currentQuote, 50.0f);
  EXPECT_EQ(portfolio.holding(1).quantity, 10);
  EXPECT_FALSE(portfolio.changed);
  EXPECT_TRUE(dir.list().empty());
  EXPECT_EQ(t.textAt(23, 3, 28), "Weiter mit beliebiger Taste.");
}

TEST_F(SellSharesTest, MalformedDateIsAskedAgainFromToday) {
  portfolio.appendHolding(makeHolding("Siemens", 10, 100));
  t.keys.enter().type("5").enter().type("50").enter().enter().type("1.2.93").enter();
  EXPECT_THROW(sellShares(t.session), ScriptExhausted);  // stopped in the date field again
  EXPECT_EQ(t.textAt(23, 3, 45), "Falsches Format! Eingabe in der Form TT.MM.JJ");
  EXPECT_EQ(t.attrAt(23, 3), 4);
  EXPECT_EQ(t.textAt(15, 43, 8), "20.12.93");
  EXPECT_EQ(t.keys.beeps(), 1);
}

// A transactions file that cannot be written books nothing: the portfolio is as it was before
// the booking, name included, and only the typed sale fields stay, as after an abandoned sale.
TEST_F(SellSharesTest, FailedAppendBooksNothing) {
  dir.makeDirectory("Depot.tkt");
  for (const char* quantity : {"40", "100"}) {
    SCOPED_TRACE(quantity);
    TestSession s;
    Position siemens = makeHolding("Siemens", 100, 10, 30);
    siemens.income = 50;
    s.portfolio.appendHolding(siemens);
    s.portfolio.cash = 1000;

    s.keys.enter().type(quantity).enter().type("12").enter().type("15").enter();
    s.keys.enter().enter();
    s.keys.key('x');  // the key after the message ends the dialog
    sellShares(s.session);

    EXPECT_EQ(s.textAt(23, 3, 73),
              "Schreibfehler Transaktionsdatei, Verkauf nicht gebucht. Weiter mit Taste.");
    EXPECT_EQ(s.attrAt(23, 3), 4);
    EXPECT_EQ(s.keys.beeps(), 1);
    EXPECT_EQ(s.keys.keysLeft(), 0u);
    ASSERT_EQ(s.portfolio.holdingCount, 1);
    EXPECT_EQ(s.portfolio.holding(1), withSaleFields(siemens, 12, 15));
    EXPECT_EQ(s.portfolio.cash, 1000.0f);
    EXPECT_FALSE(s.portfolio.changed);
    EXPECT_TRUE(s.portfolio.fileName.empty());
    EXPECT_EQ(s.portfolio.saleRecord, Position{});
  }
  EXPECT_EQ(dir.list(), std::vector<std::string>{"Depot.tkt"});
}

// A portfolio that already has a name keeps it when its transactions file cannot be created.
TEST_F(SellSharesTest, FailedAppendKeepsAGivenName) {
  const std::string name = dir.dosPath() + "\\FEHLT\\KONTO.dpt";  // no such directory
  portfolio.fileName = name;
  portfolio.appendHolding(makeHolding("BASF", 20, 50));
  t.keys.enter();
  typeSale("20", "60", "0");
  t.keys.key('x');
  sellShares(t.session);
  EXPECT_EQ(t.attrAt(23, 3), 4);
  EXPECT_EQ(portfolio.fileName, name);
  EXPECT_EQ(portfolio.holdingCount, 1);
  EXPECT_EQ(portfolio.cash, 1000.0f);
  EXPECT_FALSE(portfolio.changed);
  EXPECT_TRUE(dir.list().empty());
  EXPECT_EQ(t.keys.keysLeft(), 0u);
}

TEST_F(SellSharesTest, NoHoldingsOnlyTellsSo) {
  t.keys.key('x');
  sellShares(t.session);
  EXPECT_EQ(t.textAt(2, 60, 16), "Aktien verkaufen");
  EXPECT_EQ(t.textAt(12, 12, 29), "Es sind keine Aktien im Depot");
  EXPECT_EQ(t.keys.beeps(), 1);
  EXPECT_EQ(t.keys.keysLeft(), 0u);
}

}  // namespace
}  // namespace depot
