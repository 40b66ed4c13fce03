#include <gtest/gtest.h>

#include "operations/operations.h"
#include "strings/cp437.h"
#include "support/test_session.h"

namespace depot {
namespace {

using testing::makeHolding;
using testing::TestSession;

struct ChangeTargetPriceTest : ::testing::Test {
  TestSession t;
  void SetUp() override {
    t.portfolio.appendHolding(makeHolding("Siemens", 10, 100, 0, "01.02.93", 110));
    t.portfolio.appendHolding(makeHolding("BASF", 20, 12.5f, 0, "02.03.93", 15.25f));
    t.portfolio.holding(2).currentQuote = 13;
  }
};

TEST_F(ChangeTargetPriceTest, ShowsTheHoldingAndKeepsTheTargetOnEnter) {
  t.keys.extended(SCAN_UP).enter();
  t.keys.enter().enter().key('x');
  changeTargetPrice(t.session);

  EXPECT_EQ(t.portfolio.holding(2).targetPrice, 15.25f);
  EXPECT_TRUE(t.portfolio.changed);
  EXPECT_EQ(t.textAt(2, 55, 16), "Kursziele ändern"_cp);
  EXPECT_EQ(t.textAt(11, 28, 22), "Aktie: BASF           ");
  EXPECT_EQ(t.textAt(12, 28, 16), "Kaufkurs:  12.5 ");
  EXPECT_EQ(t.textAt(13, 28, 23), "Altes Kursziel:  15.25 ");
  EXPECT_EQ(t.textAt(14, 28, 20), "Aktueller Kurs:  13 ");
  EXPECT_EQ(t.textAt(15, 28, 24), "Neues Kursziel:   15.25 ");  // the field, prefilled
  for (int row : {11, 12, 13, 14}) {
    EXPECT_EQ(t.attrAt(row, 28), 7) << row;
  }
  EXPECT_EQ(t.attrAt(11, 35), 4);
  EXPECT_EQ(t.attrAt(12, 38), 4);
  EXPECT_EQ(t.attrAt(13, 44), 4);
  EXPECT_EQ(t.attrAt(14, 44), 4);
  EXPECT_EQ(t.attrAt(15, 45), 4);
  EXPECT_EQ(t.textAt(17, 26, 1), "\xc8");  // the entry box has the chooser's place and size
  EXPECT_EQ(t.textAt(23, 3, 28), "Weiter mit beliebiger Taste.");
  EXPECT_EQ(t.keys.keysLeft(), 0u);
}

TEST_F(ChangeTargetPriceTest, TypedDigitReplacesTheTarget) {
  t.keys.enter().type("120").enter().enter().key('x');
  changeTargetPrice(t.session);
  EXPECT_EQ(t.portfolio.holding(1).targetPrice, 120.0f);
  EXPECT_EQ(t.portfolio.holding(2).targetPrice, 15.25f);
}

TEST_F(ChangeTargetPriceTest, EmptiedTargetStoresZero) {
  t.keys.enter().key(KEY_CTRL_Y).enter().enter().key('x');
  changeTargetPrice(t.session);
  EXPECT_EQ(t.portfolio.holding(1).targetPrice, 0.0f);
  EXPECT_TRUE(t.portfolio.changed);
}

// A plain form wider than the field still comes back whole on Enter.
TEST_F(ChangeTargetPriceTest, TargetWiderThanTheFieldIsKept) {
  t.portfolio.holding(1).targetPrice = 1234.56f;
  t.keys.enter().enter().enter().key('x');
  changeTargetPrice(t.session);
  EXPECT_EQ(t.portfolio.holding(1).targetPrice, 1234.56f);
  EXPECT_EQ(t.textAt(13, 28, 25), "Altes Kursziel:  1234.56 ");
}

TEST_F(ChangeTargetPriceTest, NoOrEscapeChangesNothing) {
  t.keys.extended(SCAN_UP).enter().type("99").enter().type("n").enter();
  t.keys.enter().type("77").esc().key('x');
  changeTargetPrice(t.session);
  EXPECT_EQ(t.textAt(11, 28, 22), "Aktie: Siemens        ");  // the chooser began at the first
  EXPECT_EQ(t.portfolio.holding(1).targetPrice, 110.0f);
  EXPECT_EQ(t.portfolio.holding(2).targetPrice, 15.25f);
  EXPECT_FALSE(t.portfolio.changed);
  EXPECT_EQ(t.keys.keysLeft(), 0u);
}

TEST(ChangeTargetPrice, NoHoldingsOnlyTellsSo) {
  TestSession t;
  t.keys.key('x');
  changeTargetPrice(t.session);
  EXPECT_EQ(t.textAt(12, 12, 29), "Es sind keine Aktien im Depot");
  EXPECT_EQ(t.keys.beeps(), 1);
  EXPECT_EQ(t.keys.keysLeft(), 0u);
}

}  // namespace
}  // namespace depot
