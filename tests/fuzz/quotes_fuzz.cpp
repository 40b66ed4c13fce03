// A quotes file of any content, read and imported into a small portfolio. The reading never
// fails: every row and every problem lies on a line of the file, rows come in the file's order
// with a name or an identifier and a quote the entry dialog could hold, and a byte-order mark in
// front changes nothing. The import is all or nothing: with a problem the portfolio stays byte
// for byte as it was; without one every row is a journal event, and each holding named took its
// newest quote as the quote entry would, the older ones going into the history only.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "portfolio/portfolio.h"
#include "portfolio/position.h"
#include "portfolio/quote_entry.h"
#include "portfolio/quotes_file.h"
#include "strings/cp437.h"

using depot::fuzz::check;

namespace {

// Names the fuzzer can hit from its corpus: a plain one, one with an umlaut, one stored with
// zero bytes after it, one of the full 15 characters, and one given to two holdings.
depot::Portfolio smallPortfolio() {
  depot::Portfolio portfolio;
  const auto add = [&](std::string_view name, float quote) {
    depot::Position holding{};
    depot::setField(holding.name, name);
    holding.quantity = 10;
    holding.buyPrice = quote;
    holding.currentQuote = quote;
    holding.previousQuote = quote;
    holding.stopLoss = quote * depot::STOP_LOSS_FACTOR;
    portfolio.appendHolding(holding);
  };
  add("Siemens", 500);
  add(depot::cp437::fromUtf8("Bayer München"), 120.5f);
  add(std::string("BASF\0\0", 6), 200);
  add("Deutsche Bank A", 80);
  add("Doppelt", 1);
  add("Doppelt", 2);
  return portfolio;
}

bool sameHolding(const depot::Position& a, const depot::Position& b) {
  return depot::encodePosition(a) == depot::encodePosition(b);
}

bool sameFile(const depot::QuotesFile& a, const depot::QuotesFile& b) {
  if (a.rows.size() != b.rows.size() || a.problems.size() != b.problems.size())
    return false;
  for (std::size_t k = 0; k < a.rows.size(); ++k) {
    if (a.rows[k].line != b.rows[k].line || a.rows[k].name != b.rows[k].name ||
        !(a.rows[k].quote == b.rows[k].quote))
      return false;
  }
  for (std::size_t k = 0; k < a.problems.size(); ++k) {
    if (a.problems[k].line != b.problems[k].line || a.problems[k].message != b.problems[k].message)
      return false;
  }
  return true;
}

void checkReading(std::string_view bytes, const depot::QuotesFile& file) {
  const int lines = static_cast<int>(std::count(bytes.begin(), bytes.end(), '\n')) + 1;
  int previous = 0;
  for (const depot::QuoteRow& row : file.rows) {
    check(row.line >= 1 && row.line <= lines && row.line >= previous);
    previous = row.line;
    check(!row.name.empty() || !row.identifiers.empty());
    check(row.name.empty() || row.name.back() != ' ');
    check(std::isfinite(row.quote) && row.quote >= 0 && row.quote <= 9999999);
  }
  for (const depot::QuoteProblem& problem : file.problems) {
    check(problem.line >= 1 && problem.line <= lines);
    check(!problem.message.empty());
  }
}

void checkImport(const depot::QuotesFile& file) {
  const depot::Portfolio before = smallPortfolio();
  depot::Portfolio portfolio = before;
  const depot::QuoteImport import = depot::importQuotes(portfolio, file);
  check(std::is_sorted(import.problems.begin(), import.problems.end(),
                       [](const auto& a, const auto& b) { return a.line < b.line; }));
  check(import.problems.size() >= file.problems.size());
  check(portfolio.holdingCount == before.holdingCount);
  if (!import.problems.empty()) {
    for (int k = 1; k <= before.holdingCount; ++k)
      check(sameHolding(portfolio.holding(k), before.holding(k)));
    check(!portfolio.changed);
    return;
  }
  std::size_t taken = import.changes.size();
  for (const depot::HistoryOnly& history : import.history)
    taken += static_cast<std::size_t>(history.count);
  check(taken == file.rows.size());
  check(portfolio.unsavedEvents.size() == file.rows.size());
  check(portfolio.changed == !file.rows.empty());
  std::array<bool, depot::MAX_HOLDINGS> touched{};
  for (const depot::QuoteChange& change : import.changes) {
    check(change.slot >= 1 && change.slot <= before.holdingCount);
    check(!touched[static_cast<std::size_t>(change.slot - 1)]);  // one quote per holding
    touched[static_cast<std::size_t>(change.slot - 1)] = true;
    depot::Position expected = before.holding(change.slot);
    check(change.oldQuote == expected.currentQuote);
    depot::takeNewQuote(expected, change.newQuote);
    check(sameHolding(portfolio.holding(change.slot), expected));
    check(change.newStopLoss == expected.stopLoss);
  }
  for (int k = 1; k <= before.holdingCount; ++k) {
    if (!touched[static_cast<std::size_t>(k - 1)])
      check(sameHolding(portfolio.holding(k), before.holding(k)));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  try {
    const depot::QuotesFile file = depot::readQuotesFile(bytes);
    checkReading(bytes, file);
    check(sameFile(depot::readQuotesFile(bytes), file));
    if (!bytes.starts_with("\xEF\xBB\xBF"))
      check(sameFile(depot::readQuotesFile("\xEF\xBB\xBF" + std::string(bytes)), file));
    checkImport(file);
  } catch (const std::exception&) {
    std::abort();  // no file of any content is a run-time failure here
  }
  return 0;
}
