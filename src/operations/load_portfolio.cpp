#include <cstring>

#include "operations/operations.h"
#include "portfolio/portfolio_files.h"
#include "strings/cp437.h"
#include "system/dos_filesystem.h"
#include "toolkit/dialog.h"
#include "toolkit/file_chooser.h"
#include "toolkit/window.h"

namespace depot {

namespace {

// The table holds 50 holdings; reading only the first 50 of a longer file would lose the rest
// at the next save, so such a file is not loaded at all.
bool tooManyHoldings(std::uint64_t bytes) {
  return bytes / POSITION_SIZE > static_cast<std::uint64_t>(MAX_HOLDINGS);
}

}  // namespace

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

  finishInterruptedSave(chosen);
  if (!fileExists(chosen)) {
    RecordFile created(chosen);  // a file gone since the listing is created empty, as DOS did
  }
  // Measured before reading, so that a huge file chosen by mistake is never read into memory,
  // and again after it, as the file may have grown in between.
  const auto refuse = [&] {
    showStatusError(console, "Die Datei enthält mehr als 50 Aktien und wird nicht geladen"_cp);
  };
  if (tooManyHoldings(fileLength(chosen))) {
    refuse();
    return;
  }
  const std::string holdings = readWholeFile(chosen);
  if (tooManyHoldings(holdings.size())) {
    refuse();
    return;
  }
  // A missing or unreadable balances file throws here and ends the program.
  const Balances balances = parseBalancesLine(readWholeFile(companionPath(chosen, "mem")));

  const auto count = static_cast<std::int16_t>(holdings.size() / POSITION_SIZE);
  for (int k = 1; k <= count; ++k) {
    PositionBytes record{};
    std::memcpy(record.data(), holdings.data() + static_cast<std::size_t>(k - 1) * POSITION_SIZE,
                POSITION_SIZE);
    portfolio.holding(k) = decodePosition(record);
  }
  portfolio.holdingCount = count;
  portfolio.cash = balances.cash;
  portfolio.paidInCapital = balances.paidInCapital;
  portfolio.marketValue = balances.marketValue;
  portfolio.gainLoss = balances.gainLoss;
  portfolio.baselineDate = balances.date;
  portfolio.baselineMarketValue = portfolio.marketValue;
  portfolio.baselineCash = portfolio.cash;
  portfolio.baselinePaidInCapital = portfolio.paidInCapital;
  portfolio.baselineGainLoss = portfolio.gainLoss;
  portfolio.changed = false;
  portfolio.fileLoaded = true;
  portfolio.fileName = chosen;
}

}  // namespace depot
