#pragma once
// The file chooser: a directory grid over the middle of the screen, and its prompt box.

#include <string>
#include <string_view>

#include "console/console.h"
#include "toolkit/window.h"

namespace depot {

// Lets the user pick a file matching mask, a name part such as "*.dpt" (which the user may
// change; the caller's variable then receives the new mask). On Enter fileName receives the full
// DOS path ("C:\DEPOT\meins.dpt") and KEY_RET is returned; on Esc fileName is untouched and KEY_ESC
// is returned. The current directory and the screen under the box are as they were on return.
char chooseFile(Console& console, RegionStack& regions, std::string& mask, std::string& fileName);

// A box in the lower half of the screen with title and one field of width cells (edited in
// insert mode, light grey on black). Returns the exit key.
char promptDialog(Console& console, RegionStack& regions, std::string_view title, std::string& text,
                  int width, std::string_view permitted, std::string_view exitKeys);

}  // namespace depot
