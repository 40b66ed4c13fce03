#pragma once
// The main screen's menus and what each of their items runs.

#include <string>
#include <vector>

#include "session/session.h"

namespace depot {

// "Datei", "Aktien" and "Depot" on a bar of 80 columns.
std::string mainMenuBar();
// One item list per title, each item followed by '#'.
const std::vector<std::string>& mainMenuItems();

using Operation = void (*)(Session&);
// The operation of menu `menu`, item `item` (separators not counted); nullptr for "Ende" and for
// pairs that run nothing.
Operation menuOperation(int menu, int item);

}  // namespace depot
