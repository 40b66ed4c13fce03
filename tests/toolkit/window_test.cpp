#include "toolkit/window.h"

#include <gtest/gtest.h>

#include "console/memory_backend.h"
#include "strings/cp437.h"

namespace depot {
namespace {

struct WindowTest : ::testing::Test {
  MemoryBackend keys;
  Console console{keys};
  RegionStack regions;
};

TEST_F(WindowTest, FramesOfEveryStyle) {
  drawWindow(console, 1, 1, 80, 3, 2, FRAME_DOUBLE_SIDES);
  std::string top(1, "╓"_cp[0]);
  top.append(78, "─"_cp[0]);
  top += "╖"_cp;
  EXPECT_EQ(console.rowText(1), top);
  EXPECT_EQ(console.rowText(2), std::string("║"_cp) + std::string(78, ' ') + std::string("║"_cp));
  EXPECT_EQ(console.cellAt(3, 1).ch, static_cast<std::uint8_t>("╙"_cp[0]));
  EXPECT_EQ(console.cellAt(2, 40).attr, 2);

  drawWindow(console, 10, 10, 4, 2, 3, FRAME_DOUBLE);  // height 2: top and bottom only
  EXPECT_EQ(console.rowText(10).substr(9, 4), "╔══╗"_cp);
  EXPECT_EQ(console.rowText(11).substr(9, 4), "╚══╝"_cp);
  drawWindow(console, 20, 10, 3, 3, 3, FRAME_SINGLE);
  EXPECT_EQ(console.rowText(11).substr(19, 3), "│ │"_cp);
  drawWindow(console, 30, 10, 3, 3, 3, FRAME_DOUBLE_TOP);
  EXPECT_EQ(console.rowText(10).substr(29, 3), "╒═╕"_cp);
}

TEST_F(WindowTest, DrawingLeavesCursorAndColours) {
  console.locate(5, 6);
  console.setColor(14, 0);
  drawWindow(console, 1, 1, 30, 10, 3, FRAME_DOUBLE);
  EXPECT_EQ(console.cursor().row, 5);
  EXPECT_EQ(console.cursor().col, 6);
  console.printText("x", false);
  EXPECT_EQ(console.cellAt(5, 6).attr, 14);
}

TEST_F(WindowTest, NestedRegionsRestoreTheScreen) {
  console.printAt(1, 1, std::string(2000, 'q'), 30);
  const ScreenCells before = console.cells();
  regions.saveRegion(console, 6, 4, 48, 16);
  drawWindow(console, 6, 4, 48, 16, 112, FRAME_DOUBLE);
  regions.saveRegion(console, 23, 17, 34, 5);
  EXPECT_EQ(regions.regionStackTop(), 3);
  EXPECT_EQ(regions.cellsInUse(), 938);
  drawWindow(console, 23, 17, 34, 5, 112, FRAME_DOUBLE_SIDES);
  regions.restoreRegion(console, 23, 17, 34, 5);
  regions.restoreRegion(console, 6, 4, 48, 16);
  EXPECT_EQ(console.cells(), before);
  EXPECT_EQ(regions.regionStackTop(), 1);
}

TEST_F(WindowTest, LimitsAreRefusedNotOverrun) {
  EXPECT_THROW(regions.restoreRegion(console, 1, 1, 1, 1), std::logic_error);
  for (int i = 0; i < 9; ++i)
    regions.saveRegion(console, 1, 1, 2, 2);
  EXPECT_THROW(regions.saveRegion(console, 1, 1, 2, 2), std::logic_error);
  RegionStack big;
  big.saveRegion(console, 1, 1, 80, 25);
  big.saveRegion(console, 1, 1, 80, 25);
  EXPECT_THROW(big.saveRegion(console, 1, 1, 1, 1), std::logic_error);
}

}  // namespace
}  // namespace depot
