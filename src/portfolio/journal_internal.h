#pragma once
// The journal's pieces shared by its line codec, its file code and the pair's save; nothing
// outside the portfolio folder uses these.

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "portfolio/portfolio.h"
#include "strings/phrase.h"
#include "system/guarded_files.h"

namespace depot {

// The bytes of a regular file of ours, at most limit of them; none when there is no such file.
std::optional<std::string> readIfPresent(const std::string& posixPath, std::size_t limit);

// A "save;..." or "undo;..." line.
struct Structural {
  bool save = true;
  long number = 0;
  std::optional<std::uint64_t> parent, result;
  std::uint64_t sales = 0;
  long count = 0;  // save lines only
  // The pair this line leaves on disk.
  std::optional<std::uint64_t> target() const { return save ? result : parent; }
};
std::optional<Structural> parseStructural(std::string_view line, Phrase& why);
std::string formatStructural(const Structural& line);
bool isStructuralLine(std::string_view line);

std::string journalNumber(double value);
std::string journalDate(std::chrono::year_month_day date);
std::optional<std::chrono::year_month_day> parseJournalDate(std::string_view text);
bool splitJournalFields(std::string_view line, std::vector<std::string>& fields, Phrase& why);
// What parseJournalLineInto keeps from one line to the next, so that reading a long journal
// does not allocate for every line.
struct JournalFieldScratch {
  std::vector<std::string_view> views;
  std::vector<std::string> copies;
};
// parseJournalLine into an event of the caller's, whose texts keep their buffers; false with
// why set when the line is no event.
bool parseJournalLineInto(std::string_view line, JournalEvent& event, JournalFieldScratch& scratch,
                          Phrase& why);

// The events the files of a portfolio without a journal stand for, each noted as rebuilt:
// the holdings as bought, the sales of the transactions records, the paid-in capital as one
// payment at the earliest date the files show, the quotes at the balances line's date.
std::vector<JournalEvent> reconstructEvents(std::string_view holdingsBytes,
                                            std::string_view balancesBytes,
                                            const std::vector<Position>& sales,
                                            std::chrono::year_month_day today);
// A sale record of the transactions file as its journal event.
JournalEvent saleEvent(const Position& record, std::chrono::year_month_day today);

// The journal's lock, held from before a save's commit point to its end.
struct JournalLock {
  explicit JournalLock(int fd) : file(fd) {}
  FileDescriptor file;
};

// Called by the pair's save once the new pair is complete under its temporaries and before its
// commit point: keeps the pair now on disk for undo and appends the save's group. posix paths
// are the targets the save will replace; replacesSales: the save writes the transactions file
// anew, so the state kept for undo holds all of it.
std::unique_ptr<JournalLock> journalBeforeCommit(
    const Portfolio& portfolio, std::string_view holdingsPath, const std::string& holdingsPosix,
    const std::string& balancesPosix, std::string_view newHoldings, std::string_view newBalances,
    std::string_view dateText, bool replacesSales = false);
// An undo caught between its commit point and the cut of the transactions file is finished;
// run with every recovery of an interrupted save.
void finishInterruptedUndo(const std::string& holdingsPosix, const std::string& balancesPosix);

}  // namespace depot
