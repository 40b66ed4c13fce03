#include "menu/pull_menu.h"

#include <gtest/gtest.h>

#include <functional>

#include "app/main_menu.h"
#include "strings/cp437.h"
#include "strings/string_helpers.h"
#include "support/recording_backend.h"

namespace depot {
namespace {

using testing::fillWithDistinctCells;
using testing::RecordingBackend;

struct PullMenuTest : ::testing::Test {
  RecordingBackend keys;
  Console console{keys};
  RegionStack regions;
  ScreenCells before{};

  PullMenuTest() {
    console.initConsole();
    fillWithDistinctCells(console);
    before = console.cells();
  }

  MenuChoice run(std::string_view exitScanCodes = "") {
    return runMenu(console, regions, mainMenuBar(), mainMenuItems(), exitScanCodes);
  }
  // Runs the script to its end and leaves the screen as shown while the menu waited.
  void openWith(const std::function<void(MemoryBackend&)>& script) {
    script(keys);
    EXPECT_THROW(run(), ScriptExhausted);
  }
  int shownAttr(int row, int col) const { return keys.shownAt(row, col).attr; }
};

struct MenuCase {
  const char* what;
  std::function<void(MemoryBackend&)> script;
  int menu;
  int item;
  char key = KEY_RET;
};

TEST_F(PullMenuTest, KeyScripts) {
  const MenuCase cases[] = {
      {"Enter at once", [](MemoryBackend& k) { k.enter(); }, 1, 1},
      {"F1 leaves the menu where it was, and the key that closes the help is no item key",
       [](MemoryBackend& k) { k.extended(SCAN_DOWN).extended(SCAN_F1).type("e").enter(); }, 1, 2},
      {"Esc at once gives the same pair", [](MemoryBackend& k) { k.esc(); }, 1, 1, KEY_ESC},
      {"Down twice passes over the separator to Ende",
       [](MemoryBackend& k) { k.extended(SCAN_DOWN).extended(SCAN_DOWN).enter(); }, 1, 3},
      {"Down from Ende wraps to Laden",
       [](MemoryBackend& k) {
         k.extended(SCAN_DOWN).extended(SCAN_DOWN).extended(SCAN_DOWN).enter();
       },
       1, 1},
      {"Up from Laden wraps to Ende", [](MemoryBackend& k) { k.extended(SCAN_UP).enter(); }, 1, 3},
      {"Up from Ende passes over the separator",
       [](MemoryBackend& k) { k.extended(SCAN_UP).extended(SCAN_UP).enter(); }, 1, 2},
      {"Up from Kaufen wraps to Kursziele",
       [](MemoryBackend& k) { k.extended(SCAN_RIGHT).extended(SCAN_UP).enter(); }, 2, 6},
      {"Right from Depot wraps to Datei",
       [](MemoryBackend& k) {
         k.extended(SCAN_RIGHT).extended(SCAN_RIGHT).extended(SCAN_RIGHT).enter();
       },
       1, 1},
      {"Left from Datei wraps to Depot", [](MemoryBackend& k) { k.extended(SCAN_LEFT).enter(); }, 3,
       1},
      {"a switch selects item 1 of the new menu",
       [](MemoryBackend& k) {
         k.extended(SCAN_RIGHT)
             .extended(SCAN_DOWN)
             .extended(SCAN_LEFT)
             .extended(SCAN_RIGHT)
             .enter();
       },
       2, 1},
      {"v in Aktien chooses Verkaufen at once",
       [](MemoryBackend& k) { k.extended(SCAN_RIGHT).type("v"); }, 2, 2, 'v'},
      {"V does nothing", [](MemoryBackend& k) { k.extended(SCAN_RIGHT).type("V").enter(); }, 2, 1},
      {"k in Aktien is always Kaufen",
       [](MemoryBackend& k) { k.extended(SCAN_RIGHT).extended(SCAN_DOWN).type("k"); }, 2, 1, 'k'},
      {"e in Datei is Ende", [](MemoryBackend& k) { k.type("e"); }, 1, 3, 'e'},
      {"- in Datei is the separator's place less the separator",
       [](MemoryBackend& k) { k.type("-"); }, 1, 2, '-'},
      {"item keys of another menu do nothing", [](MemoryBackend& k) { k.type("v").enter(); }, 1, 1},
      {"A opens Aktien", [](MemoryBackend& k) { k.type("A").enter(); }, 2, 1},
      {"D goes to Datei, never to Depot",
       [](MemoryBackend& k) { k.extended(SCAN_LEFT).type("D").enter(); }, 1, 1},
      {"the open menu's title key selects item 1 again",
       [](MemoryBackend& k) { k.extended(SCAN_DOWN).type("D").enter(); }, 1, 1},
      {"Ctrl+C and other keys do nothing",
       [](MemoryBackend& k) {
         k.key(KEY_CTRL_C)
             .type("x ")
             .extended(SCAN_HOME)
             .extended(static_cast<char>(SCAN_F1 + 1))
             .enter();
       },
       1, 1},
  };
  for (const MenuCase& c : cases) {
    SCOPED_TRACE(c.what);
    RecordingBackend script;
    Console screen{script};
    RegionStack stack;
    c.script(script);
    const MenuChoice choice = runMenu(screen, stack, mainMenuBar(), mainMenuItems(), "");
    EXPECT_EQ(choice.menu, c.menu);
    EXPECT_EQ(choice.item, c.item);
    EXPECT_EQ(choice.key, c.key);
    EXPECT_EQ(script.keysLeft(), 0u);
    EXPECT_EQ(stack.regionStackTop(), 1);
  }
}

TEST_F(PullMenuTest, ExitScanCodesCloseTheMenu) {
  keys.extended(SCAN_RIGHT).extended(SCAN_DOWN).extended(SCAN_F1);
  const MenuChoice choice = run(std::string(1, SCAN_F1));
  EXPECT_EQ(choice.menu, 2);
  EXPECT_EQ(choice.item, 2);
  EXPECT_EQ(choice.key, SCAN_F1);
}

TEST_F(PullMenuTest, ClosingGivesBackTheScreenUnderTheBoxCellForCell) {
  keys.extended(SCAN_RIGHT).extended(SCAN_LEFT).extended(SCAN_LEFT).extended(SCAN_DOWN).enter();
  run();
  for (int col = 1; col <= SCREEN_COLS; ++col) {
    EXPECT_EQ(console.cellAt(1, col).attr, 112) << col;
  }
  EXPECT_EQ(console.rowText(1), mainMenuBar());
  ScreenCells expected = before;
  std::copy(console.cells().begin(), console.cells().begin() + SCREEN_COLS, expected.begin());
  EXPECT_EQ(console.cells(), expected);
  EXPECT_EQ(regions.regionStackTop(), 1);
}

TEST_F(PullMenuTest, AnExceptionWhileOpenLeavesTheRegionStackBalanced) {
  keys.extended(SCAN_RIGHT);
  EXPECT_THROW(run(), ScriptExhausted);
  EXPECT_EQ(regions.regionStackTop(), 1);
  EXPECT_EQ(console.cellAt(5, 20), before[4 * SCREEN_COLS + 19]);
}

struct BoxGeometry {
  int rights;  // Right presses from "Datei"
  int titleCol;
  int boxCol;
  int width;
  int height;
};

TEST_F(PullMenuTest, BoxesAreDerivedFromTheTexts) {
  const BoxGeometry boxes[] = {{0, 7, 4, 18, 6}, {1, 18, 15, 23, 8}, {2, 30, 27, 22, 6}};
  for (const BoxGeometry& g : boxes) {
    SCOPED_TRACE(g.titleCol);
    RecordingBackend script;
    Console screen{script};
    RegionStack stack;
    for (int k = 0; k < g.rights; ++k)
      script.extended(SCAN_RIGHT);
    EXPECT_THROW(runMenu(screen, stack, mainMenuBar(), mainMenuItems(), ""), ScriptExhausted);
    const auto at = [&](int row, int col) { return script.shownAt(row, col); };
    const int right = g.boxCol + g.width - 1;
    const int bottom = 2 + g.height - 1;
    EXPECT_EQ(at(2, g.boxCol).ch, static_cast<std::uint8_t>("╓"_cp[0]));
    EXPECT_EQ(at(2, right).ch, static_cast<std::uint8_t>("╖"_cp[0]));
    EXPECT_EQ(at(bottom, g.boxCol).ch, static_cast<std::uint8_t>("╙"_cp[0]));
    EXPECT_EQ(at(bottom, right).ch, static_cast<std::uint8_t>("╜"_cp[0]));
    EXPECT_EQ(at(bottom, right).attr, 112);
    EXPECT_NE(at(bottom + 1, g.boxCol).attr, 112);  // nothing drawn under the box
    // The title in attribute 7 with a blank either side, the next cell plain.
    EXPECT_EQ(at(1, g.titleCol - 1).attr, 7);
    EXPECT_EQ(at(1, g.titleCol).attr, 7);
    // Item 1 selected across the inside of the box, its text 3 columns in.
    for (int col = g.boxCol + 1; col < right; ++col)
      EXPECT_EQ(at(3, col).attr, 7) << col;
    EXPECT_EQ(at(3, g.boxCol).attr, 112);
    EXPECT_NE(at(3, g.boxCol + MENU_MARGIN).ch, ' ');
    EXPECT_EQ(at(3, g.boxCol + MENU_MARGIN - 1).ch, ' ');
    EXPECT_EQ(at(4, g.boxCol + 1).attr, 112);
  }
}

TEST_F(PullMenuTest, SeparatorLineAndHighlightMove) {
  openWith([](MemoryBackend& k) { k.extended(SCAN_DOWN); });
  EXPECT_EQ(keys.shownText(1, 6, 7), " Datei ");
  EXPECT_EQ(shownAttr(1, 6), 7);
  EXPECT_EQ(shownAttr(1, 12), 7);
  EXPECT_EQ(shownAttr(1, 13), 112);
  EXPECT_EQ(shownAttr(1, 17), 112);  // "Aktien" plain
  EXPECT_EQ(keys.shownText(5, 4, 18), "╟────────────────╢"_cp);
  EXPECT_EQ(keys.shownText(3, 5, 16), "  Laden         ");
  EXPECT_EQ(shownAttr(3, 5), 112);
  EXPECT_EQ(keys.shownText(4, 5, 16), "  Speichern     ");
  EXPECT_EQ(shownAttr(4, 5), 7);
  EXPECT_EQ(shownAttr(4, 20), 7);
  EXPECT_EQ(keys.shownText(6, 7, 7), "Ende   ");
}

TEST_F(PullMenuTest, SwitchingGivesBackTheScreenUnderTheOldBox) {
  openWith([](MemoryBackend& k) { k.extended(SCAN_RIGHT).extended(SCAN_RIGHT); });
  // Columns 4 to 14 were under the "Datei" box and are under no other.
  for (int row = 2; row <= 7; ++row) {
    for (int col = 4; col <= 14; ++col) {
      EXPECT_EQ(keys.shownAt(row, col),
                before[static_cast<std::size_t>((row - 1) * SCREEN_COLS + col - 1)]);
    }
  }
  EXPECT_EQ(shownAttr(1, 18), 112);  // "Aktien" plain again
  EXPECT_EQ(shownAttr(1, 30), 7);
}

// A menu of another shape: a title in column 1 and one at the right edge, separators at the ends
// of a list and next to each other, and a title without an item list.
TEST_F(PullMenuTest, MenusOfAnyShape) {
  const std::string bar = padRight("Eins", 73) + "Zwei  X";
  const std::vector<std::string> items = {"ab#cd#", "-#wide item#-#-#last#-#"};
  struct Case {
    std::function<void(MemoryBackend&)> script;
    int menu;
    int item;
  };
  const Case cases[] = {
      {[](MemoryBackend& k) { k.extended(SCAN_LEFT).enter(); }, 2, 1},
      {[](MemoryBackend& k) { k.extended(SCAN_LEFT).extended(SCAN_DOWN).enter(); }, 2, 2},
      {[](MemoryBackend& k) { k.extended(SCAN_LEFT).extended(SCAN_UP).enter(); }, 2, 2},
      {[](MemoryBackend& k) { k.extended(SCAN_RIGHT).extended(SCAN_RIGHT).enter(); }, 1, 1},
      {[](MemoryBackend& k) { k.type("Xc"); }, 1, 2},
  };
  for (const Case& c : cases) {
    RecordingBackend script;
    Console screen{script};
    RegionStack stack;
    c.script(script);
    const MenuChoice choice = runMenu(screen, stack, bar, items, "");
    EXPECT_EQ(choice.menu, c.menu);
    EXPECT_EQ(choice.item, c.item);
    EXPECT_EQ(stack.regionStackTop(), 1);
  }

  keys.extended(SCAN_LEFT);
  EXPECT_THROW(runMenu(console, regions, bar, items, ""), ScriptExhausted);
  EXPECT_EQ(keys.shownText(1, 73, 6), " Zwei ");
  EXPECT_EQ(shownAttr(1, 73), 7);
  EXPECT_EQ(shownAttr(1, 4), 112);  // "Eins" plain again
  EXPECT_EQ(keys.shownText(2, 66, 15), "╓─────────────╖"_cp);
  EXPECT_EQ(keys.shownText(4, 66, 15), "║  wide item  ║"_cp);
  EXPECT_EQ(shownAttr(4, 67), 7);
  EXPECT_EQ(keys.shownText(9, 66, 15), "╙─────────────╜"_cp);

  RecordingBackend script;
  Console screen{script};
  RegionStack stack;
  EXPECT_THROW(runMenu(screen, stack, bar, items, ""), ScriptExhausted);
  EXPECT_EQ(script.shownText(1, 1, 5), "Eins ");
  EXPECT_EQ(script.shown[0].attr, 7);
  EXPECT_EQ(script.shownText(3, 1, 8), "║  ab  ║"_cp);
}

}  // namespace
}  // namespace depot
