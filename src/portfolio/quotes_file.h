#pragma once
// New quotes from a file, as banks, portals and spreadsheets write them: a quote a row, the
// holding named by its name or an identifier, the day of the quote where the file has one. The
// whole file is taken or none of it.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "portfolio/identifier_list.h"
#include "portfolio/portfolio.h"
#include "strings/phrase.h"

namespace depot {

// A row that could not be used, by its line in the file (0: the file as a whole); the message
// is CP437, English, and the phrases say the same for the command line's catalogue (their
// arguments CP437 as well).
struct QuoteProblem {
  int line = 0;
  std::string message;
  Phrases phrases;
};

struct QuoteRow {
  int line = 0;
  std::string name;  // CP437, without trailing blanks; empty in a one-share file
  std::vector<std::string> identifiers;  // WKN, ISIN, ticker cells that hold something
  double quote = 0;
  std::optional<std::chrono::year_month_day> date;  // none: the file has no date column
  std::string currency;  // "EUR", "DM", "USD" or the code as written; empty: none named
};

struct QuotesFile {
  std::vector<QuoteRow> rows;
  std::vector<QuoteProblem> problems;
};

struct QuotesFileOptions {
  // A heading's text or a 1-based column number (UTF-8); empty: found from the heading.
  std::string nameColumn{};
  std::string quoteColumn{};
  std::string dateColumn{};
  // The file is one share's (--holding): no column of names is needed.
  bool oneShare = false;
  // For two-digit years and dates after today; none: the system's date.
  std::optional<std::chrono::year_month_day> today{};
};

// Reads the rows. The separator (';', a tab or ',') is that of the first row; quoted fields; a
// decimal comma or point, with '.', ',', blanks or non-breaking spaces between digit groups; a
// currency sign or code before or after the number; UTF-8 with or without BOM, or Windows-1252
// where the file is not valid UTF-8. Empty lines are skipped. A first row that holds no number,
// or a known heading, is the heading: the columns are found by their headings (name: Name,
// Aktie, Bezeichnung, Wertpapier, Titel, Security; quote: Kurs, Schluss, Schlusskurs, Letzter,
// Close, Last, Price, Preis, Akt.Kurs; date: Datum, Date, Kursdatum, Zeit; identifiers: WKN,
// ISIN, Symbol, Ticker; currency: Währung, Currency), case and umlauts ignored, every other
// column left alone. Without a heading the rows are name and quote. Dates are TT.MM.JJJJ,
// TT.MM.JJ, JJJJ-MM-TT or MM/DD/YYYY (DD/MM/YYYY where a first part over 12 or a German heading
// says so), a time after them ignored.
QuotesFile readQuotesFile(std::string_view bytes, const QuotesFileOptions& options = {});

// What the import did to one holding's current quote.
struct QuoteChange {
  int line = 0;
  int slot = 0;
  std::string name;  // CP437, as stored without trailing blanks
  float oldQuote = 0;
  float newQuote = 0;
  float oldStopLoss = 0;
  float newStopLoss = 0;
  std::chrono::year_month_day date{};  // the file's, or today for an undated quote
  bool dated = false;
};

// A holding's dated quotes that only go into the history: older than its current quote.
struct HistoryOnly {
  int slot = 0;
  std::string name;  // CP437
  int count = 0;
  std::chrono::year_month_day first{}, last{};
};

struct QuoteImport {
  std::vector<QuoteChange> changes;
  std::vector<HistoryOnly> history;
  std::vector<QuoteProblem> problems;  // the file's, then those of the matching, by line
};

struct ImportOptions {
  // CP437: every row is this holding's quote (a one-share file); empty: the rows name theirs.
  std::string holding{};
  // Takes quotes of 0 and those more than 50 % away from the one before.
  bool acceptJumps = false;
  std::vector<IdentifierEntry> identifiers{};
  // Events known beside the unsaved ones (the journal's): a holding's newest quote event is the
  // day of its current quote.
  std::vector<JournalEvent> knownEvents{};
  // The day of undated quotes; none: the system's date.
  std::optional<std::chrono::year_month_day> today{};
};

// Matches every row with its holding: through the identifier list, else by its name as
// matchHolding finds it. A holding's undated quote, or its newest dated one when that is newer
// than its current quote, becomes its current quote as the quote entry gives it (the old one the
// previous, the stop-loss raised); every quote becomes a journal event on its day among the
// portfolio's unsaved events. Nothing is changed when any row has a problem: it cannot be read,
// its name or identifier matches no holding or two of them, a holding is given two quotes for
// the same day, a currency other than the portfolio's is named, or (without acceptJumps) a
// quote is 0 or more than 50 % away from the one before. Sets changed when something was taken.
QuoteImport importQuotes(Portfolio& portfolio, const QuotesFile& file,
                         const ImportOptions& options = {});

// "TT.MM.JJJJ", as messages show a day.
std::string dayText(std::chrono::year_month_day date);

}  // namespace depot
