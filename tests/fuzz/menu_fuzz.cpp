// The main menu under any keys: it always closes with a valid choice, leaves the region stack
// empty, the bar unhighlighted on row 1 and every other cell as it was.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/main_menu.h"
#include "console/console.h"
#include "console/memory_backend.h"
#include "fuzz/fuzz_support.h"
#include "menu/pull_menu.h"
#include "toolkit/window.h"

using depot::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  depot::MemoryBackend keys;
  depot::fuzz::scriptKeys(keys, data, 0, size);
  // Every script closes the menu; a help box opened by the last key takes the first Enter.
  keys.enter().enter();

  depot::Console console(keys);
  console.initConsole();
  for (int row = 1; row <= depot::SCREEN_ROWS; ++row) {
    console.printAt(1, row, std::string(80, static_cast<char>('a' + row)), row);
  }
  const depot::ScreenCells before = console.cells();
  depot::RegionStack regions;
  const std::string bar = depot::mainMenuBar();
  const depot::MenuChoice choice =
      depot::runMenu(console, regions, bar, depot::mainMenuItems(), "");

  check(choice.menu >= 1 && choice.menu <= 3);
  check(choice.item >= 1 && choice.item <= 6);
  check(regions.regionStackTop() == 1);
  check(console.rowText(1) == bar);
  for (int c = 1; c <= depot::SCREEN_COLS; ++c) check(console.cellAt(1, c).attr == 112);
  for (std::size_t at = depot::SCREEN_COLS; at < before.size(); ++at) {
    check(console.cells()[at] == before[at]);
  }
  return 0;
}
