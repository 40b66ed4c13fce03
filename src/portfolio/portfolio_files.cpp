#include "portfolio/portfolio_files.h"

#include <algorithm>

#include "console/number_format.h"
#include "strings/string_helpers.h"
#include "system/dos_filesystem.h"

namespace depot {

std::string companionPath(std::string_view path, std::string_view ending) {
  const std::size_t keep = path.size() >= 3 ? path.size() - 3 : 0;
  return std::string(path.substr(0, keep)) + std::string(ending);
}

std::string defaultPortfolioPath() {
  const std::string directory = currentDirectory();
  return currentDrive() + ":\\" + directory + (directory.empty() ? "" : "\\") + "Depot.dpt";
}

void appendSale(Portfolio& portfolio, const Position& record) {
  if (portfolio.fileName.empty())
    portfolio.fileName = defaultPortfolioPath();
  RecordFile transactions(companionPath(portfolio.fileName, "tkt"));
  transactions.append(encodePosition(record));
}

std::string balancesLine(const Portfolio& portfolio, std::string_view date) {
  ZoneLine line;
  line.addNumber(portfolio.cash);
  line.addNumber(portfolio.paidInCapital);
  line.addNumber(portfolio.marketValue);
  line.addNumber(portfolio.gainLoss);
  line.addText(date);
  return line.text() + "\r\n";
}

Balances parseBalancesLine(std::string_view line) {
  std::size_t pos = 0;
  const auto at = [&](std::size_t i) { return i < line.size() ? line[i] : '\n'; };
  const auto endsItem = [](char c) { return c == ',' || c == '\r' || c == '\n'; };
  const auto skipBlanks = [&] {
    while (at(pos) == ' ')
      ++pos;
  };
  const auto nextNumber = [&] {
    skipBlanks();
    const std::size_t start = pos;
    while (at(pos) != ' ' && !endsItem(at(pos)))
      ++pos;
    const double value = parseNumber(line.substr(start, pos - start));
    skipBlanks();
    if (at(pos) == ',')
      ++pos;
    return static_cast<float>(value);
  };
  Balances balances;
  balances.cash = nextNumber();
  balances.paidInCapital = nextNumber();
  balances.marketValue = nextNumber();
  balances.gainLoss = nextNumber();
  skipBlanks();
  const std::size_t start = std::min(pos, line.size());
  while (!endsItem(at(pos)))
    ++pos;
  // A date longer than its 8 characters would not fit the fields it is shown in.
  balances.date = std::string(line.substr(start, std::min<std::size_t>(pos - start, 8)));
  return balances;
}

// The pair is written so that a kill or a crash at any moment leaves the old or the new pair:
//   1. the holdings and then the balances go to hidden temporaries beside their files
//      (".Depot.dpt.save", ".Depot.mem.save"), each flushed to disk, and so does the directory;
//   2. the holdings temporary is renamed over the holdings file: this is the commit point;
//   3. the balances temporary is renamed over the balances file.
// Before step 2 the old pair stands; after it the new holdings stand and the new balances are
// complete on disk under their temporary name. finishInterruptedSave, run before every load
// and save of a pair, tells the two apart: a balances temporary without a holdings temporary
// can only be left after the commit point, so it is renamed into place; any other temporaries
// belong to a save that never committed and are removed, the balances one first, so that an
// interrupted clean-up cannot leave the state that means "committed".
namespace {

struct PairPaths {
  std::string holdings, balances, holdingsTemp, balancesTemp;
};

// A new balances file takes the real name of its holdings file, so that on a file system that
// keeps case the pair reads Depot.dpt and Depot.mem even when the name was typed DEPOT.DPT.
std::string balancesFor(std::string_view holdingsPath, const std::string& holdingsOnDisk) {
  const std::string typed = resolvePath(companionPath(holdingsPath, "mem"));
  if (pathExists(typed) || holdingsPath.size() < 3 || holdingsOnDisk.size() < 3)
    return typed;
  const std::string typedEnding = toUpper(holdingsPath.substr(holdingsPath.size() - 3));
  const std::string diskEnding = toUpper(holdingsOnDisk.substr(holdingsOnDisk.size() - 3));
  return typedEnding == diskEnding ? companionPath(holdingsOnDisk, "mem") : typed;
}

PairPaths pairFor(std::string_view holdingsPath) {
  PairPaths paths;
  const std::string holdingsOnDisk = resolvePath(holdingsPath);
  paths.holdings = linkTarget(holdingsOnDisk);
  paths.balances = linkTarget(balancesFor(holdingsPath, holdingsOnDisk));
  paths.holdingsTemp = temporaryPathFor(paths.holdings, "save");
  paths.balancesTemp = temporaryPathFor(paths.balances, "save");
  return paths;
}

void finishPair(const PairPaths& paths) {
  const bool holdingsPending = pathExists(paths.holdingsTemp);
  const bool balancesPending = pathExists(paths.balancesTemp);
  if (!holdingsPending && balancesPending) {
    renameDurably(paths.balancesTemp, paths.balances);
  } else if (holdingsPending) {
    removeIfPresent(paths.balancesTemp);
    removeIfPresent(paths.holdingsTemp);
  }
}

// Clean-up on the way out of a failure must not hide that failure.
void removeQuietly(const std::string& posixPath) {
  try {
    removeIfPresent(posixPath);
  } catch (const std::exception&) {
  }
}

std::string holdingsBytes(const Portfolio& portfolio) {
  std::string bytes;
  for (int k = 1; k <= portfolio.holdingCount; ++k) {
    const PositionBytes record = encodePosition(portfolio.holding(k));
    bytes.append(record.begin(), record.end());
  }
  return bytes;
}

}  // namespace

void finishInterruptedSave(std::string_view holdingsPath) {
  finishPair(pairFor(holdingsPath));
}

void writePortfolioFiles(const Portfolio& portfolio, std::string_view holdingsPath,
                         std::string_view date) {
  const PairPaths paths = pairFor(holdingsPath);
  finishPair(paths);
  try {
    writeFileDurably(paths.holdingsTemp, holdingsBytes(portfolio), paths.holdings);
    writeFileDurably(paths.balancesTemp, balancesLine(portfolio, date), paths.balances);
    syncDirectoryOf(paths.holdingsTemp);
    syncDirectoryOf(paths.balancesTemp);
    renameFile(paths.holdingsTemp, paths.holdings);  // the commit point
  } catch (...) {
    removeQuietly(paths.balancesTemp);
    removeQuietly(paths.holdingsTemp);
    throw;
  }
  syncDirectoryOf(paths.holdings);
  renameDurably(paths.balancesTemp, paths.balances);
}

}  // namespace depot
