#include "portfolio/quotes_file.h"

#include <csv.h>

#include <algorithm>
#include <map>
#include <optional>

#include "strings/cp437.h"
#include "strings/utf8.h"
#include "console/number_format.h"
#include "portfolio/quote_entry.h"
#include "strings/string_helpers.h"

namespace depot {

namespace {

constexpr std::string_view UTF8_BOM = "\xEF\xBB\xBF";
// What the quote field of the entry dialog can hold: seven digits.
constexpr double LARGEST_QUOTE = 9999999;

// The separator outside quotes on the first line that holds something: ';' where the decimal
// comma is at home, else a tab, else ','.
unsigned char detectSeparator(std::string_view text) {
  text.remove_prefix(std::min(text.size(), text.find_first_not_of("\r\n")));
  bool quoted = false;
  bool comma = false, tab = false;
  for (char c : text) {
    if (c == '"')
      quoted = !quoted;
    else if (!quoted && (c == '\n' || c == '\r'))
      break;
    else if (!quoted && c == ';')
      return ';';
    else if (!quoted && c == '\t')
      tab = true;
    else if (!quoted && c == ',')
      comma = true;
  }
  return tab && !comma ? '\t' : ',';
}

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// Digit groups of a thousands separator: one to three digits, then groups of exactly three.
bool wellGrouped(std::string_view digits, char separator) {
  std::size_t group = 0;
  bool first = true;
  for (char c : digits) {
    if (c == separator) {
      if (group == 0 || (first && group > 3) || (!first && group != 3))
        return false;
      first = false;
      group = 0;
    } else {
      ++group;
    }
  }
  return first || group == 3;
}

// "123,45", "123.45", "1.234,56", "1,234.56", "1234" as "1234.56" for parseNumber; none for
// anything else. A single separator is the decimal one; of two kinds, the last one is.
std::optional<std::string> decimalText(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
    text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
    text.remove_suffix(1);
  if (text.empty() || !std::all_of(text.begin(), text.end(),
                                   [](char c) { return isDigit(c) || c == '.' || c == ','; }))
    return std::nullopt;
  const std::size_t dots = static_cast<std::size_t>(std::count(text.begin(), text.end(), '.'));
  const std::size_t commas = static_cast<std::size_t>(std::count(text.begin(), text.end(), ','));
  char decimal = 0, grouping = 0;
  if (dots > 0 && commas > 0) {
    decimal = text.find_last_of('.') > text.find_last_of(',') ? '.' : ',';
    grouping = decimal == '.' ? ',' : '.';
    if ((decimal == '.' ? dots : commas) != 1)
      return std::nullopt;
  } else if (dots + commas == 1) {
    decimal = dots == 1 ? '.' : ',';
  } else if (dots + commas > 1) {
    grouping = dots > 0 ? '.' : ',';
  }
  const std::size_t point = decimal != 0 ? text.find(decimal) : text.size();
  const std::string_view whole = text.substr(0, point);
  const std::string_view fraction = point < text.size() ? text.substr(point + 1) : "";
  if (grouping != 0 && (whole.empty() || !wellGrouped(whole, grouping)))
    return std::nullopt;
  if (decimal != 0 && fraction.empty())
    return std::nullopt;
  std::string canonical;
  for (char c : whole) {
    if (c != grouping)
      canonical += c;
  }
  if (canonical.empty() && fraction.empty())
    return std::nullopt;
  if (decimal != 0)
    canonical += "." + std::string(fraction);
  return canonical;
}

std::string lineText(int line) {
  return "line " + std::to_string(line);
}

struct Parse {
  QuotesFile result;
  bool utf8 = true;
  int line = 1;          // the line being fed to the parser
  int rowLine = 0;       // the line where the current row's first field ended
  bool firstRow = true;  // a header row may come first
  std::vector<std::string> fields;

  std::string inCp437(std::string_view raw) const {
    return utf8 ? cp437::fromUtf8(raw) : cp437::fromWindows1252(raw);
  }

