#include <gtest/gtest.h>

#include <string>

#include "operations/operations.h"
#include "strings/cp437.h"
#include "support/test_session.h"

namespace depot {
namespace {

using testing::makeHolding;
using testing::TestSession;

// One run of the dialog over the portfolio with the given keys for the quote fields, then the
// key for the closing prompt.
void runWithQuotes(TestSession& t, MemoryBackend& keys) {
  keys.key('x');
  enterQuotes(t.session);
  EXPECT_EQ(keys.keysLeft(), 0u);
}

TEST(EnterQuotes, WalksEveryHoldingInListOrder) {
  TestSession t;
  t.portfolio.appendHolding(makeHolding("Siemens", 10, 100));
  t.portfolio.appendHolding(makeHolding("BASF", 5, 200));
  t.portfolio.appendHolding(makeHolding("Bayer", 1, 300));
  t.keys.type("101").enter().type("202.5").enter().type(".5").enter();
  runWithQuotes(t, t.keys);

  const float quotes[] = {101, 202.5f, 0.5f};
  const float previous[] = {100, 200, 300};
  for (int k = 1; k <= 3; ++k) {
    EXPECT_EQ(t.portfolio.holding(k).currentQuote, quotes[k - 1]) << k;
    EXPECT_EQ(t.portfolio.holding(k).previousQuote, previous[k - 1]) << k;
  }
  EXPECT_TRUE(t.portfolio.changed);
  EXPECT_EQ(t.textAt(2, 55, 20), "Aktienkurse eingeben");
  EXPECT_EQ(t.textAt(23, 3, 28), "Weiter mit beliebiger Taste.");
}

TEST(EnterQuotes, ShowsNameAndQuoteInTheEntryBox) {
  TestSession t;
  t.portfolio.appendHolding(makeHolding("Siemens", 10, 412.5f));
  EXPECT_THROW(enterQuotes(t.session), ScriptExhausted);  // stops in the quote field
  EXPECT_EQ(t.textAt(13, 27, 17), "Siemens         :");
  EXPECT_EQ(t.textAt(13, 45, 7), " 412.5 ");
  EXPECT_EQ(t.attrAt(13, 45), 4);
  EXPECT_EQ(t.textAt(23, 3, 19), "Abbrechen mit <ESC>");
}

TEST(EnterQuotes, TrailingStopLossRisesButNeverFalls) {
  TestSession t;
  t.portfolio.appendHolding(makeHolding("Siemens", 10, 100));
  ASSERT_EQ(t.portfolio.holding(1).stopLoss, 89.0f);
  Position& h = t.portfolio.holding(1);

  t.keys.type("120").enter();
  runWithQuotes(t, t.keys);
  EXPECT_FLOAT_EQ(h.stopLoss, 106.8f);
  const float raised = h.stopLoss;

  // 110 (97.9), the same quote again and a fall never lower it.
  for (const char* quote : {"110", "120", "50"}) {
    SCOPED_TRACE(quote);
    t.keys.type(quote).enter();
    runWithQuotes(t, t.keys);
    EXPECT_EQ(h.stopLoss, raised);
  }
  EXPECT_EQ(h.currentQuote, 50.0f);
  EXPECT_EQ(h.previousQuote, 120.0f);

  t.keys.type("130").enter();
  runWithQuotes(t, t.keys);
  EXPECT_FLOAT_EQ(h.stopLoss, 115.7f);
}

TEST(EnterQuotes, EnterWithoutTypingKeepsTheQuoteShown) {
  // 1234.56 and 1234567 give texts of 8 characters with their sign blank, 1234.567 one of 9:
  // longer than the field of 7.
  for (const float quote : {12.5f, 0.25f, 1234.56f, 1234.567f, 1234567.0f}) {
    SCOPED_TRACE(quote);
    TestSession t;
    t.portfolio.appendHolding(makeHolding("Siemens", 10, 100));
    t.portfolio.holding(1).currentQuote = quote;
    t.keys.enter();
    runWithQuotes(t, t.keys);
    EXPECT_EQ(t.portfolio.holding(1).currentQuote, quote);
    EXPECT_EQ(t.portfolio.holding(1).previousQuote, quote);
    EXPECT_TRUE(t.portfolio.changed);
  }
}

TEST(EnterQuotes, FirstTypedCharacterReplacesTheShownQuote) {
  TestSession t;
  t.portfolio.appendHolding(makeHolding("Siemens", 10, 1234.56f));
  t.portfolio.appendHolding(makeHolding("BASF", 10, 100));
  t.keys.type("9").enter().type(".5").enter();
  runWithQuotes(t, t.keys);
  EXPECT_EQ(t.portfolio.holding(1).currentQuote, 9.0f);
  EXPECT_EQ(t.portfolio.holding(2).currentQuote, 0.5f);
}

TEST(EnterQuotes, EmptiedFieldGivesZeroAndKeepsTheStopLoss) {
  TestSession t;
  t.portfolio.appendHolding(makeHolding("Siemens", 10, 100));
  t.keys.key(KEY_CTRL_Y).enter();  // cuts the whole field
  runWithQuotes(t, t.keys);
  EXPECT_EQ(t.portfolio.holding(1).currentQuote, 0.0f);
  EXPECT_EQ(t.portfolio.holding(1).previousQuote, 100.0f);
  EXPECT_EQ(t.portfolio.holding(1).stopLoss, 89.0f);
  EXPECT_TRUE(t.portfolio.changed);
}

TEST(EnterQuotes, EscKeepsTheQuotesFromThereOn) {
  TestSession t;
  t.portfolio.appendHolding(makeHolding("Siemens", 10, 100));
  t.portfolio.appendHolding(makeHolding("BASF", 5, 200));
  t.portfolio.appendHolding(makeHolding("Bayer", 1, 300));
  t.keys.type("120").enter().type("250").esc();
  runWithQuotes(t, t.keys);
  EXPECT_EQ(t.portfolio.holding(1).currentQuote, 120.0f);
  EXPECT_EQ(t.portfolio.holding(2).currentQuote, 200.0f);
  EXPECT_EQ(t.portfolio.holding(2).previousQuote, 200.0f);
  EXPECT_EQ(t.portfolio.holding(3).currentQuote, 300.0f);
  EXPECT_TRUE(t.portfolio.changed);

  TestSession u;
  u.portfolio.appendHolding(makeHolding("Siemens", 10, 100));
  u.keys.type("120").esc();
  runWithQuotes(u, u.keys);
  EXPECT_EQ(u.portfolio.holding(1).currentQuote, 100.0f);
  EXPECT_FALSE(u.portfolio.changed);
}

TEST(EnterQuotes, WithoutHoldingsOnlyTheMessage) {
  TestSession t;
  t.keys.extended(SCAN_UP);  // any key ends it, an extended one too
  enterQuotes(t.session);
  EXPECT_EQ(t.keys.keysLeft(), 0u);
  EXPECT_EQ(t.textAt(12, 12, 29), "Es sind keine Aktien im Depot");
  EXPECT_EQ(t.attrAt(12, 12), 128 + 12);
  EXPECT_EQ(t.keys.beeps(), 1);
  EXPECT_EQ(t.textAt(13, 45, 7), std::string(7, ' '));  // no entry box, no field
  EXPECT_EQ(t.textAt(23, 3, 28), "Weiter mit beliebiger Taste.");
  EXPECT_FALSE(t.portfolio.changed);
}

}  // namespace
}  // namespace depot
