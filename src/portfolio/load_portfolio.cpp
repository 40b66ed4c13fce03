#include <cstring>
#include <exception>
#include <optional>

#include "console/cp437.h"
#include "operations/dialog.h"
#include "portfolio/portfolio_files.h"
#include "system/dos_filesystem.h"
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

std::optional<std::string> loadPortfolioFiles(Portfolio& portfolio, std::string_view path) {
  finishInterruptedSave(path);
  // Measured before reading, so that a huge file chosen by mistake is never read into memory,
  // and again after it, as the file may have grown in between.
  const std::string refusal =
      std::string("Die Datei enthält mehr als 50 Aktien und wird nicht geladen"_cp);
  if (tooManyHoldings(fileLength(path)))
    return refusal;
  const std::string holdings = readWholeFile(path);
  if (tooManyHoldings(holdings.size()))
    return refusal;
  const Balances balances = parseBalancesLine(readWholeFile(companionPath(path, "mem")));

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
  portfolio.fileName = std::string(path);
  return std::nullopt;
}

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
