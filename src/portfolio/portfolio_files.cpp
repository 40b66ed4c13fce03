#include "portfolio/portfolio_files.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "console/number_format.h"
#include "portfolio/currency.h"
#include "portfolio/file_problems.h"
#include "portfolio/journal_file.h"
#include "portfolio/journal_internal.h"
#include "strings/cp437.h"
#include "strings/string_helpers.h"
#include "system/dos_paths.h"
#include "system/durable_writes.h"

namespace depot {

std::string companionPath(std::string_view path, std::string_view ending) {
  const std::size_t keep = path.size() >= 3 ? path.size() - 3 : 0;
  return std::string(path.substr(0, keep)) + std::string(ending);
}

std::string companionBeside(const std::string& holdingsOnDisk, std::string_view ending) {
  const std::string lower = companionPath(holdingsOnDisk, ending);
  if (pathExists(lower))
    return lower;
  const std::string upper = companionPath(holdingsOnDisk, toUpper(ending));
  return pathExists(upper) ? upper : lower;
}

std::string defaultPortfolioPath() {
  return dosPathForArgument("Depot.dpt");
}

void appendSale(Portfolio& portfolio, const Position& record) {
  if (portfolio.fileName.empty())
    portfolio.fileName = defaultPortfolioPath();
  RecordFile transactions(companionPath(portfolio.fileName, "tkt"));
  transactions.append(encodePosition(record));
}

std::unique_ptr<RecordFile> openSalesToRead(const Portfolio& portfolio) {
  try {
    return std::make_unique<RecordFile>(companionPath(portfolio.fileName, "tkt"),
                                        RecordAccess::READ_ONLY);
  } catch (const std::system_error& failure) {
    if (failure.code() != std::errc::no_such_file_or_directory)
      throw;
    return nullptr;
  }
}

bool clashesWithCompanion(std::string_view path) {
  if (path.size() < 3)
    return false;
  const std::string ending = toLower(path.substr(path.size() - 3));
  return ending == "mem" || ending == "tkt" || ending == CURRENCY_ENDING;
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

// The pair's save is one transaction, read top-down in writePortfolioFiles:
//   1. the pair's directory is locked (flock on the directory itself) for the whole save, so
//      that no other save of the pair and no clean-up of its leftovers runs meanwhile; a load
//      takes the same lock, finishes what a dead save left, and reads a whole pair;
//   2. what a dead save left is brought to one end (finishPair);
//   3. the lost-update check: the pair is still what the caller saw, or nothing is written;
//   4. both targets are checked: a save that cannot be whole is refused while the old pair
//      stands;
//   5. the holdings and then the balances go to hidden temporaries beside their files
//      (".Depot.dpt.save", ".Depot.mem.save"), each created exclusively and flushed to disk, and
//      so does the directory;
//   6. the holdings temporary is renamed over the holdings file: this is the commit point;
//   7. the balances temporary is renamed over the balances file.
// Before step 6 the old pair stands; after it the new holdings stand and the new balances are
// complete on disk under their temporary name.
//
// Which temporary is left tells the two apart, whatever the clocks say: a balances temporary
// without a holdings temporary can only be left after the commit point, so it is renamed into
// place; any other temporaries belong to a save that never committed and are removed, the
// balances one first, so that an interrupted clean-up never leaves the state that means
// "committed". Under the lock no running save has temporaries at these names, so whatever is
// there belongs to a save that died.
//
// In a shared directory another user can put anything at a temporary's name. Only a leftover
// that is a regular file of the current user with no second name counts (isOwnTemporary);
// anything else there is not ours, is left alone, and makes the next save fail on its exclusive
// create instead of writing through it.
namespace {

struct PairPaths {
  std::string holdings, balances, holdingsTemp, balancesTemp;
  // The currency file and the transactions file, which a save writes beside the pair when it
  // has to (the currency set, the change to euro); put in place after the pair's commit point.
  std::string currency, currencyTemp, sales, salesTemp;
};

// A new balances file takes the real name of its holdings file, so that on a file system that
// keeps case the pair reads Depot.dpt and Depot.mem even when the name was typed DEPOT.DPT.
std::string companionFor(std::string_view holdingsPath, const std::string& holdingsOnDisk,
                         std::string_view ending) {
  const std::string typed = resolvePath(companionPath(holdingsPath, ending));
  if (pathExists(typed) || holdingsPath.size() < 3 || holdingsOnDisk.size() < 3)
    return typed;
  const std::string typedEnding = toUpper(holdingsPath.substr(holdingsPath.size() - 3));
  const std::string diskEnding = toUpper(holdingsOnDisk.substr(holdingsOnDisk.size() - 3));
  return typedEnding == diskEnding ? companionPath(holdingsOnDisk, ending) : typed;
}

PairPaths pairFor(std::string_view holdingsPath) {
  PairPaths paths;
  const std::string holdingsOnDisk = resolvePath(holdingsPath);
  paths.holdings = trustedTarget(holdingsOnDisk);
  // The balances file is looked for in other cases too (a listing) only where neither form of
  // the holdings' own name is there.
  const std::string balancesBeside = companionBeside(holdingsOnDisk, "mem");
  paths.balances =
      trustedTarget(pathExists(balancesBeside) ? balancesBeside
                                               : companionFor(holdingsPath, holdingsOnDisk, "mem"));
  paths.holdingsTemp = temporaryPathFor(paths.holdings, "save");
  paths.balancesTemp = temporaryPathFor(paths.balances, "save");
  paths.currency = trustedTarget(companionBeside(holdingsOnDisk, CURRENCY_ENDING));
  paths.currencyTemp = temporaryPathFor(paths.currency, "save");
  paths.sales = trustedTarget(companionBeside(holdingsOnDisk, "tkt"));
  paths.salesTemp = temporaryPathFor(paths.sales, "save");
  return paths;
}

// Every directory the pair's files and temporaries live in: one, unless a link leads the
// balances file elsewhere.
DirectoryLock lockPair(const PairPaths& paths) {
  return DirectoryLock({parentOf(paths.holdings), parentOf(paths.balances)});
}

// What a save would overwrite: only a regular file holds work that could be lost, so anything
// else at a name (a directory coming and going) stamps as nothing there.
FileStamp workAt(const std::string& posixPath) {
  struct stat info {};
  if (stat(posixPath.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
    return {};
  return stampOf(posixPath);
}

PairStamp stampPair(const PairPaths& paths) {
  return {placeOf(paths.holdings), workAt(paths.holdings), workAt(paths.balances), {}};
}

// Clean-up on the way out of a failure must not hide that failure.
bool removedQuietly(const std::string& posixPath) {
  try {
    removeIfPresent(posixPath);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

void finishPairItself(const PairPaths& paths);
void finishCompanions(const PairPaths& paths);

// Under the pair's lock.
void finishPair(const PairPaths& paths) {
  finishPairItself(paths);
  finishCompanions(paths);
}

void finishPairItself(const PairPaths& paths) {
  const bool holdingsPending = isOwnTemporary(paths.holdingsTemp);
  const bool balancesPending = isOwnTemporary(paths.balancesTemp);
  if (!holdingsPending && balancesPending) {
    requireReplaceable(paths.balances);
    renameDurably(paths.balancesTemp, paths.balances);
  } else if (holdingsPending) {
    // Leftovers of a save that never committed change nothing that is read; one that cannot
    // be removed now (a read-only directory) stands in the way of the next save, which says so.
    if (balancesPending && !removedQuietly(paths.balancesTemp))
      return;  // never leave the state that means "committed"
    removedQuietly(paths.holdingsTemp);
  }
}

// Large enough for any transactions file a person keeps; the rewrite of a longer one is refused.
constexpr std::size_t SALES_REWRITE_LIMIT = std::size_t{64} << 20;

std::uint64_t hashOfPairOnDisk(const PairPaths& paths) {
  const std::string holdings =
      readIfPresent(paths.holdings, (MAX_HOLDINGS + 1) * POSITION_SIZE).value_or("");
  const std::string balances = readIfPresent(paths.balances, BALANCES_READ_LIMIT).value_or("");
  return pairContentHash(holdings, balances);
}

// A currency temporary belongs to a save that committed exactly when the pair on disk is the one
// it was written with; the transactions temporary of that save when, moreover, its bytes are the
// ones the currency file names. Only once the transactions stand is the currency file put in
// place, so that a kill between the two renames leaves the record of what is still to be done.
void finishCompanions(const PairPaths& paths) {
  const bool currencyPending = isOwnTemporary(paths.currencyTemp);
  const bool salesPending = isOwnTemporary(paths.salesTemp);
  if (!currencyPending && !salesPending)
    return;
  std::optional<CurrencyFile> record;
  if (currencyPending) {
    record = parseCurrencyFile(readIfPresent(paths.currencyTemp, CURRENCY_FILE_LIMIT).value_or(""));
  } else if (const auto text = readIfPresent(paths.currency, CURRENCY_FILE_LIMIT)) {
    record = parseCurrencyFile(*text);
  }
  const bool committed = record && record->pair && *record->pair == hashOfPairOnDisk(paths);
  if (salesPending) {
    const std::optional<std::string> sales = readIfPresent(paths.salesTemp, SALES_REWRITE_LIMIT);
    if (committed && sales && record->sales && *record->sales == contentHash(*sales)) {
      requireReplaceable(paths.sales);
      renameDurably(paths.salesTemp, paths.sales);
    } else {
      removeIfPresent(paths.salesTemp);
    }
  }
  if (currencyPending) {
    if (committed) {
      requireReplaceable(paths.currency);
      renameDurably(paths.currencyTemp, paths.currency);
    } else {
      removeIfPresent(paths.currencyTemp);
    }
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

// The table holds 50 holdings; reading only the first 50 of a longer file would lose the rest
// at the next save, so such a file is not loaded at all.
bool tooManyHoldings(std::uint64_t bytes) {
  return bytes / POSITION_SIZE > static_cast<std::uint64_t>(MAX_HOLDINGS);
}

}  // namespace

void finishInterruptedSave(std::string_view holdingsPath) {
  const PairPaths paths = pairFor(holdingsPath);
  const DirectoryLock lock = lockPair(paths);
  finishPair(paths);
  finishInterruptedUndo(paths.holdings, paths.balances);
}

void loadPortfolioFiles(Portfolio& portfolio, std::string_view holdingsPath) {
  const PairPaths paths = pairFor(holdingsPath);
  const DirectoryLock lock = lockPair(paths);
  finishPair(paths);
  finishInterruptedUndo(paths.holdings, paths.balances);
  PairStamp stamp{placeOf(paths.holdings), {}, {}, {}};
  std::string holdings;
  {
    const FileDescriptor file(openRegularFile(paths.holdings, O_RDONLY));
    stamp.holdings = stampOfDescriptor(file.get());
    // Measured before reading, so that a huge file chosen by mistake is never read into
    // memory, and again after it, as the file may have grown in between.
    if (tooManyHoldings(stamp.holdings.size))
      throw TooManyHoldings();
    holdings = readAtMost(file.get(), (MAX_HOLDINGS + 1) * POSITION_SIZE, paths.holdings);
    if (tooManyHoldings(holdings.size()))
      throw TooManyHoldings();
  }
  Balances balances;
  try {
    const FileDescriptor file(openRegularFile(paths.balances, O_RDONLY));
    stamp.balances = stampOfDescriptor(file.get());
    const std::string bytes = readAtMost(file.get(), BALANCES_READ_LIMIT, paths.balances);
    balances = parseBalancesLine(bytes);
    stamp.contents = pairHash(holdings, bytes);
  } catch (const std::system_error& failure) {
    throw BalancesUnreadable(failure.code(), failure.what());
  }

  std::string currency;
  try {
    if (const auto text = readIfPresent(paths.currency, CURRENCY_FILE_LIMIT)) {
      const std::optional<CurrencyFile> file = parseCurrencyFile(*text);
      if (!file)
        throw CurrencyFileInvalid();
      currency = file->currency;
    }
  } catch (const std::system_error& failure) {
    throw CurrencyFileUnreadable(failure.code(), failure.what());
  }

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
  // What was booked on the portfolio that this one replaces was never saved with these files.
  portfolio.unsavedEvents.clear();
  portfolio.fileLoaded = true;
  portfolio.fileName = std::string(holdingsPath);
  portfolio.filesOnDisk = stamp;
  portfolio.currency = currency;
}

PairStamp writePortfolioFiles(const Portfolio& portfolio, std::string_view holdingsPath,
                              std::string_view date, const std::optional<PairStamp>& onlyOver,
                              const std::string* newSales) {
  const std::string holdings = holdingsBytes(portfolio);
  const std::string balances = balancesLine(portfolio, date);
  std::unique_ptr<JournalLock> journal;  // held to the end of the save
  PairCompanions companions;
  companions.writeCurrencyFile = true;
  companions.currencySet = !portfolio.currency.empty();
  companions.currency = std::string(currencyName(portfolio));
  companions.newSales = newSales;
  return writePairBytes(
      holdingsPath, holdings, balances,
      [&](const std::string& holdingsTarget, const std::string& balancesTarget) {
        journal = journalBeforeCommit(portfolio, holdingsPath, holdingsTarget, balancesTarget,
                                      holdings, balances, date, newSales != nullptr);
      },
      onlyOver, companions);
}

PairStamp writePairBytes(
    std::string_view holdingsPath, std::string_view holdings, std::string_view balances,
    const std::function<void(const std::string&, const std::string&)>& beforeCommit,
    const std::optional<PairStamp>& onlyOver, const PairCompanions& companions) {
  const std::string* newSales = companions.newSales;
  const PairPaths paths = pairFor(holdingsPath);
  const DirectoryLock lock = lockPair(paths);  // 1. held to the end of the save
  finishPair(paths);                           // 2.
  finishInterruptedUndo(paths.holdings, paths.balances);
  if (onlyOver && stampPair(paths) != *onlyOver)
    throw PairChangedMeanwhile();      // 3.
  requireReplaceable(paths.holdings);  // 4.
  requireReplaceable(paths.balances);
  // A currency file is kept once there is one: a portfolio of old saved over a pair that has one
  // must not take that pair's currency.
  const bool withCurrency = companions.writeCurrencyFile &&
                            (companions.currencySet || newSales || pathExists(paths.currency));
  if (withCurrency)
    requireReplaceable(paths.currency);
  if (newSales) {
    requireReplaceable(paths.sales);
    if (newSales->size() > SALES_REWRITE_LIMIT)
      throw std::system_error(std::make_error_code(std::errc::file_too_large), paths.sales);
  }
  PairStamp stamp{placeOf(paths.holdings), {}, {}, {}};
  stamp.contents =
      pairHash(holdings, balances.substr(0, std::min(balances.size(), BALANCES_READ_LIMIT)));
  bool holdingsWritten = false;
  bool balancesWritten = false;
  bool currencyWritten = false;
  bool salesWritten = false;
  try {
    // 5.
    stamp.holdings = writeFileDurably(paths.holdingsTemp, holdings, paths.holdings);
    holdingsWritten = true;
    stamp.balances = writeFileDurably(paths.balancesTemp, balances, paths.balances);
    balancesWritten = true;
    if (newSales) {
      writeFileDurably(paths.salesTemp, *newSales, paths.sales);
      salesWritten = true;
    }
    if (withCurrency) {
      CurrencyFile record{companions.currency, pairContentHash(holdings, balances), std::nullopt};
      if (newSales)
        record.sales = contentHash(*newSales);
      writeFileDurably(paths.currencyTemp, currencyFileText(record), paths.currency);
      currencyWritten = true;
      syncDirectoryOf(paths.currencyTemp);
    }
    if (newSales)
      syncDirectoryOf(paths.salesTemp);
    syncDirectoryOf(paths.holdingsTemp);
    if (parentOf(paths.balancesTemp) != parentOf(paths.holdingsTemp))
      syncDirectoryOf(paths.balancesTemp);
    // A further participant of the save (the journal appended with the pair, say) joins here:
    // under the same lock, after the pair's temporaries are durable and before the commit
    // point, its own part written and flushed; a failure up to here leaves the old pair and
    // must take that part back. Its recovery goes into finishPair, which tells by the pair's
    // leftovers (the rule above) whether a part found there belongs to a committed save.
    // The journal's group needs neither: it names the pair it leads to and counts only once that
    // pair is on disk, so a group of a save that failed or died here drops out by itself
    // (journal_file.h).
    beforeCommit(paths.holdings, paths.balances);
    renameFile(paths.holdingsTemp, paths.holdings);  // 6. the commit point
  } catch (...) {
    // Only what this save created goes: a name another user holds stays theirs. A balances
    // temporary that cannot go keeps its holdings temporary, so that it never reads as committed.
    if (currencyWritten)
      removedQuietly(paths.currencyTemp);
    if (salesWritten)
      removedQuietly(paths.salesTemp);
    if (!balancesWritten || removedQuietly(paths.balancesTemp)) {
      if (holdingsWritten)
        removedQuietly(paths.holdingsTemp);
    }
    throw;
  }
  try {
    syncDirectoryOf(paths.holdings);
    renameFile(paths.balancesTemp, paths.balances);  // 7.
  } catch (const std::system_error& failure) {
    removedQuietly(paths.balancesTemp);
    // The pair on disk is neither the old nor the new one: the temporaries that name the new
    // one can never be put in place.
    if (currencyWritten)
      removedQuietly(paths.currencyTemp);
    if (salesWritten)
      removedQuietly(paths.salesTemp);
    throw BalancesNotSaved(failure.code(), {stamp.holdingsTarget, stamp.holdings,
                                            stampOf(paths.balances), stamp.contents});
  }
  // The pair stands, and so does the save: what follows is put in place now or, should a rename
  // fail or be cut short, by the next load or save of the pair (finishCompanions), which finds
  // the temporaries as they were left.
  try {
    if (salesWritten)
      renameDurably(paths.salesTemp, paths.sales);
    if (currencyWritten)
      renameDurably(paths.currencyTemp, paths.currency);
  } catch (const std::system_error&) {
  }
  // Both names are in place and their contents on disk; a directory that cannot be flushed
  // now could only lose the new name to a power cut, and the save is not undone for that.
  try {
    syncDirectoryOf(paths.balances);
  } catch (const std::system_error&) {
  }
  return stamp;
}

void savePortfolioFiles(Portfolio& portfolio, std::string_view holdingsPath, std::string_view date,
                        const std::optional<PairStamp>& onlyOver, const std::string* newSales) {
  try {
    const PairStamp stamp = writePortfolioFiles(portfolio, holdingsPath, date, onlyOver, newSales);
    portfolio.filesOnDisk = stamp;
  } catch (const BalancesNotSaved& partly) {
    // Past the commit point: the journal holds the events as the holdings file stands.
    portfolio.fileName = std::string(holdingsPath);
    portfolio.filesOnDisk = partly.written;
    portfolio.unsavedEvents.clear();
    throw;
  }
  portfolio.unsavedEvents.clear();
  portfolio.fileName = std::string(holdingsPath);
  portfolio.changed = false;
}

std::optional<PairStamp> pairOnDisk(std::string_view holdingsPath) {
  try {
    return stampPair(pairFor(holdingsPath));
  } catch (const std::system_error&) {
    return std::nullopt;  // the save itself finds and reports what is wrong with the path
  }
}

bool changedOnDisk(const Portfolio& portfolio, std::string_view holdingsPath) {
  if (!portfolio.filesOnDisk)
    return false;
  PairPaths paths;
  try {
    paths = pairFor(holdingsPath);
  } catch (const std::system_error&) {
    return false;  // the save itself finds and reports what is wrong with the path
  }
  const PairStamp& known = *portfolio.filesOnDisk;
  if (placeOf(paths.holdings) != known.holdingsTarget)
    return false;
  return stampOf(paths.holdings) != known.holdings || stampOf(paths.balances) != known.balances;
}

bool replacesUnknownFile(const Portfolio& portfolio, std::string_view holdingsPath) {
  PairPaths paths;
  try {
    paths = pairFor(holdingsPath);
  } catch (const std::system_error&) {
    return false;  // the save itself finds and reports what is wrong with the path
  }
  // Anything but a regular file there is no portfolio to lose; the save refuses it anyway.
  struct stat status {};
  if (::stat(paths.holdings.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
    return false;
  return !portfolio.filesOnDisk || placeOf(paths.holdings) != portfolio.filesOnDisk->holdingsTarget;
}

std::optional<std::string> loadPortfolioFilesOrReason(Portfolio& portfolio,
                                                      std::string_view holdingsPath,
                                                      Wording wording) {
  const bool screen = wording == Wording::SCREEN;
  const std::string cannotLoad(screen ? "Laden nicht möglich: "_cp : "cannot load: ");
  try {
    loadPortfolioFiles(portfolio, holdingsPath);
  } catch (const TooManyHoldings&) {
    return std::string(screen ? "Die Datei enthält mehr als 50 Aktien und wird nicht geladen"_cp
                              : "the file holds more than 50 shares and is not loaded");
  } catch (const BalancesUnreadable& failure) {
    return cannotLoad + fileProblem(failure, FileUse::READING_BALANCES, wording);
  } catch (const CurrencyFileInvalid&) {
    return cannotLoad +
           std::string(screen ? "Währungsdatei ungültig"_cp : "the currency file is invalid");
  } catch (const CurrencyFileUnreadable& failure) {
    return cannotLoad + std::string(screen ? "Währungsdatei: "_cp : "the currency file: ") +
           fileProblem(failure, FileUse::READING, wording);
  } catch (const std::system_error& failure) {
    return cannotLoad + fileProblem(failure, FileUse::READING, wording);
  }
  return std::nullopt;
}

}  // namespace depot
