#include "toolkit/help_box.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/recording_backend.h"

namespace depot {
namespace {

using testing::fillWithDistinctCells;
using testing::RecordingBackend;

struct HelpBoxTest : ::testing::Test {
  RecordingBackend keys;
  Console console{keys};
  ScreenCells before{};

  HelpBoxTest() {
    console.initConsole();
    fillWithDistinctCells(console);
    before = console.cells();
    console.locate(5, 10);
    console.showCursor(true);
  }
};

TEST_F(HelpBoxTest, ShowsTheKeysInAFrameAndGivesBackEveryCellAndTheCursor) {
  const HelpLine lines[] = {{"Enter", "nehmen"}, {"Pfeil auf/ab", "wandern"}};
  keys.key('x');
  showHelpBox(console, "Probe", lines);

  // Width: the footer is the longest text, 28 characters, with 3 cells either side; height: the
  // frame, two lines, a blank row and the footer. Centred on the screen.
  const int width = 28 + 6;
  const int col = (SCREEN_COLS - width) / 2 + 1;
  const int row = (SCREEN_ROWS - 6) / 2 + 1;
  EXPECT_EQ(keys.shownText(row, col, 1), "\xc9");
  EXPECT_EQ(keys.shownText(row + 5, col + width - 1, 1), "\xbc");
  const std::string title = " Hilfe: Probe ";
  const int titleCol = col + (width - static_cast<int>(title.size())) / 2;
  EXPECT_EQ(keys.shownText(row, titleCol, static_cast<int>(title.size())), title);
  EXPECT_EQ(keys.shownAt(row, titleCol).attr, 7);
  EXPECT_EQ(keys.shownText(row + 1, col, width),
            "\xba  Enter         nehmen" + std::string(10, ' ') + "\xba");
  EXPECT_EQ(keys.shownText(row + 2, col + 3, 21), "Pfeil auf/ab  wandern");
  EXPECT_EQ(keys.shownText(row + 4, col + 3, 28), "Weiter mit beliebiger Taste.");
  for (int c = col; c < col + width; ++c)
    EXPECT_EQ(keys.shownAt(row + 3, c).attr, 112) << c;
  EXPECT_FALSE(keys.presentedCursor().visible);

  EXPECT_EQ(keys.keysLeft(), 0u);
  EXPECT_TRUE(console.cells() == before);
  EXPECT_EQ(console.cursor().row, 5);
  EXPECT_EQ(console.cursor().col, 10);
  EXPECT_TRUE(console.cursor().visible);
}

TEST_F(HelpBoxTest, ALongListKeepsToTheScreen) {
  const std::vector<HelpLine> lines(30, HelpLine{"F1", "Hilfe"});
  keys.key('x');
  showHelpBox(console, "Lang", lines);
  EXPECT_EQ(keys.shownText(1, 24, 1), "\xc9");   // the box starts at row 1 ...
  EXPECT_EQ(keys.shownText(25, 24, 1), "\xc8");  // ... and ends at row 25 with its footer
  EXPECT_EQ(keys.shownText(24, 27, 28), "Weiter mit beliebiger Taste.");
  EXPECT_TRUE(console.cells() == before);
}

}  // namespace
}  // namespace depot
