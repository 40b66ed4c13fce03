#include <gtest/gtest.h>

#include "operations/operations.h"
#include "support/test_session.h"

namespace depot {
namespace {

using testing::makeHolding;
using testing::TestSession;

// The date and name columns of one list row.
std::string listRow(const TestSession& t, int row) {
  return t.textAt(row, 28, 8) + "|" + t.textAt(row, 38, 15);
}

const std::string BLANK_ROW = std::string(8, ' ') + "|" + std::string(15, ' ');

TEST(ChooseHolding, OneHoldingIgnoresTheArrows) {
  TestSession t;
  t.portfolio.appendHolding(makeHolding("Siemens", 10, 100, 0, "03.04.93"));
  t.keys.extended(SCAN_UP).extended(SCAN_DOWN).enter();

  EXPECT_EQ(chooseHolding(t.session), 1);

  EXPECT_EQ(t.textAt(9, 26, 1), "\xc9");  // the double frame at column 26, row 9
  EXPECT_EQ(t.textAt(17, 54, 1), "\xbc");
  EXPECT_EQ(t.textAt(11, 24, 1), "\x1a");
  EXPECT_EQ(t.textAt(11, 56, 1), "\x1b");
  EXPECT_EQ(listRow(t, 11), "03.04.93|Siemens        ");
  for (int row = 12; row <= 15; ++row)
    EXPECT_EQ(listRow(t, row), BLANK_ROW) << row;
  EXPECT_EQ(t.keys.keysLeft(), 0u);
}

TEST(ChooseHolding, SevenHoldingsScrollUpToTheLastAndBack) {
  TestSession t;
  for (int i = 1; i <= 7; ++i) {
    t.portfolio.appendHolding(
        makeHolding("Aktie " + std::to_string(i), i, 10, 0, "0" + std::to_string(i) + ".01.93"));
  }
  for (int i = 0; i < 7; ++i)
    t.keys.extended(SCAN_UP);  // the seventh Up is ignored
  t.keys.enter();
  EXPECT_EQ(chooseHolding(t.session), 7);
  EXPECT_EQ(listRow(t, 11), "07.01.93|Aktie 7        ");
  for (int row = 12; row <= 15; ++row)
    EXPECT_EQ(listRow(t, row), BLANK_ROW) << row;

  // A fresh chooser starts at the first holding; Down at the first is ignored, and only the
  // extended keys move the selection (a typed "H" is not Up).
  t.keys.extended(SCAN_DOWN).key('H').extended(SCAN_UP).extended(SCAN_UP).extended(SCAN_DOWN);
  t.keys.enter();
  EXPECT_EQ(chooseHolding(t.session), 2);
  EXPECT_EQ(listRow(t, 11), "02.01.93|Aktie 2        ");
  EXPECT_EQ(listRow(t, 15), "06.01.93|Aktie 6        ");
}

TEST(ChooseHolding, TheHelpKeepsTheSelectionAndItsClosingKeyChoosesNothing) {
  TestSession t;
  t.portfolio.appendHolding(makeHolding("Siemens", 10, 100));
  t.portfolio.appendHolding(makeHolding("BASF", 5, 200));
  t.keys.extended(SCAN_UP).extended(SCAN_F1).esc().enter();
  EXPECT_EQ(chooseHolding(t.session), 2);
  EXPECT_EQ(listRow(t, 11), "01.02.93|BASF           ");
}

TEST(ChooseHolding, EscapeChoosesNothing) {
  TestSession t;
  t.portfolio.appendHolding(makeHolding("Siemens", 10, 100));
  t.portfolio.appendHolding(makeHolding("BASF", 10, 100));
  t.keys.extended(SCAN_UP).esc();
  EXPECT_EQ(chooseHolding(t.session), 0);
}

}  // namespace
}  // namespace depot
