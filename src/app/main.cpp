// The program's entry point: the command line, the terminal, and the ways the terminal is given
// back.

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <string_view>

#include "app/app.h"
#include "console/terminal_backend.h"
#include "strings/cp437.h"

namespace {

constexpr std::string_view USAGE =
    "Usage: depot [--help | --version]\n"
    "\n"
    "A share-portfolio manager for the text terminal, in German. It takes no arguments: start it\n"
    "in a terminal of at least 80x25 characters and work through its menus.\n"
    "\n"
    "Environment:\n"
    "  DEPOT_PRINTER  where the statement goes: a file or device path, or |command\n"
    "  NO_COLOR       if set and not empty, the screen is shown without colours\n";

int runOnTerminal() {
  depot::TerminalBackend backend;
  depot::Console console(backend);
  depot::Portfolio portfolio;
  depot::Session session{console, portfolio};
  if (const char* printer = std::getenv("DEPOT_PRINTER"); printer != nullptr && *printer != '\0') {
    session.printerDestination = printer;
  }
  bool fatalError = false;
  const int status = depot::runApplication(session, fatalError);
  backend.restore();
  if (fatalError) {
    // The terminal's own screen comes back after the program's; the lines must stay readable.
    std::cout << depot::cp437::toUtf8(depot::FATAL_ERROR_LINE_1) << '\n'
              << depot::cp437::toUtf8(depot::FATAL_ERROR_LINE_2) << '\n'
              << std::flush;
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) {
    const std::string_view arg = argv[1];
    if (argc == 2 && arg == "--help") {
      std::cout << USAGE;
      return 0;
    }
    if (argc == 2 && arg == "--version") {
      std::cout << "depot " << DEPOT_VERSION << '\n';
      return 0;
    }
    const bool known = arg == "--help" || arg == "--version";
    std::cerr << "depot: unexpected argument \"" << (known ? argv[2] : argv[1])
              << "\" (depot takes no arguments; see depot --help)\n";
    return 2;
  }
  if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
    std::cerr << "depot: standard input and output must be a terminal\n";
    return 1;
  }
  try {
    return runOnTerminal();
  } catch (const depot::TerminalGone& gone) {
    // The terminal is already given back. End the way the signal would have ended us.
    if (gone.signal != 0) {
      std::signal(gone.signal, SIG_DFL);
      std::raise(gone.signal);
    }
    return 1;
  } catch (const std::exception& error) {
    std::cerr << "depot: " << error.what() << '\n';
    return 1;
  }
}