  void endRow() {
    std::vector<std::string> row = std::move(fields);
    fields.clear();
    const int at = rowLine;
    rowLine = 0;
    // Spreadsheets end rows with empty cells; only what holds something counts.
    while (!row.empty() && trimRight(row.back()).empty())
      row.pop_back();
    if (row.empty())
      return;
    const bool mayBeHeader = firstRow;
    firstRow = false;
    const auto problem = [&](std::string message) {
      result.problems.push_back({at, std::move(message)});
    };
    const std::string name = trimRight(inCp437(row[0]));
    const std::optional<std::string> decimal = row.size() >= 2 ? decimalText(row[1]) : std::nullopt;
    // "Name;Kurs" and the like; a quote mistyped in the first row is still a quote.
    if (mayBeHeader && !decimal &&
        (row.size() < 2 || std::none_of(row[1].begin(), row[1].end(), isDigit)))
      return;
    if (row.size() < 2) {
      problem(lineText(at) + ": no quote after the name");
      return;
    }
    if (row.size() > 2) {
      problem(lineText(at) + ": more than a name and a quote (is the separator right?)");
      return;
    }
    if (!decimal) {
      problem(lineText(at) + ": \"" + inCp437(row[1]) + "\" is not a quote");
      return;
    }
    const double value = parseNumber(*decimal);
    if (value > LARGEST_QUOTE) {
      problem(lineText(at) + ": the quote " + *decimal + " is larger than 9999999");
      return;
    }
    if (name.empty()) {
      problem(lineText(at) + ": the name is empty");
      return;
    }
    result.rows.push_back({at, name, static_cast<float>(value)});
  }
};

extern "C" void onField(void* data, std::size_t length, void* context) {
  auto& parse = *static_cast<Parse*>(context);
  if (parse.fields.empty())
    parse.rowLine = parse.line;
  parse.fields.emplace_back(static_cast<const char*>(data), data == nullptr ? 0 : length);
}

extern "C" void onRowEnd(int, void* context) {
  static_cast<Parse*>(context)->endRow();
}

// Only the blank surrounds a field: a tab may be the separator.
extern "C" int isBlank(unsigned char c) {
  return c == ' ' ? 1 : 0;
}

// The stored name as it is compared: without trailing blanks (a record made elsewhere may pad
// with zero bytes).
std::string storedName(const Position& holding) {
  std::string name = fieldText(holding.name);
  while (!name.empty() && (name.back() == ' ' || name.back() == '\0'))
    name.pop_back();
  return name;
}

}  // namespace

QuotesFile readQuotesFile(std::string_view bytes) {
  if (bytes.starts_with(UTF8_BOM))
    bytes.remove_prefix(UTF8_BOM.size());
  Parse parse;
  parse.utf8 = utf8::isWellFormed(bytes);

  csv_parser parser{};
  if (csv_init(&parser, CSV_STRICT | CSV_STRICT_FINI) != 0)
    throw std::bad_alloc();
  csv_set_delim(&parser, detectSeparator(bytes));
  csv_set_space_func(&parser, isBlank);
  bool broken = false;
  int lastLine = 0;
  // Fed line by line, so that every row is known by the line it stands on.
  while (!bytes.empty() && !broken) {
    const std::size_t end = bytes.find('\n');
    const std::size_t length = end == std::string_view::npos ? bytes.size() : end + 1;
    lastLine = parse.line;
    broken = csv_parse(&parser, bytes.data(), length, onField, onRowEnd, &parse) != length;
    if (!broken && end != std::string_view::npos)
      ++parse.line;
    bytes.remove_prefix(length);
  }
  if (broken || csv_fini(&parser, onField, onRowEnd, &parse) != 0) {
    parse.result.problems.push_back(
        {lastLine, lineText(lastLine) + ": a quoted field is not closed or has text after it"});
  }
  csv_free(&parser);
  return std::move(parse.result);
}

QuoteImport importQuotes(Portfolio& portfolio, const QuotesFile& file) {
  QuoteImport import;
  import.problems = file.problems;
  std::map<std::string, int> namedOn;  // name -> the line that named it first
  for (const QuoteRow& row : file.rows) {
    std::vector<int> slots;
    for (int k = 1; k <= portfolio.holdingCount; ++k) {
      if (storedName(portfolio.holding(k)) == row.name)
        slots.push_back(k);
    }
    const std::string quoted = "\"" + row.name + "\"";
    if (slots.empty()) {
      std::string message = lineText(row.line) + ": no holding is named " + quoted;
      if (row.name.size() > 15)
        message += " (names are stored with at most 15 characters)";
      import.problems.push_back({row.line, message});
    } else if (slots.size() > 1) {
      import.problems.push_back({row.line, lineText(row.line) + ": " +
                                               std::to_string(slots.size()) +
                                               " holdings are named " + quoted});
    } else if (const auto [first, isNew] = namedOn.emplace(row.name, row.line); !isNew) {
      import.problems.push_back({row.line, lineText(row.line) + ": " + quoted +
                                               " was already given a quote on line " +
                                               std::to_string(first->second)});
    } else {
      const Position& holding = portfolio.holding(slots.front());
      import.changes.push_back({row.line, slots.front(), row.name, holding.currentQuote, row.quote,
                                holding.stopLoss, holding.stopLoss});
    }
  }
  std::stable_sort(import.problems.begin(), import.problems.end(),
                   [](const QuoteProblem& a, const QuoteProblem& b) { return a.line < b.line; });
  if (!import.problems.empty())
    return import;
  for (QuoteChange& change : import.changes) {
    Position& holding = portfolio.holding(change.slot);
    takeNewQuote(holding, change.newQuote);
    change.newStopLoss = holding.stopLoss;
    portfolio.changed = true;
  }
  return import;
}

}  // namespace depot
