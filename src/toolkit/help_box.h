#pragma once
// The box of keys that F1 opens in the menu, in the fields and in the choosers: each place hands
// over the keys that work there, and the box gives the screen back as it found it.

#include <span>
#include <string_view>

#include "console/console.h"

namespace depot {

struct HelpLine {
  std::string_view keys;    // "Pfeil auf/ab"
  std::string_view action;  // "Eintrag wählen"
};

inline bool isHelpKey(const Key& key) {
  return key.extended && key.ch == SCAN_F1;
}

// A framed box titled " Hilfe: <place> " with the keys and what they do, in the colours of the
// pop-ups, centred on the screen. Waits for any key and then restores every cell under the box
// and the cursor; the key is consumed. Lines beyond what the screen can hold are left out.
// The cells under the box are kept by the box itself, not on the region stack: it is open only
// for its one key, and the field editor that opens it has no stack at hand.
void showHelpBox(Console& console, std::string_view place, std::span<const HelpLine> lines);

}  // namespace depot
