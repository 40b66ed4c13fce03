#pragma once
// New quotes from a file, as banks and spreadsheets write them: one holding a row, its name and
// its quote. The whole file is taken or none of it.

#include <string>
#include <string_view>
#include <vector>

#include "portfolio/portfolio.h"

namespace depot {

// A row that could not be used, by its line in the file; the message is CP437.
struct QuoteProblem {
  int line = 0;
  std::string message;
};

struct QuoteRow {
  int line = 0;
  std::string name;  // CP437, without trailing blanks
  float quote = 0;
};

struct QuotesFile {
  std::vector<QuoteRow> rows;
  std::vector<QuoteProblem> problems;
};

// Reads the rows: ';' or ',' (or a tab) as separator, whichever the first row uses; quoted
// fields; a decimal comma or point; an optional header row; UTF-8 with or without BOM, or
// Windows-1252 where the file is not valid UTF-8. Empty lines are skipped.
QuotesFile readQuotesFile(std::string_view bytes);

// What one row did to its holding.
struct QuoteChange {
  int line = 0;
  int slot = 0;
  std::string name;  // CP437, as stored without trailing blanks
  float oldQuote = 0;
  float newQuote = 0;
  float oldStopLoss = 0;
  float newStopLoss = 0;
};

struct QuoteImport {
  std::vector<QuoteChange> changes;
  std::vector<QuoteProblem> problems;  // the file's, then those of the matching
};

// Matches every row with the one holding whose stored name, without trailing blanks, is the
// row's name, and gives each the quote as the quote entry does. Nothing is changed when any row
// has a problem: it cannot be read, its name matches no holding or two of them, or a holding is
// named twice. Sets changed when something was taken.
QuoteImport importQuotes(Portfolio& portfolio, const QuotesFile& file);

}  // namespace depot
