#include <gtest/gtest.h>

#include <string>

#include "operations/operations.h"
#include "strings/cp437.h"
#include "support/test_session.h"

namespace depot {
namespace {

using testing::makeHolding;
using testing::TestSession;

struct Purchase {
  std::string name = "Siemens";
  std::string quantity = "10";
  std::string price = "95";
  std::string expenses = "50";
  std::string date = "01.02.93";
  std::string target = "120";
};

// The six fields of one purchase, each typed and ended with Enter.
void typeFields(MemoryBackend& keys, const Purchase& p) {
  for (const std::string& field : {p.name, p.quantity, p.price, p.expenses, p.date, p.target}) {
    keys.type(field).enter();
  }
}

// A purchase confirmed with the pre-filled "j".
void typeConfirmedPurchase(MemoryBackend& keys, const Purchase& p) {
  typeFields(keys, p);
  keys.enter();
}

void answerNoMorePurchases(MemoryBackend& keys) {
  keys.type("n").enter();
}

TEST(BuyShares, RecordsTheHoldingAsTyped) {
  TestSession t;
  t.portfolio.cash = 5000;
  typeConfirmedPurchase(t.keys, {"Siemens", "10", "100", "12.5", "01.02.93", "130"});
  answerNoMorePurchases(t.keys);
  buyShares(t.session);

  ASSERT_EQ(t.portfolio.holdingCount, 1);
  const Position& h = t.portfolio.holding(1);
  EXPECT_EQ(fieldText(h.name), "Siemens        ");
  EXPECT_EQ(fieldText(h.buyDate), "01.02.93");
  EXPECT_EQ(h.quantity, 10);
  EXPECT_EQ(h.buyPrice, 100.0f);
  EXPECT_EQ(h.currentQuote, 100.0f);
  EXPECT_EQ(h.previousQuote, 100.0f);
  EXPECT_EQ(h.stopLoss, 89.0f);
  EXPECT_EQ(h.buyExpenses, 12.5f);
  EXPECT_EQ(h.targetPrice, 130.0f);
  EXPECT_EQ(h.saleExpenses, 0.0f);
  EXPECT_EQ(h.income, 0.0f);
  EXPECT_EQ(fieldText(h.saleDate), std::string(8, '\0'));
  EXPECT_EQ(t.portfolio.cash, 3987.5f);
  EXPECT_TRUE(t.portfolio.changed);
  EXPECT_EQ(t.textAt(2, 60, 13), "Aktien kaufen");
  EXPECT_EQ(t.textAt(23, 3, 21), "Weitere Käufe ? (J/N)"_cp);
}

struct BookingCase {
  float cash;
  float paidIn;
  float cashAfter;
  float paidInAfter;
};

// 10 shares at 95 with expenses 50 cost 1000.
TEST(BuyShares, BooksTheCostAgainstCashAndShortfallAsPaidInCapital) {
  const BookingCase cases[] = {
      {400, 2000, 0, 2600},      // the shortfall of 600 counts as capital paid in
      {1000, 2000, 0, 2000},     // cash exactly covers the cost
      {5000, 2000, 4000, 2000},  // cash left over
      {0, 0, 0, 1000},
  };
  for (const BookingCase& c : cases) {
    SCOPED_TRACE(c.cash);
    TestSession t;
    t.portfolio.cash = c.cash;
    t.portfolio.paidInCapital = c.paidIn;
    typeConfirmedPurchase(t.keys, {});
    answerNoMorePurchases(t.keys);
    buyShares(t.session);
    EXPECT_EQ(t.portfolio.cash, c.cashAfter);
    EXPECT_EQ(t.portfolio.paidInCapital, c.paidInAfter);
    EXPECT_EQ(t.portfolio.holdingCount, 1);
  }
}

TEST(BuyShares, SeveralPurchasesInOneGoUseTheCashLeftByTheEarlierOnes) {
  TestSession t;
  t.portfolio.cash = 1500;
  typeConfirmedPurchase(t.keys, {"Siemens", "10", "95", "50", "01.02.93", ""});
  t.keys.type("j").enter();
  typeConfirmedPurchase(t.keys, {"BASF", "4", "250", "0", "02.02.93", ""});
  answerNoMorePurchases(t.keys);
  buyShares(t.session);

  ASSERT_EQ(t.portfolio.holdingCount, 2);
  EXPECT_EQ(fieldText(t.portfolio.holding(1).name), "Siemens        ");
  EXPECT_EQ(fieldText(t.portfolio.holding(2).name), "BASF           ");
  EXPECT_EQ(t.portfolio.cash, 0.0f);
  EXPECT_EQ(t.portfolio.paidInCapital, 500.0f);
}

TEST(BuyShares, EntryBoxShowsItsLabels) {
  TestSession t;  // no keys: the dialog stops in the name field
  EXPECT_THROW(buyShares(t.session), ScriptExhausted);
  EXPECT_EQ(t.textAt(23, 3, 19), "Abbrechen mit <ESC>");
  EXPECT_EQ(t.textAt(11, 30, 6), "Aktie:");
  EXPECT_EQ(t.textAt(12, 30, 10), "Stückzahl:"_cp);
  EXPECT_EQ(t.textAt(13, 30, 9), "Kaufkurs:");
  EXPECT_EQ(t.textAt(14, 30, 7), "Spesen:");
  EXPECT_EQ(t.textAt(15, 30, 10), "Kaufdatum:");
  EXPECT_EQ(t.textAt(16, 30, 9), "Kursziel:");
  EXPECT_EQ(t.attrAt(11, 37), 4);  // the name field, shown in red
  EXPECT_EQ(t.attrAt(11, 51), 4);
  EXPECT_EQ(t.attrAt(11, 52), 3);
}

TEST(BuyShares, MalformedDateIsRefusedInRedAndAskedAgainFromToday) {
  for (const std::string bad : {"1.2.93", "01.0293."}) {
    SCOPED_TRACE(bad);
    TestSession t;
    Purchase p;
    t.keys.type(p.name).enter().type(p.quantity).enter().type(p.price).enter();
    t.keys.type(p.expenses).enter().type(bad).enter();
    EXPECT_THROW(buyShares(t.session), ScriptExhausted);  // stops in the date field again

    EXPECT_EQ(t.textAt(23, 3, 45), "Falsches Format! Eingabe in der Form TT.MM.JJ");
    EXPECT_EQ(t.attrAt(23, 3), 4);
    EXPECT_EQ(t.keys.beeps(), 1);
    EXPECT_EQ(t.textAt(15, 41, 8), "20.12.93");
    EXPECT_EQ(t.portfolio.holdingCount, 0);
    EXPECT_EQ(t.console.foreground(), 7);
  }
}

TEST(BuyShares, DateIsTestedForItsFormOnly) {
  TestSession t;
  Purchase p;
  p.date = "01.0293.";
  typeFields(t.keys, p);
  t.keys.type("99.99.99").enter().type(p.target).enter();  // the refused date, then a new one
  t.keys.enter();
  answerNoMorePurchases(t.keys);
  buyShares(t.session);

  ASSERT_EQ(t.portfolio.holdingCount, 1);
  EXPECT_EQ(fieldText(t.portfolio.holding(1).buyDate), "99.99.99");
  EXPECT_EQ(t.portfolio.holding(1).targetPrice, 120.0f);
}

TEST(BuyShares, AcceptedDateClearsTheFormatMessage) {
  TestSession t;
  Purchase p;
  t.keys.type(p.name).enter().type(p.quantity).enter().type(p.price).enter();
  t.keys.type(p.expenses).enter().type("1.2.93").enter();
  t.keys.enter();                                       // today's date, as offered again
  EXPECT_THROW(buyShares(t.session), ScriptExhausted);  // stops in the target field
  EXPECT_EQ(t.textAt(23, 3, 50), "Abbrechen mit <ESC>" + std::string(31, ' '));
}

TEST(BuyShares, TodayIsOfferedAsTheDate) {
  TestSession t;
  Purchase p;
  p.date = "";  // Enter keeps the offered date
  typeConfirmedPurchase(t.keys, p);
  answerNoMorePurchases(t.keys);
  buyShares(t.session);
  EXPECT_EQ(fieldText(t.portfolio.holding(1).buyDate), "20.12.93");
}

TEST(BuyShares, EscInAFieldBooksNothing) {
  TestSession t;
  t.portfolio.cash = 400;
  t.portfolio.paidInCapital = 2000;
  t.keys.type("Siemens").enter().type("10").enter().type("95").esc();
  answerNoMorePurchases(t.keys);
  buyShares(t.session);

  EXPECT_EQ(t.portfolio.holdingCount, 0);
  EXPECT_EQ(t.portfolio.cash, 400.0f);
  EXPECT_EQ(t.portfolio.paidInCapital, 2000.0f);
  EXPECT_FALSE(t.portfolio.changed);
  EXPECT_EQ(t.textAt(23, 3, 21), "Weitere Käufe ? (J/N)"_cp);
  EXPECT_EQ(t.keys.keysLeft(), 0u);
}

TEST(BuyShares, EscAtTheConfirmationIsNotARefusal) {
  TestSession t;
  typeFields(t.keys, {});
  t.keys.esc();  // only the answer text counts, and it is still "j"
  answerNoMorePurchases(t.keys);
  buyShares(t.session);
  EXPECT_EQ(t.portfolio.holdingCount, 1);
}

TEST(BuyShares, NoAtTheConfirmationStartsTheSamePurchaseAgainWithEmptyFields) {
  TestSession t;
  t.portfolio.cash = 5000;
  typeFields(t.keys, {});
  t.keys.type("n").enter();
  // Enter in every field: the fields start empty, the date from today.
  for (int field = 0; field < 6; ++field)
    t.keys.enter();
  t.keys.enter();
  answerNoMorePurchases(t.keys);
  buyShares(t.session);

  ASSERT_EQ(t.portfolio.holdingCount, 1);
  const Position& h = t.portfolio.holding(1);
  EXPECT_EQ(fieldText(h.name), std::string(15, ' '));
  EXPECT_EQ(h.quantity, 0);
  EXPECT_EQ(h.buyPrice, 0.0f);
  EXPECT_EQ(h.buyExpenses, 0.0f);
  EXPECT_EQ(fieldText(h.buyDate), "20.12.93");
  EXPECT_EQ(h.targetPrice, 0.0f);
  EXPECT_EQ(t.portfolio.cash, 5000.0f);  // a purchase of nothing is still booked
  EXPECT_TRUE(t.portfolio.changed);
}

TEST(BuyShares, FiftiethHoldingIsTheLast) {
  TestSession t;
  for (int k = 1; k <= 49; ++k)
    t.portfolio.appendHolding(makeHolding("Alt", 1, 10));
  typeConfirmedPurchase(t.keys, {});
  t.keys.type("j").enter();
  EXPECT_THROW(buyShares(t.session), ScriptExhausted);  // waits for a key at the limit

  EXPECT_EQ(t.portfolio.holdingCount, 50);
  EXPECT_EQ(fieldText(t.portfolio.holding(50).name), "Siemens        ");
  EXPECT_EQ(t.textAt(23, 3, 52), "Speicherlimit erreicht, keine weiteren Käufe möglich"_cp);
  EXPECT_EQ(t.keys.beeps(), 1);
}

TEST(BuyShares, AtTheLimitOnlyTheQuestionForFurtherPurchasesRemains) {
  TestSession t;
  for (int k = 1; k <= 50; ++k)
    t.portfolio.appendHolding(makeHolding("Alt", 1, 10));
  t.keys.extended(SCAN_DOWN);  // any key, an extended one too
  t.keys.type("j").enter().key('x');
  answerNoMorePurchases(t.keys);
  buyShares(t.session);
  EXPECT_EQ(t.portfolio.holdingCount, 50);
  EXPECT_FALSE(t.portfolio.changed);
  EXPECT_EQ(t.keys.beeps(), 2);
  EXPECT_EQ(t.textAt(23, 3, 21), "Weitere Käufe ? (J/N)"_cp);
  EXPECT_EQ(t.textAt(23, 27, 36), std::string(36, ' '));  // the limit message is gone
}

}  // namespace
}  // namespace depot
