#include <exception>

#include "app/app.h"

namespace depot {

int runApplication(Session& session, bool& fatalError, const MainLoop& mainLoop) {
  fatalError = false;
  Console& console = session.console;
  console.initConsole();
  session.portfolio = Portfolio{};
  session.portfolio.baselineDate = todayText(session);
  console.clearScreen();
  showTitleScreen(console);
  try {
    mainLoop(session);
  } catch (const std::exception&) {
    // The cause is neither shown nor logged: the user sees the one screen for every failure.
    handleFatalError(console);
    fatalError = true;
    return FATAL_ERROR_STATUS;
  }
  console.clearScreen();
  console.flush();
  return 0;
}

void handleFatalError(Console& console) {
  console.clearScreen();
  console.beep();
  console.locate(1, 1);
  console.printText(FATAL_ERROR_LINE_1, true);
  console.printText(FATAL_ERROR_LINE_2, true);
  console.flush();
}

}  // namespace depot
