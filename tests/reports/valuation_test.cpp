#include <gtest/gtest.h>

#include <string>

#include "reports/reports.h"
#include "strings/cp437.h"
#include "support/test_session.h"

namespace depot {
namespace {

using testing::makeHolding;
using testing::TestSession;

constexpr int BLINK_RED = 128 + 12;
constexpr int BLINK_GREEN = 128 + 10;
constexpr int YELLOW = 14;

// Runs the valuation with `keys` key presses; when they run out first, the screen is left as it
// was at that wait. Returns whether the screen was left through its last key.
bool runValuation(TestSession& t, int keys) {
  return t.runWithSpaces(showValuation, keys);
}

// A label of the balance window with its value right-aligned in the amount column.
std::string balanceRow(std::string_view label, std::string_view value) {
  std::string row(label);
  row.resize(24, ' ');
  return row + std::string(11 - value.size(), ' ') + std::string(value);
}

// A holding far from its stop-loss and its target.
Position plainHolding(std::string_view name, int quantity, float price) {
  return makeHolding(name, quantity, price, 0, "01.02.93", 10000);
}

void addHoldings(TestSession& t, int count) {
  for (int k = 1; k <= count; ++k) {
    std::string name = "Aktie" + std::to_string(k);
    t.portfolio.appendHolding(plainHolding(name, k, 100));
  }
}

TEST(Valuation, RowLayoutAndFrame) {
  TestSession t;
  Position siemens = makeHolding("Siemens", 10, 100, 0, "01.02.93", 10000);
  siemens.income = 12.5f;
  t.portfolio.appendHolding(siemens);
  ASSERT_FALSE(runValuation(t, 0));
  EXPECT_EQ(t.textAt(2, 48, 26), "Berechnung des Depotwertes");
  EXPECT_EQ(t.console.rowText(4),
            "╔═════════════════╤═════╤═════════╤═════════╤═════════╤════════╤═════════╤═════╗"_cp);
  EXPECT_EQ(t.console.rowText(5),
            "║ Aktie           │ Stk │ Kaufkurs│ K-Datum │ Akt.Kurs│ Divid. │ Gewinn  │  %  ║"_cp);
  EXPECT_EQ(t.console.rowText(6),
            "╠═════════════════╪═════╪═════════╪═════════╪═════════╪════════╪═════════╪═════╣"_cp);
  // 10 x 100 x 0.985 - 1000 + 12.5 = -2.5, which is -0.25 %.
  EXPECT_EQ(t.console.rowText(8),
            "║ Siemens         │  10 │   100.0 │ 01.02.93│   100.0 │   12.5 │   -2.50 │  -0 ║"_cp);
  EXPECT_EQ(t.console.rowText(9),
            "║                 │     │         │         │         │        │         │     ║"_cp);
  EXPECT_EQ(t.console.rowText(21),
            "╚═════════════════╧═════╧═════════╧═════════╧═════════╧════════╧═════════╧═════╝"_cp);
  EXPECT_EQ(t.attrAt(4, 1), 3);
  EXPECT_EQ(t.attrAt(5, 3), 7);
  EXPECT_EQ(t.attrAt(8, 3), YELLOW);
  EXPECT_EQ(t.attrAt(8, 65), YELLOW);
  EXPECT_EQ(t.textAt(23, 3, 27), "Weiter mit beliebiger Taste");
}

TEST(Valuation, TwelveHoldingsFillOnePage) {
  TestSession t;
  addHoldings(t, 12);
  ASSERT_FALSE(runValuation(t, 0));
  EXPECT_EQ(t.textAt(19, 3, 15), "Aktie12        ");
  EXPECT_EQ(t.textAt(23, 3, 57), "Weiter mit beliebiger Taste" + std::string(30, ' '));
  EXPECT_EQ(t.attrAt(23, 3), YELLOW);

  // The page key blanks the rows; the table then waits empty.
  TestSession u;
  addHoldings(u, 12);
  ASSERT_FALSE(runValuation(u, 1));
  for (int row = 8; row <= 19; ++row) {
    EXPECT_EQ(u.console.rowText(row),
              "║                 │     │         │         │         │        │         │     ║"_cp)
        << row;
  }
  EXPECT_EQ(u.textAt(6, 19, 1), "╪"_cp);  // the balance window is not there yet
}

TEST(Valuation, ThirteenthHoldingStartsASecondPage) {
  TestSession t;
  addHoldings(t, 13);
  ASSERT_FALSE(runValuation(t, 1));
  EXPECT_EQ(t.textAt(8, 3, 15), "Aktie13        ");
  EXPECT_EQ(t.textAt(8, 21, 3), " 13");
  EXPECT_EQ(t.textAt(9, 3, 15), std::string(15, ' '));
  // Four keys in all: the page, the end of the table, the balance, the change.
  TestSession u;
  addHoldings(u, 13);
  EXPECT_FALSE(runValuation(u, 3));
  TestSession v;
  addHoldings(v, 13);
  EXPECT_TRUE(runValuation(v, 4));
  EXPECT_EQ(v.keys.keysLeft(), 0u);
}

TEST(Valuation, StopLossAndTargetMarks) {
  struct Case {
    float stopLoss;
    float target;
    const char* marks;  // columns 18 and 19
    int attr;
  };
  for (const Case& c : {Case{40, 60,
                             " "
                             "\xb3",
                             YELLOW},
                        Case{50, 60,
                             "!"
                             "\xb3",
                             BLINK_RED},
                        Case{40, 50,
                             "?"
                             "\xb3",
                             BLINK_GREEN},
                        Case{50, 50, "!?", BLINK_GREEN}}) {
    TestSession t;
    Position p = makeHolding("BASF", 5, 50, 0, "01.02.93", c.target);
    p.stopLoss = c.stopLoss;
    t.portfolio.appendHolding(p);
    ASSERT_FALSE(runValuation(t, 0));
    EXPECT_EQ(t.textAt(8, 18, 2), c.marks) << c.stopLoss << " " << c.target;
    EXPECT_EQ(t.attrAt(8, 3), c.attr) << c.stopLoss << " " << c.target;
    if (c.marks[0] != ' ') {
      EXPECT_EQ(t.attrAt(8, 18), c.attr);
    }
    EXPECT_EQ(t.attrAt(8, 21), YELLOW);
  }
}

TEST(Valuation, SmallLossShowsMinusZeroPercent) {
  TestSession t;
  Position p = plainHolding("Hoechst", 10, 100);
  p.currentQuote = 101.5f;  // worth 999.775 net of costs
  t.portfolio.appendHolding(p);
  ASSERT_FALSE(runValuation(t, 0));
  EXPECT_EQ(t.textAt(8, 65, 8), "   -0.22");
  EXPECT_EQ(t.textAt(8, 75, 4), "  -0");
}

TEST(Valuation, ZeroPurchaseValueLeavesThePercentBlank) {
  TestSession t;
  Position gift = plainHolding("Geschenk", 4, 0);
  gift.currentQuote = 10;
  t.portfolio.appendHolding(gift);
  ASSERT_FALSE(runValuation(t, 0));
  EXPECT_EQ(t.textAt(8, 65, 8), "   39.40");
  EXPECT_EQ(t.textAt(8, 75, 4), "    ");
}

TEST(Valuation, BalanceStoresTotalsAndLeavesTheRestAlone) {
  TestSession t;
  t.portfolio.appendHolding(plainHolding("Siemens", 10, 100));   // 985
  t.portfolio.appendHolding(plainHolding("Daimler", 3, 55.5f));  // 163.9958
  t.portfolio.cash = 250;
  t.portfolio.paidInCapital = 1500;
  t.portfolio.baselineDate = "01.12.93";
  t.portfolio.baselineMarketValue = 1000;
  t.portfolio.baselineCash = 300;
  t.portfolio.baselinePaidInCapital = 1400;
  t.portfolio.baselineGainLoss = -100;
  t.portfolio.changed = false;
  const auto holdingsBefore = t.portfolio.holdings;

  ASSERT_FALSE(runValuation(t, 1));
  const float market = 985.0f + 164.0025f;
  EXPECT_FLOAT_EQ(t.portfolio.marketValue, market);
  EXPECT_FLOAT_EQ(t.portfolio.gainLoss, 250 - 1500 + market);
  EXPECT_FALSE(t.portfolio.changed);
  EXPECT_EQ(t.portfolio.holdings, holdingsBefore);

  EXPECT_EQ(t.console.rowText(6).substr(18, 43), "╔═════════════════════════════════════════╗"_cp);
  EXPECT_EQ(t.textAt(7, 21, 24), "            Depotbilanz:");
  EXPECT_EQ(t.textAt(9, 21, 35), balanceRow("Eingezahltes Kapital:", "1500.00"));
  EXPECT_EQ(t.textAt(10, 21, 35), balanceRow("Kurswert:", "1149.00"));
  EXPECT_EQ(t.textAt(11, 21, 35), balanceRow("Liquidität:"_cp, "250.00"));
  EXPECT_EQ(t.textAt(12, 21, 35), balanceRow("Depotwert:", "1399.00"));
  EXPECT_EQ(t.textAt(13, 21, 35), balanceRow("Gewinn / Verlust:", "-101.00"));
  EXPECT_EQ(t.textAt(14, 21, 35), balanceRow("Gewinn / Verlust in % :", "-6.73"));
  EXPECT_EQ(t.attrAt(9, 21), 7);
  EXPECT_EQ(t.attrAt(9, 50), YELLOW);

  TestSession u;
  u.portfolio = t.portfolio;
  ASSERT_FALSE(runValuation(u, 2));
  EXPECT_EQ(u.textAt(7, 21, 36), "Änderung seit Berechnung am 01.12.93"_cp);
  EXPECT_EQ(u.textAt(9, 21, 35), balanceRow("Eingezahltes Kapital:", "100.00"));
  EXPECT_EQ(u.textAt(10, 21, 35), balanceRow("Akt. Kurswert:", "149.00"));
  EXPECT_EQ(u.textAt(11, 21, 35), balanceRow("Liquidität:"_cp, "-50.00"));
  EXPECT_EQ(u.textAt(12, 21, 35), balanceRow("Akt. Depotwert:", "99.00"));
  EXPECT_EQ(u.textAt(13, 21, 35), balanceRow("Gewinn / Verlust:", "-1.00"));
  // -101 / 1500 - (-100 / 1400), in percent
  EXPECT_EQ(u.textAt(14, 21, 35), balanceRow("Gewinn / Verlust: in %", "0.41"));
  EXPECT_EQ(u.textAt(23, 3, 62), "Weiter mit beliebiger Taste." + std::string(34, ' '));
}

TEST(Valuation, ChangeWithoutLoadedPortfolioRepeatsTheCurrentValues) {
  TestSession t;
  t.portfolio.appendHolding(plainHolding("Siemens", 10, 100));
  t.portfolio.cash = 15;
  ASSERT_FALSE(runValuation(t, 1));
  // No capital paid in: no percentage in the balance either.
  EXPECT_EQ(t.textAt(14, 21, 35), balanceRow("Gewinn / Verlust in % :", ""));
  ASSERT_FALSE(runValuation(t, 2));
  EXPECT_EQ(t.textAt(7, 21, 36), "Änderung seit Berechnung am 20.12.93"_cp);
  EXPECT_EQ(t.textAt(10, 21, 35), balanceRow("Akt. Kurswert:", "985.00"));
  EXPECT_EQ(t.textAt(12, 21, 35), balanceRow("Akt. Depotwert:", "1000.00"));
  EXPECT_EQ(t.textAt(13, 21, 35), balanceRow("Gewinn / Verlust:", "1000.00"));
  EXPECT_EQ(t.textAt(14, 21, 35), balanceRow("Gewinn / Verlust: in %", ""));
}

TEST(Valuation, EmptyPortfolioOnlyWarns) {
  TestSession t;
  t.portfolio.marketValue = 123;
  t.portfolio.gainLoss = 45;
  EXPECT_TRUE(runValuation(t, 1));
  EXPECT_EQ(t.textAt(12, 12, 29), "Es sind keine Aktien im Depot");
  EXPECT_EQ(t.attrAt(12, 12), BLINK_RED);
  EXPECT_EQ(t.keys.beeps(), 1);
  EXPECT_EQ(t.portfolio.marketValue, 123);
  EXPECT_EQ(t.portfolio.gainLoss, 45);
}

}  // namespace
}  // namespace depot
