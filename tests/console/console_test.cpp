#include "console/console.h"

#include <gtest/gtest.h>

#include "console/memory_backend.h"

namespace depot {
namespace {

struct ConsoleTest : ::testing::Test {
  MemoryBackend keys;
  Console console{keys};
  void SetUp() override { console.initConsole(); }
};

TEST_F(ConsoleTest, PrintAtContinuesOnNextRowAndLeavesCursor) {
  console.locate(3, 4);
  console.printAt(1, 5, std::string(85, 'x'), 112);
  for (int c = 1; c <= 80; ++c)
    EXPECT_EQ(console.cellAt(5, c), (Cell{'x', 112}));
  for (int c = 1; c <= 5; ++c)
    EXPECT_EQ(console.cellAt(6, c), (Cell{'x', 112}));
  EXPECT_EQ(console.cellAt(6, 6).ch, ' ');
  EXPECT_EQ(console.cursor().row, 3);
  EXPECT_EQ(console.cursor().col, 4);
  console.printAt(80, 25, "abc", 7);  // nothing beyond the last cell
  EXPECT_EQ(console.cellAt(25, 80).ch, 'a');
}

TEST_F(ConsoleTest, ClearScreenUsesCurrentColours) {
  console.setColor(7, 0);
  console.locate(10, 10);
  console.clearScreen();
  for (const Cell& cell : console.cells())
    EXPECT_EQ(cell, (Cell{' ', 7}));
  EXPECT_EQ(console.cursor().row, 1);
  EXPECT_EQ(console.cursor().col, 1);
}

TEST_F(ConsoleTest, PrintTextKeepsShortTextsWholeAndBlinks) {
  console.setColor(28, 0);
  console.locate(2, 75);
  console.printText("0123456789", false);  // does not fit the rest of row 2
  EXPECT_EQ(console.rowText(3).substr(0, 10), "0123456789");
  EXPECT_EQ(console.cellAt(3, 1).attr, 128 + 12);
  console.setColor(14, 1);
  console.locate(4, 1);
  console.printText(std::string(80, '='), true);  // exactly one row: one line end, not two
  EXPECT_EQ(console.cursor().row, 5);
  EXPECT_EQ(console.cellAt(4, 80).attr, 16 + 14);
}

TEST_F(ConsoleTest, LineEndOnLastRowScrolls) {
  console.locate(25, 1);
  console.printText("last", true);
  EXPECT_EQ(console.rowText(24).substr(0, 4), "last");
  EXPECT_EQ(console.cursor().row, 25);
}

TEST_F(ConsoleTest, RectanglesRoundTrip) {
  console.printAt(1, 1, std::string(2000, 'a'), 30);
  console.printAt(10, 5, "hello", 112);
  const auto saved = console.readRect(8, 4, 10, 3);
  ASSERT_EQ(saved.size(), 30u);
  console.printAt(1, 5, std::string(80, '#'), 7);
  console.writeRect(8, 4, 10, 3, saved);
  EXPECT_EQ(console.rowText(5).substr(7, 10), "aahelloaaa");
  EXPECT_EQ(console.cellAt(5, 10).attr, 112);
}

TEST_F(ConsoleTest, KeysOrdinaryAndExtended) {
  keys.extended(SCAN_UP).key('H').enter();
  EXPECT_EQ(console.waitKey(), (Key{'H', true}));
  EXPECT_EQ(console.readKey(), "H");
  EXPECT_EQ(console.waitKey(), (Key{13, false}));
  EXPECT_EQ(console.readKey(), "");
  EXPECT_THROW(console.waitKey(), ScriptExhausted);
}

// The terminal compares only the rows the console names as written: a write that is not named
// would stay off the screen.
struct RowsBackend : MemoryBackend {
  ChangedRows lastRows;
  void presentRows(const ScreenCells&, const CursorState&, const ChangedRows& rows) override {
    lastRows = rows;
  }
};

TEST(ConsoleChangedRows, EveryWriteNamesItsRowsAndOnlyThose) {
  RowsBackend backend;
  Console console(backend);
  console.flush();
  EXPECT_TRUE(backend.lastRows.all()) << "the first frame is the whole screen";

  // The rows named by the flush after write, as "5 6 ".
  const auto rowsAfter = [&](auto write) {
    write();
    console.flush();
    if (backend.lastRows.all())
      return std::string("all");
    std::string rows;
    for (int r = 1; r <= SCREEN_ROWS; ++r) {
      if (backend.lastRows.test(static_cast<std::size_t>(r - 1)))
        rows += std::to_string(r) + " ";
    }
    return rows;
  };
  EXPECT_EQ(rowsAfter([] {}), "");
  EXPECT_EQ(rowsAfter([&] { console.printAt(70, 5, std::string(20, 'x'), 7); }), "5 6 ");
  EXPECT_EQ(rowsAfter([&] { console.printAt(1, 26, "x", 7); }), "");
  EXPECT_EQ(rowsAfter([&] { console.writeRect(10, 24, 2, 3, std::vector<Cell>(6)); }), "24 25 ");
  EXPECT_EQ(rowsAfter([&] {
              console.locate(12, 79);
              console.printText("ab", false);
            }),
            "12 ");
  EXPECT_EQ(rowsAfter([&] {
              console.locate(12, 80);
              console.printText("ab", false);  // too long for the rest of the row: on the next
            }),
            "13 ");
  EXPECT_EQ(rowsAfter([&] {
              console.locate(25, 1);
              console.printText("last", true);  // scrolls
            }),
            "all");
  EXPECT_EQ(rowsAfter([&] { console.clearScreen(); }), "all");
}

TEST(ConsoleAdapter, CursorShapesFollowTheDisplay) {
  MemoryBackend colour(false), mono(true);
  Console c1(colour), c2(mono);
  c1.initConsole();
  c2.initConsole();
  EXPECT_EQ(c1.cursorNormal(), (CursorShape{7, 7}));
  EXPECT_EQ(c1.cursorLarge(), (CursorShape{4, 7}));
  EXPECT_EQ(c2.cursorNormal(), (CursorShape{11, 12}));
  EXPECT_EQ(c2.cursorLarge(), (CursorShape{7, 12}));
}

}  // namespace
}  // namespace depot
