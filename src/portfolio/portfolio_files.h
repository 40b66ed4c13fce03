#pragma once
// The three files of a portfolio (holdings "dpt", transactions "tkt", balances "mem").

#include <string>
#include <string_view>

#include "portfolio/portfolio.h"
#include "portfolio/position.h"
#include "system/dos_filesystem.h"

namespace depot {

// The holdings and transactions files: files of position records.
using RecordFile = RecordFileOf<POSITION_SIZE>;

// Appends one record to the transactions file of the portfolio (fileName becomes the default
// path first when it is empty). Throws when the file cannot be written.
void appendSale(Portfolio& portfolio, const Position& record);

// path with its last three characters replaced by ending ("tkt", "mem").
std::string companionPath(std::string_view path, std::string_view ending);
// "C:\" + current directory + "\Depot.dpt" (one separator at the root).
std::string defaultPortfolioPath();

// The balances file's one line: cash, paid-in capital, market value and gain as print-zone
// items, the date, CR LF.
std::string balancesLine(const Portfolio& portfolio, std::string_view date);

struct Balances {
  float cash = 0;
  float paidInCapital = 0;
  float marketValue = 0;
  float gainLoss = 0;
  std::string date;  // at most 8 characters
};
// Takes the line apart by content, not by column.
Balances parseBalancesLine(std::string_view line);

// Writes the holdings file (holdingCount records) and its balances file as one pair, so that a
// crash at any moment leaves either the old or the new pair. Throws std::system_error when it
// cannot; the old pair is then untouched, unless the failure came after the holdings were in
// place (finishInterruptedSave then completes the pair).
void writePortfolioFiles(const Portfolio& portfolio, std::string_view holdingsPath,
                         std::string_view date);
// Brings an interrupted writePortfolioFiles of this pair to one end or the other.
void finishInterruptedSave(std::string_view holdingsPath);

}  // namespace depot
