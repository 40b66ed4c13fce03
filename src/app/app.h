#pragma once

#include "app/session.h"

namespace depot {

// The whole program on an initialised console: start-up, title screens, main loop; every
// run-time failure becomes the fatal-error screen. Returns the exit status.
int runApplication(Session& session);

void showTitleScreen(Console& console);
// The fatal-error screen's two lines.
void handleFatalError(Console& console);

// The menu loop with its dispatch table; returns when the user leaves through "Ende".
void runMainLoop(Session& session);

}  // namespace depot
