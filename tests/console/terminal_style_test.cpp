#include "console/terminal_style.h"

#include <gtest/gtest.h>

#include <set>

namespace depot {
namespace {

const TerminalColours XTERM_256{256, 65536, false};
const TerminalColours XTERM_8{8, 64, false};
const TerminalColours MONOCHROME{0, 0, true};

TEST(TerminalStyle, DosColoursBecomeTheTerminalColoursOfTheSameName) {
  // DOS: black blue green cyan red magenta brown grey, then the bright ones.
  const int expected[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
  for (int dos = 0; dos < 16; ++dos)
    EXPECT_EQ(terminalColour(dos), expected[dos]) << dos;
}

TEST(TerminalStyle, SixteenColourTerminalShowsBrightForegroundsAsColours) {
  const CellLook lightBlue = lookOf(9, XTERM_256);
  EXPECT_EQ(lightBlue.fg, 12);
  EXPECT_EQ(lightBlue.bg, 0);
  EXPECT_FALSE(lightBlue.bold);

  const CellLook title = lookOf(0x1A, XTERM_256);  // light green on blue
  EXPECT_EQ(title.fg, 10);
  EXPECT_EQ(title.bg, 4);

  const CellLook warning = lookOf(28 - 16 + 128, XTERM_256);  // blinking light red
  EXPECT_EQ(warning.fg, 9);
  EXPECT_TRUE(warning.blink);
  EXPECT_FALSE(warning.reverse);
}

TEST(TerminalStyle, EightColourTerminalShowsBrightForegroundsBold) {
  const CellLook lightBlue = lookOf(9, XTERM_8);
  EXPECT_EQ(lightBlue.fg, 4);
  EXPECT_TRUE(lightBlue.bold);
  const CellLook red = lookOf(4, XTERM_8);
  EXPECT_EQ(red.fg, 1);
  EXPECT_FALSE(red.bold);
  // Black on black has no pair of its own there: a blank that looks the same.
  const CellLook hidden = lookOf(0, XTERM_8);
  EXPECT_TRUE(hidden.hidden);
  EXPECT_EQ(hidden.pair, lookOf(7, XTERM_8).pair);
  EXPECT_FALSE(lookOf(8, XTERM_8).hidden);  // dark grey is black made bold: visible
}

TEST(TerminalStyle, EveryColourCombinationHasItsOwnPairWithinTheTerminalsPairs) {
  for (const TerminalColours& terminal : {XTERM_256, XTERM_8}) {
    std::set<short> pairs;
    int combinations = 0;
    for (int bg = 0; bg < 8; ++bg) {
      for (int fg = 0; fg < (hasBrightColours(terminal) ? 16 : 8); ++fg) {
        if (!hasBrightColours(terminal) && fg == 0 && bg == 0)
          continue;
        const short pair = colourPair(fg, bg, terminal);
        EXPECT_GT(pair, 0);
        EXPECT_LT(pair, terminal.pairs);
        pairs.insert(pair);
        ++combinations;
      }
    }
    EXPECT_EQ(static_cast<int>(pairs.size()), combinations) << terminal.colours;
  }
}

TEST(TerminalStyle, MonochromeShowsNormalBoldReverseAndBlink) {
  struct Case {
    int attr;
    bool bold, blink, reverse;
  };
  const Case cases[] = {
      {7, false, false, false},   // light grey on black
      {15, true, false, false},   // white
      {112, false, false, true},  // black on light grey: menu bar
      {0x70 + 15, true, false, true},     {4, false, false, false},  // red input field
      {28 - 16 + 128, true, true, false},                            // blinking light red
      {0x1A, true, false, false},  // light green on blue: foreground still the brighter
  };
  for (const Case& c : cases) {
    const CellLook look = lookOf(static_cast<std::uint8_t>(c.attr), MONOCHROME);
    EXPECT_EQ(look.bold, c.bold) << c.attr;
    EXPECT_EQ(look.blink, c.blink) << c.attr;
    EXPECT_EQ(look.reverse, c.reverse) << c.attr;
    EXPECT_EQ(look.pair, 0) << c.attr;
  }
}

}  // namespace
}  // namespace depot
