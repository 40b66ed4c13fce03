#pragma once
// The pull-down menu: a bar of titles on row 1 with a box of items under the selected title.

#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "toolkit/window.h"

namespace depot {

inline constexpr int MENU_MARGIN = 3;

struct MenuChoice {
  int menu = 1;  // 1-based
  int item = 1;  // 1-based, separators not counted
  char key = 0;  // the key that closed the menu, as waitKey reported its character
};

// bar: the titles separated by blanks; items: one list per title, each item followed by '#',
// "-" a separator line. exitScanCodes: extended keys that close the menu.
MenuChoice runMenu(Console& console, RegionStack& regions, std::string_view bar,
                   const std::vector<std::string>& items, std::string_view exitScanCodes);

}  // namespace depot
