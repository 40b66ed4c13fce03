#include <system_error>

#include "operations/operations.h"
#include "portfolio/file_problems.h"
#include "portfolio/portfolio_files.h"
#include "strings/cp437.h"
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

  // Every failure below leaves the portfolio in memory as it was, whatever was answered above.
  std::string mask = "*.dpt";
  std::string chosen = portfolio.fileName;
  try {
    if (chooseFile(console, session.regions, mask, chosen) != KEY_RET)
      return;
  } catch (const std::system_error& failure) {
    showStatusError(console,
                    std::string("Laden nicht möglich: "_cp) + workingDirectoryProblem(failure));
    return;
  }
  try {
    loadPortfolioFiles(portfolio, chosen);
  } catch (const TooManyHoldings&) {
    showStatusError(console, "Die Datei enthält mehr als 50 Aktien und wird nicht geladen"_cp);
  } catch (const BalancesUnreadable& failure) {
    showStatusError(console, std::string("Laden nicht möglich: "_cp) +
                                 fileProblem(failure, FileUse::READING_BALANCES));
  } catch (const std::system_error& failure) {
    showStatusError(
        console, std::string("Laden nicht möglich: "_cp) + fileProblem(failure, FileUse::READING));
  }
}

}  // namespace depot
