#pragma once

#include <functional>
#include <string_view>

#include "session/session.h"

namespace depot {

// The fatal-error screen's two lines (CP437; plain ASCII as it happens).
inline constexpr std::string_view FATAL_ERROR_LINE_1 =
    " Es ist ein unbestimmter Fehler aufgetreten. Bitte wenden Sie sich an";
inline constexpr std::string_view FATAL_ERROR_LINE_2 = " den Autor.";
// The exit status after the fatal-error screen: the run failed, and a caller should know.
inline constexpr int FATAL_ERROR_STATUS = 1;

// The menu loop with its dispatch table; returns when the user leaves through "Ende".
void runMainLoop(Session& session);

// What runs after the title screens: the menu loop, or a test's stand-in for it.
using MainLoop = std::function<void(Session&)>;

// The whole program on a console: start-up, title screens, main loop; every run-time failure
// after the title becomes the fatal-error screen. Returns the exit status; fatalError tells
// whether the run ended on the fatal-error screen (main prints its two lines again once the
// terminal is given back, so that they stay readable).
int runApplication(Session& session, bool& fatalError, const MainLoop& mainLoop = runMainLoop);

void showTitleScreen(Console& console);
// The fatal-error screen's two lines.
void handleFatalError(Console& console);

}  // namespace depot
