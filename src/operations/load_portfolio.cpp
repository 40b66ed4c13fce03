#include <exception>
#include <optional>

#include "operations/operations.h"
#include "portfolio/portfolio_files.h"
#include "strings/cp437.h"
#include "system/dos_filesystem.h"
#include "toolkit/dialog.h"
#include "toolkit/file_chooser.h"
#include "toolkit/window.h"

namespace depot {

void loadPortfolio(Session& session) {
  Console& console = session.console;
  Portfolio& portfolio = session.portfolio;
  console.clearScreen();
  drawTitleBox(console, "Datei laden", 58);
  if (portfolio.changed) {
    printColoredAt(console, 12, 4, "Die letzten Änderungen wurden noch nicht gesichert"_cp, 28);
    console.beep();
    drawStatusBox(console, "Trotzdem neue Datei laden ? (J/N)");
    if (isNo(askYesNo(console, 37, 23, "")))
      return;
  }
  drawStatusBox(console, "Auswahl mit Cursortasten, Laden mit <RET>");
  drawWorkBox(console);

  std::string mask = "*.dpt";
  std::string chosen = portfolio.fileName;
  if (chooseFile(console, session.regions, mask, chosen) != KEY_RET)
    return;

  if (!fileExists(chosen)) {
    RecordFile created(chosen);  // a file gone since the listing is created empty, as DOS did
  }
  // A missing or unreadable balances file throws here and ends the program.
  if (const auto refused = loadPortfolioFiles(portfolio, chosen))
    showStatusError(console, *refused);
}

void loadPortfolioNamed(Session& session, std::string_view path) {
  // The end of a long path says most; its start gives way.
  const auto naming = [&](std::string text) {
    constexpr std::size_t ROOM = 76;
    const std::size_t left = ROOM > text.size() + 3 ? ROOM - text.size() : 3;
    return text + (path.size() <= left ? std::string(path)
                                       : "..." + std::string(path.substr(path.size() - left + 3)));
  };
  std::optional<std::string> refused;
  if (!fileExists(path)) {
    refused = naming(std::string("Datei nicht gefunden: "_cp));
  } else {
    try {
      refused = loadPortfolioFiles(session.portfolio, path);
    } catch (const std::exception&) {
      refused = naming(std::string("Die Datei lässt sich nicht laden: "_cp));
    }
  }
  if (refused) {
    session.console.clearScreen();
    showStatusError(session.console, *refused);
  }
}

}  // namespace depot
