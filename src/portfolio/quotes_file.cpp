#include "portfolio/quotes_file.h"

#include <csv.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <map>
#include <optional>
#include <unordered_map>

#include "console/number_format.h"
#include "portfolio/booked_events.h"
#include "portfolio/holding_names.h"
#include "portfolio/quote_entry.h"
#include "strings/cp437.h"
#include "strings/string_helpers.h"
#include "strings/utf8.h"
#include "system/clock.h"

namespace depot {

namespace {

using std::chrono::year_month_day;

constexpr std::string_view UTF8_BOM = "\xEF\xBB\xBF";
// What the quote field of the entry dialog can hold: seven digits.
constexpr double LARGEST_QUOTE = 9999999;
// A quote further than this from the one before is more likely a typing error than a market.
constexpr double LARGEST_JUMP = 0.5;

// The separator outside quotes on the first line that holds something: ';' where the decimal
// comma is at home, else a tab (a decimal comma may stand beside it), else ','.
unsigned char detectSeparator(std::string_view text) {
  text.remove_prefix(std::min(text.size(), text.find_first_not_of("\r\n")));
  bool quoted = false;
  bool tab = false;
  for (char c : text) {
    if (c == '"')
      quoted = !quoted;
    else if (!quoted && (c == '\n' || c == '\r'))
      break;
    else if (!quoted && c == ';')
      return ';';
    else if (!quoted && c == '\t')
      tab = true;
  }
  return tab ? '\t' : ',';
}

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}
bool isLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
    text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
    text.remove_suffix(1);
  return text;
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
  text = trimmed(text);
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

// A currency as a code: "€" and "EUR" are "EUR", "DEM" is "DM", "$" is "USD"; other codes as
// written in capitals. Empty for an empty text.
std::string currencyCode(std::string_view text) {
  std::string code;
  for (char c : trimmed(text))
    code += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
  if (code == "\x80" || code == "\xE2\x82\xAC")
    return "EUR";
  if (code == "DEM")
    return "DM";
  if (code == "$")
    return "USD";
  return code;
}

bool isCurrencyCode(std::string_view code) {
  return code == "EUR" || code == "DM" || code == "USD";
}

struct ParsedQuote {
  std::string decimal;  // for parseNumber
  std::string currency;
};

// A spreadsheet's cell as a quote: a currency sign or code before or after the number, blanks
// or non-breaking spaces between digit groups.
std::optional<ParsedQuote> quoteText(std::string_view raw, bool utf8) {
  std::string text;
  for (std::size_t i = 0; i < raw.size(); ++i) {
    const std::string_view rest = raw.substr(i);
    if (utf8 && (rest.starts_with("\xC2\xA0") || rest.starts_with("\xE2\x80\xAF") ||
                 rest.starts_with("\xE2\x80\x89"))) {
      text += ' ';
      i += rest[0] == '\xC2' ? 1 : 2;
    } else if (utf8 && rest.starts_with("\xE2\x82\xAC")) {
      text += " EUR ";
      i += 2;
    } else if (!utf8 && rest[0] == '\xA0') {
      text += ' ';
    } else if (!utf8 && rest[0] == '\x80') {
      text += " EUR ";
    } else if (rest[0] == '$') {
      text += " USD ";
    } else {
      text += rest[0];
    }
  }
  std::string_view number = trimmed(text);
  std::string currency;
  const auto takeCode = [&](std::string_view code) {
    const std::string found = currencyCode(code);
    if (!isCurrencyCode(found) || (!currency.empty() && currency != found))
      return false;
    currency = found;
    return true;
  };
  std::size_t lead = 0;
  while (lead < number.size() && isLetter(number[lead]))
    ++lead;
  if (lead > 0) {
    if (!takeCode(number.substr(0, lead)))
      return std::nullopt;
    number = trimmed(number.substr(lead));
  }
  std::size_t trail = number.size();
  while (trail > 0 && isLetter(number[trail - 1]))
    --trail;
  if (trail < number.size()) {
    if (!takeCode(number.substr(trail)))
      return std::nullopt;
    number = trimmed(number.substr(0, trail));
  }
  std::string digits(number);
  // Blanks between digit groups: then the one '.' or ',' left is the decimal separator.
  if (number.find(' ') != std::string_view::npos) {
    const std::size_t point = number.find_first_of(".,");
    if (point != std::string_view::npos && number.find_first_of(".,", point + 1) != number.npos)
      return std::nullopt;
    const std::string_view whole = number.substr(0, point);
    if (whole.find(' ') == std::string_view::npos || !wellGrouped(whole, ' ') ||
        number.substr(whole.size()).find(' ') != std::string_view::npos)
      return std::nullopt;
    std::erase(digits, ' ');
  }
  std::optional<std::string> decimal = decimalText(digits);
  if (!decimal)
    return std::nullopt;
  return ParsedQuote{*decimal, currency};
}

enum class Role { none, name, quote, date, identifier, currency };

// A heading as it is compared: lower case, umlauts as their plain letter (also written "ae"),
// what stands in brackets and everything but letters and digits dropped.
std::string headingKey(std::string_view cp437Heading) {
  std::string lower = toLower(cp437Heading);
  lower = lower.substr(0, lower.find_first_of("(["));
  std::string key;
  for (char c : lower) {
    switch (static_cast<unsigned char>(c)) {
      case 0x84:
        key += 'a';
        break;  // ä
      case 0x94:
        key += 'o';
        break;  // ö
      case 0x81:
        key += 'u';
        break;  // ü
      case 0xE1:
        key += "ss";
        break;  // ß
      default:
        if (isLetter(c) || isDigit(c))
          key += c;
    }
  }
  for (std::string_view pair : {"ae", "oe", "ue"}) {
    for (std::size_t at; (at = key.find(pair)) != std::string::npos;)
      key.erase(at + 1, 1);
  }
  return key;
}

constexpr std::array<std::string_view, 6> NAME_HEADINGS{"name",       "aktie", "bezeichnung",
                                                        "wertpapier", "titel", "security"};
constexpr std::array<std::string_view, 10> QUOTE_HEADINGS{
    "kurs", "schluss", "schlusskurs", "letzter", "close",
    "last", "price",   "preis",       "aktkurs", "quote"};
constexpr std::array<std::string_view, 4> DATE_HEADINGS{"datum", "date", "kursdatum", "zeit"};
constexpr std::array<std::string_view, 4> IDENTIFIER_HEADINGS{"wkn", "isin", "symbol", "ticker"};
constexpr std::array<std::string_view, 2> CURRENCY_HEADINGS{"wahrung", "currency"};

template <std::size_t N>
int rankIn(const std::array<std::string_view, N>& words, std::string_view key) {
  for (std::size_t i = 0; i < N; ++i) {
    if (words[i] == key)
      return static_cast<int>(i);
  }
  return -1;
}

// The role of a heading and its rank among the words of that role (the first quote word wins
// where a sheet has two). A quote heading may carry its currency ("Kurs EUR", "Kurs in €").
std::pair<Role, int> roleOf(std::string key) {
  if (int r = rankIn(NAME_HEADINGS, key); r >= 0)
    return {Role::name, r};
  if (int r = rankIn(DATE_HEADINGS, key); r >= 0)
    return {Role::date, r};
  if (int r = rankIn(IDENTIFIER_HEADINGS, key); r >= 0)
    return {Role::identifier, r};
  if (int r = rankIn(CURRENCY_HEADINGS, key); r >= 0)
    return {Role::currency, r};
  for (std::string_view suffix : {"", "ineur", "eur", "indm", "dm", "inusd", "usd"}) {
    if (key.size() > suffix.size() && key.ends_with(suffix)) {
      if (int r = rankIn(QUOTE_HEADINGS, key.substr(0, key.size() - suffix.size())); r >= 0)
        return {Role::quote, r};
    }
  }
  return {Role::none, 0};
}

// The problem of a line: its number first, then what is wrong with it.
QuoteProblem lineProblem(int line, Phrases said) {
  said.insert(said.begin(), Phrase("line %1: ", {std::to_string(line)}));
  std::string message = english(said);
  return {line, std::move(message), std::move(said)};
}

// A part of a message that is no text of the catalogue: names and amounts as they are.
Phrase verbatim(std::string text) {
  Phrase part;
  part.pattern = "%1";
  part.arguments.push_back(std::move(text));
  return part;
}

bool allDigits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), isDigit);
}

int number(std::string_view digits) {
  int value = 0;
  for (char c : digits)
    value = value * 10 + (c - '0');
  return value;
}

std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (std::size_t at; (at = text.find(separator)) != std::string_view::npos;) {
    parts.push_back(text.substr(0, at));
    text.remove_prefix(at + 1);
  }
  parts.push_back(text);
  return parts;
}

// A two-digit year by the holding-period rule: not after today's two digits, today's century;
// later, the century before.
int fullYear(int twoDigits, const year_month_day& today) {
  const int now = static_cast<int>(today.year());
  const int century = now - now % 100;
  return twoDigits <= now % 100 ? century + twoDigits : century - 100 + twoDigits;
}

// The slash form's parts and whether a part over 12 tells which is the day.
struct SlashParts {
  int first = 0, second = 0;
};
std::optional<SlashParts> slashParts(std::string_view text) {
  const auto parts = split(text, '/');
  if (parts.size() != 3 || !allDigits(parts[0]) || !allDigits(parts[1]) || parts[0].size() > 2 ||
      parts[1].size() > 2)
    return std::nullopt;
  return SlashParts{number(parts[0]), number(parts[1])};
}

// The date without a time after it ("20.12.2024 17:35", "2024-12-20T17:35:00").
std::string_view dayPart(std::string_view text) {
  text = trimmed(text);
  text = text.substr(0, text.find(' '));
  if (text.size() > 10 && text[10] == 'T' && text[4] == '-')
    text = text.substr(0, 10);
  return text;
}

std::optional<year_month_day> parseDate(std::string_view text, bool slashDayFirst,
                                        const year_month_day& today) {
  text = dayPart(text);
  int day = 0, month = 0, year = 0;
  if (const auto dotted = split(text, '.'); dotted.size() == 3 || dotted.size() == 4) {
    // "20.12.2024" and "20.12.24"; some write a dot after the year as well.
    if (dotted.size() == 4 && !dotted[3].empty())
      return std::nullopt;
    if (!allDigits(dotted[0]) || !allDigits(dotted[1]) || !allDigits(dotted[2]) ||
        dotted[0].size() > 2 || dotted[1].size() > 2 ||
        (dotted[2].size() != 2 && dotted[2].size() != 4))
      return std::nullopt;
    day = number(dotted[0]);
    month = number(dotted[1]);
    year = dotted[2].size() == 2 ? fullYear(number(dotted[2]), today) : number(dotted[2]);
  } else if (const auto dashed = split(text, '-'); dashed.size() == 3) {
    if (dashed[0].size() != 4 || dashed[1].size() != 2 || dashed[2].size() != 2 ||
        !allDigits(dashed[0]) || !allDigits(dashed[1]) || !allDigits(dashed[2]))
      return std::nullopt;
    year = number(dashed[0]);
    month = number(dashed[1]);
    day = number(dashed[2]);
  } else if (const auto parts = slashParts(text)) {
    const auto pieces = split(text, '/');
    if (!allDigits(pieces[2]) || (pieces[2].size() != 2 && pieces[2].size() != 4))
      return std::nullopt;
    day = slashDayFirst ? parts->first : parts->second;
    month = slashDayFirst ? parts->second : parts->first;
    year = pieces[2].size() == 2 ? fullYear(number(pieces[2]), today) : number(pieces[2]);
  } else {
    return std::nullopt;
  }
  const year_month_day date{std::chrono::year{year}, std::chrono::month{unsigned(month)},
                            std::chrono::day{unsigned(day)}};
  if (!date.ok())
    return std::nullopt;
  return date;
}

struct Columns {
  bool known = false;
  bool heading = false;
  bool plain = false;  // no heading and no options: a name and a quote, nothing else
  bool germanDates = false;
  int name = -1, quote = -1, date = -1, currency = -1;
  std::vector<int> identifiers;
  std::string quoteHeading;  // CP437, for messages
};

struct PendingDate {
  std::size_t row = 0;
  std::string text;
};

struct Parse {
  QuotesFile result;
  const QuotesFileOptions& options;
  year_month_day today;
  bool utf8 = true;
  bool stopped = false;  // the columns cannot be found: no row can be read
  int line = 1;          // the line being fed to the parser
  int rowLine = 0;       // the line where the current row's first field ended
  Columns columns;
  std::vector<std::string> fields;
  std::vector<PendingDate> dates;

  Parse(const QuotesFileOptions& o, year_month_day t) : options(o), today(t) {}

  std::string inCp437(std::string_view raw) const {
    return utf8 ? cp437::fromUtf8(raw) : cp437::fromWindows1252(raw);
  }

  void problem(int at, Phrases said) {
    result.problems.push_back(lineProblem(at, std::move(said)));
  }

  // The column an option names: a 1-based number, or a heading's text; -1 after a problem.
  int optionColumn(std::string_view option, const char* flag, const std::vector<std::string>& row,
                   int at) {
    if (allDigits(option)) {
      const int n = number(option);
      if (n >= 1 && n <= 1000)
        return n - 1;
    }
    const std::string wanted = cp437::fromUtf8(option);
    if (const std::string key = headingKey(wanted); columns.heading && !key.empty()) {
      for (std::size_t i = 0; i < row.size(); ++i) {
        if (headingKey(inCp437(row[i])) == key)
          return static_cast<int>(i);
      }
    }
    problem(at, {columns.heading
                     ? Phrase("%1 \"%2\": no column has this heading", {flag, wanted})
                     : Phrase("%1 \"%2\": the file has no heading; give the column's number",
                              {flag, wanted})});
    stopped = true;
    return -1;
  }

  // The first row decides: a heading, or already a row of quotes. True when it was the heading.
  bool findColumns(const std::vector<std::string>& row, int at) {
    columns.known = true;
    std::array<std::pair<int, int>, 6> best;  // by role: column, rank
    best.fill({-1, 0});
    bool keyword = false;
    for (std::size_t i = 0; i < row.size(); ++i) {
      const auto [role, rank] = roleOf(headingKey(inCp437(row[i])));
      if (role == Role::none)
        continue;
      keyword = true;
      if (role == Role::identifier) {
        columns.identifiers.push_back(static_cast<int>(i));
        continue;
      }
      auto& slot = best[static_cast<std::size_t>(role)];
      if (slot.first < 0 || rank < slot.second)
        slot = {static_cast<int>(i), rank};
    }
    const auto textOption = [](const std::string& o) { return !o.empty() && !allDigits(o); };
    // "Name;Kurs" and the like, or any first row without a number after its first cell; a
    // quote mistyped in the first row is still a quote.
    columns.heading =
        keyword || textOption(options.nameColumn) || textOption(options.quoteColumn) ||
        textOption(options.dateColumn) ||
        (row.size() >= 2 && std::none_of(row.begin() + 1, row.end(), [](const auto& c) {
           return std::any_of(c.begin(), c.end(), isDigit);
         }));
    if (!columns.heading) {
      columns.identifiers.clear();
      best.fill({-1, 0});
    }
    const auto chosen = [&](const std::string& option, const char* flag, Role role, int fallback) {
      if (!option.empty())
        return optionColumn(option, flag, row, at);
      return columns.heading ? best[static_cast<std::size_t>(role)].first : fallback;
    };
    const bool optionsGiven =
        !options.nameColumn.empty() || !options.quoteColumn.empty() || !options.dateColumn.empty();
    columns.plain = !columns.heading && !optionsGiven && !options.oneShare;
    columns.name =
        chosen(options.nameColumn, "--name-column", Role::name, options.oneShare ? -1 : 0);
    columns.quote = chosen(options.quoteColumn, "--quote-column", Role::quote, 1);
    columns.date = chosen(options.dateColumn, "--date-column", Role::date, -1);
    if (columns.heading)
      columns.currency = best[static_cast<std::size_t>(Role::currency)].first;
    // A heading of words this program does not know ("Wert;Betrag"): a name and a quote below.
    if (columns.heading && !keyword && !optionsGiven && row.size() == 2) {
      columns.name = options.oneShare ? -1 : 0;
      columns.quote = 1;
      columns.plain = !options.oneShare;
    }
    // One share's quotes without a heading: a date and a quote.
    if (!columns.heading && options.oneShare && options.dateColumn.empty() &&
        options.quoteColumn.empty() && row.size() == 2 && parseDate(row[0], true, today))
      columns.date = 0;
    if (stopped)
      return true;
    if (columns.quote < 0) {
      problem(at, {Phrase("no column of quotes (headed Kurs, Schluss, Schlusskurs, Letzter, Close, "
                          "Last, Price, Preis or Akt.Kurs; or give --quote-column)")});
      stopped = true;
    } else if (columns.name < 0 && !options.oneShare && columns.identifiers.empty()) {
      problem(at, {Phrase("no column of names (headed Name, Aktie, Bezeichnung, Wertpapier, Titel "
                          "or Security; or give --name-column, or --holding for one share's "
                          "file)")});
      stopped = true;
    }
    if (columns.heading && columns.quote >= 0 &&
        static_cast<std::size_t>(columns.quote) < row.size())
      columns.quoteHeading = trimRight(inCp437(row[static_cast<std::size_t>(columns.quote)]));
    if (columns.heading && columns.date >= 0 &&
        static_cast<std::size_t>(columns.date) < row.size()) {
      const std::string key = headingKey(inCp437(row[static_cast<std::size_t>(columns.date)]));
      columns.germanDates = key == "datum" || key == "kursdatum" || key == "zeit";
    }
    return columns.heading;
  }

  void endRow() {
    std::vector<std::string> row = std::move(fields);
    fields.clear();
    const int at = rowLine;
    rowLine = 0;
    // Spreadsheets end rows with empty cells; only what holds something counts.
    while (!row.empty() && trimmed(row.back()).empty())
      row.pop_back();
    if (row.empty() || stopped)
      return;
    if (!columns.known && findColumns(row, at))
      return;
    if (stopped)
      return;
    const auto cell = [&](int column) -> std::string_view {
      return column >= 0 && static_cast<std::size_t>(column) < row.size()
                 ? std::string_view(row[static_cast<std::size_t>(column)])
                 : std::string_view();
    };
    QuoteRow quote;
    quote.line = at;
    if (columns.name >= 0)
      quote.name = trimRight(inCp437(trimmed(cell(columns.name))));
    for (int column : columns.identifiers) {
      if (const std::string_view id = trimmed(cell(column)); !id.empty())
        quote.identifiers.push_back(inCp437(id));
    }
    const std::string_view raw = cell(columns.quote);
    // A sheet's total row: nothing under the name, the identifiers or the quote.
    if (columns.heading && trimmed(raw).empty() && quote.name.empty() && quote.identifiers.empty())
      return;
    if (trimmed(raw).empty()) {
      problem(at, {columns.heading ? Phrase("no quote under \"%1\"", {columns.quoteHeading})
                                   : Phrase("no quote after the name")});
      return;
    }
    if (columns.plain && row.size() > 2) {
      problem(at, {Phrase("more than a name and a quote (is the separator right? a file without a "
                          "heading takes --name-column and --quote-column)")});
      return;
    }
    const std::optional<ParsedQuote> parsed = quoteText(raw, utf8);
    if (!parsed) {
      problem(at, {Phrase("\"%1\" is not a quote", {inCp437(raw)})});
      return;
    }
    const double value = parseNumber(parsed->decimal);
    if (value > LARGEST_QUOTE) {
      problem(at, {Phrase("the quote %1 is larger than 9999999", {parsed->decimal})});
      return;
    }
    if (!options.oneShare && quote.name.empty() && quote.identifiers.empty()) {
      problem(at, {Phrase("the name is empty")});
      return;
    }
    quote.quote = value;
    quote.currency = parsed->currency;
    if (columns.currency >= 0) {
      const std::string named = currencyCode(inCp437(cell(columns.currency)));
      if (!named.empty() && !quote.currency.empty() && named != quote.currency) {
        problem(at, {Phrase("the quote says %1, the currency column %2", {quote.currency, named})});
        return;
      }
      if (!named.empty())
        quote.currency = named;
    }
    if (columns.date >= 0) {
      const std::string_view date = trimmed(cell(columns.date));
      if (date.empty()) {
        problem(at, {Phrase("no date")});
        return;
      }
      dates.push_back({result.rows.size(), std::string(date)});
    }
    result.rows.push_back(std::move(quote));
  }

  // The dates, once the whole column is known: it tells the order of a slash date.
  void resolveDates() {
    bool dayFirst = false, monthFirst = false;
    for (const PendingDate& pending : dates) {
      if (const auto parts = slashParts(dayPart(pending.text))) {
        dayFirst = dayFirst || parts->first > 12;
        monthFirst = monthFirst || parts->second > 12;
      }
    }
    const bool slashDayFirst = dayFirst || (!monthFirst && columns.germanDates);
    std::vector<bool> bad(result.rows.size(), false);
    for (const PendingDate& pending : dates) {
      QuoteRow& row = result.rows[pending.row];
      const std::string shown = inCp437(pending.text);
      if (dayFirst && monthFirst && slashParts(dayPart(pending.text))) {
        problem(row.line,
                {Phrase("\"%1\": the slash dates of this file are day first and month first",
                        {shown})});
        bad[pending.row] = true;
      } else if (const auto date = parseDate(pending.text, slashDayFirst, today); !date) {
        problem(row.line,
                {Phrase("\"%1\" is not a date (TT.MM.JJJJ, TT.MM.JJ, JJJJ-MM-TT or MM/DD/YYYY)",
                        {shown})});
        bad[pending.row] = true;
      } else if (*date > today) {
        problem(row.line, {Phrase("the date %1 is after today", {dayText(*date)})});
        bad[pending.row] = true;
      } else {
        row.date = *date;
      }
    }
    std::size_t k = 0;
    std::erase_if(result.rows, [&](const QuoteRow&) { return bad[k++]; });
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

void sortByLine(std::vector<QuoteProblem>& problems) {
  std::stable_sort(problems.begin(), problems.end(),
                   [](const QuoteProblem& a, const QuoteProblem& b) { return a.line < b.line; });
}

std::string quoted(std::string_view name) {
  return "\"" + std::string(name) + "\"";
}

// As the screens round.
std::string amount(double value) {
  std::string text = formatNumber("###########.##", value);
  text.erase(0, text.find_first_not_of(' '));
  return text;
}

struct Taken {
  const QuoteRow* row = nullptr;
  int slot = 0;
  year_month_day day{};
};

}  // namespace

std::string dayText(year_month_day date) {
  char text[16];
  std::snprintf(text, sizeof text, "%02u.%02u.%04d", unsigned(date.day()), unsigned(date.month()),
                int(date.year()));
  return text;
}

QuotesFile readQuotesFile(std::string_view bytes, const QuotesFileOptions& options) {
  if (bytes.starts_with(UTF8_BOM))
    bytes.remove_prefix(UTF8_BOM.size());
  Parse parse(options, options.today.value_or(calendarDay(systemDate())));
  parse.utf8 = utf8::isWellFormed(bytes);
  // Excel may write its separator as a first line of its own ("sep=;").
  unsigned char separator = 0;
  if (bytes.size() >= 5 && (bytes.starts_with("sep=") || bytes.starts_with("SEP=")) &&
      (bytes.size() == 5 || bytes[5] == '\r' || bytes[5] == '\n')) {
    separator = static_cast<unsigned char>(bytes[4]);
    const std::size_t end = bytes.find('\n');
    bytes.remove_prefix(end == std::string_view::npos ? bytes.size() : end + 1);
    parse.line = 2;
  }

  csv_parser parser{};
  if (csv_init(&parser, CSV_STRICT | CSV_STRICT_FINI) != 0)
    throw std::bad_alloc();
  csv_set_delim(&parser, separator != 0 ? separator : detectSeparator(bytes));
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
        lineProblem(lastLine, {Phrase("a quoted field is not closed or has text after it")}));
  }
  csv_free(&parser);
  parse.resolveDates();
  sortByLine(parse.result.problems);
  return std::move(parse.result);
}

QuoteImport importQuotes(Portfolio& portfolio, const QuotesFile& file,
                         const ImportOptions& options) {
  const year_month_day today = options.today.value_or(calendarDay(systemDate()));
  QuoteImport import;
  import.problems = file.problems;
  const auto problem = [&](int line, Phrases said) {
    import.problems.push_back(lineProblem(line, std::move(said)));
  };

  int only = 0;
  if (!options.holding.empty()) {
    const HoldingMatch match = matchHolding(portfolio, options.holding);
    if (match.slots.size() != 1) {
      // The file as a whole: no line to name.
      Phrases said{match.slots.empty()
                       ? Phrase("--holding \"%1\": no holding has this name", {options.holding})
                       : Phrase("--holding \"%1\": %2 holdings have this name",
                                {options.holding, std::to_string(match.slots.size())})};
      std::string message = english(said);
      import.problems.push_back({0, std::move(message), std::move(said)});
      return import;
    }
    only = match.slots.front();
  }

  std::unordered_map<std::string, std::string> byIdentifier;  // key -> holding (CP437)
  for (const IdentifierEntry& entry : options.identifiers)
    byIdentifier[identifierKey(entry.identifier)] = entry.holding;
  std::unordered_map<std::string, HoldingMatch> matched;  // a name's match, looked up once
  const auto matchOf = [&](const std::string& name) -> const HoldingMatch& {
    auto found = matched.find(name);
    if (found == matched.end())
      found = matched.emplace(name, matchHolding(portfolio, name)).first;
    return found->second;
  };

  std::map<int, std::vector<Taken>> bySlot;
  for (const QuoteRow& row : file.rows) {
    int slot = only;
    for (std::size_t i = 0; slot == 0 && i < row.identifiers.size(); ++i) {
      if (const auto listed = byIdentifier.find(identifierKey(row.identifiers[i]));
          listed != byIdentifier.end()) {
        if (const HoldingMatch& match = matchOf(listed->second); match.slots.size() == 1)
          slot = match.slots.front();
      }
    }
    if (slot == 0) {
      const HoldingMatch& match = matchOf(row.name);
      if (match.slots.size() == 1) {
        slot = match.slots.front();
      } else if (match.slots.empty()) {
        Phrases said{Phrase("no holding is named \"%1\"", {row.name})};
        const std::vector<std::string> near = nearestNames(portfolio, row.name);
        if (row.name.size() > 15 && near.empty())
          said.push_back(Phrase(" (names are stored with at most 15 characters)"));
        if (!row.identifiers.empty())
          said.push_back(
              Phrase(", and the identifier list has none of %1",
                     {row.identifiers.front() + (row.identifiers.size() > 1 ? " ..." : "")}));
        for (std::size_t i = 0; i < near.size(); ++i) {
          if (i == 0) {
            said.push_back(verbatim("; "));
            said.push_back(Phrase("nearest: \"%1\"", {near[i]}));
          } else {
            said.push_back(verbatim(", " + quoted(near[i])));
          }
        }
        problem(row.line, std::move(said));
        continue;
      } else if (match.fit == NameFit::exact || match.fit == NameFit::otherCase) {
        problem(row.line, {Phrase("%1 holdings are named \"%2\"",
                                  {std::to_string(match.slots.size()), row.name})});
        continue;
      } else {
        std::string fitting;
        for (std::size_t i = 0; i < match.slots.size(); ++i)
          fitting += (i == 0 ? "" : ", ") + quoted(storedName(portfolio.holding(match.slots[i])));
        problem(row.line, {Phrase("\"%1\" fits %2 holdings: %3",
                                  {row.name, std::to_string(match.slots.size()), fitting})});
        continue;
      }
    }
    if (!portfolio.currency.empty() && !row.currency.empty() &&
        row.currency != portfolio.currency) {
      problem(row.line, {Phrase("the quote is in %1, the portfolio's quotes are in %2",
                                {row.currency, portfolio.currency})});
      continue;
    }
    bySlot[slot].push_back({&row, slot, row.date.value_or(today)});
  }

  // Each holding's quotes in the order of their days; the newest may become the current one.
  std::map<std::string, year_month_day> knownDays;
  for (const std::vector<JournalEvent>* events :
       std::initializer_list<const std::vector<JournalEvent>*>{&options.knownEvents,
                                                               &portfolio.unsavedEvents}) {
    for (const JournalEvent& event : *events) {
      if (event.kind != JournalKind::quote)
        continue;
      auto [day, isNew] = knownDays.emplace(event.holding, event.date);
      if (!isNew && event.date > day->second)
        day->second = event.date;
    }
  }
  struct Plan {
    std::vector<Taken> quotes;  // by day
    bool newestIsCurrent = false;
  };
  std::vector<Plan> plans;
  for (auto& [slot, quotes] : bySlot) {
    std::stable_sort(quotes.begin(), quotes.end(),
                     [](const Taken& a, const Taken& b) { return a.day < b.day; });
    const Position& holding = portfolio.holding(slot);
    const std::string name = storedName(holding);
    bool duplicate = false;
    for (std::size_t i = 1; i < quotes.size(); ++i) {
      if (quotes[i].day != quotes[i - 1].day)
        continue;
      const QuoteRow& first = *std::min(quotes[i - 1].row, quotes[i].row,
                                        [](auto* a, auto* b) { return a->line < b->line; });
      const QuoteRow& again = quotes[i].row == &first ? *quotes[i - 1].row : *quotes[i].row;
      const std::string earlier = std::to_string(first.line);
      problem(again.line, {again.date ? Phrase("\"%1\" was already given a quote for %2 on line %3",
                                               {name, dayText(*again.date), earlier})
                                      : Phrase("\"%1\" was already given a quote on line %2",
                                               {name, earlier})});
      duplicate = true;
    }
    if (duplicate)
      continue;
    Plan plan{quotes, false};
    const Taken& newest = quotes.back();
    if (!newest.row->date) {
      plan.newestIsCurrent = true;
    } else {
      // Without a quote event of its own the current quote's day is unknown, and the balances
      // file's date says only when the pair was last saved, not when a quote was entered: the
      // file's newest quote is taken.
      const auto known = knownDays.find(journalName(holding.name));
      plan.newestIsCurrent = known == knownDays.end() || newest.day > known->second;
    }
    if (!options.acceptJumps) {
      for (std::size_t i = 0; i < quotes.size(); ++i) {
        const QuoteRow& row = *quotes[i].row;
        const bool current = plan.newestIsCurrent && i + 1 == quotes.size();
        if (row.quote == 0) {
          problem(row.line,
                  {Phrase("%1: a quote of 0; give --accept-jumps if it is right",
                          {quoted(name) + " " + amount(holding.currentQuote) + " \x1a 0"})});
          continue;
        }
        double before = 0;
        std::optional<year_month_day> from;
        if (current) {
          before = holding.currentQuote;
        } else if (i > 0) {
          before = quotes[i - 1].row->quote;
          from = quotes[i - 1].day;
        }
        if (before > 0 && std::abs(row.quote - before) > LARGEST_JUMP * before) {
          // The day after each quote is said in the command line's words ("of", "vom").
          Phrases said{verbatim(quoted(name) + " " + amount(before))};
          const auto dayOfQuote = [&](const std::optional<year_month_day>& day) {
            if (!day)
              return;
            said.push_back(verbatim(" "));
            said.push_back(Phrase("of %1", {dayText(*day)}));
          };
          dayOfQuote(from);
          said.push_back(verbatim(" \x1a " + amount(row.quote)));
          dayOfQuote(row.date);
          said.push_back(Phrase(" is more than 50 % away; give --accept-jumps if it is right"));
          problem(row.line, std::move(said));
        }
      }
    }
    plans.push_back(std::move(plan));
  }
  sortByLine(import.problems);
  if (!import.problems.empty())
    return import;

  std::vector<std::pair<JournalEvent, int>> events;  // with the line, for a stable order
  for (const Plan& plan : plans) {
    Position& holding = portfolio.holding(plan.quotes.front().slot);
    const std::string name = storedName(holding);
    for (const Taken& quote : plan.quotes) {
      JournalEvent event;
      event.date = quote.day;
      event.kind = JournalKind::quote;
      event.holding = journalName(holding.name);
      event.price = quote.row->quote;
      events.emplace_back(std::move(event), quote.row->line);
    }
    const std::size_t older = plan.quotes.size() - (plan.newestIsCurrent ? 1 : 0);
    if (older > 0) {
      import.history.push_back({plan.quotes.front().slot, name, static_cast<int>(older),
                                plan.quotes.front().day, plan.quotes[older - 1].day});
    }
    if (plan.newestIsCurrent) {
      const Taken& newest = plan.quotes.back();
      QuoteChange change{newest.row->line,
                         newest.slot,
                         name,
                         holding.currentQuote,
                         static_cast<float>(newest.row->quote),
                         holding.stopLoss,
                         holding.stopLoss,
                         newest.day,
                         newest.row->date.has_value()};
      takeNewQuote(holding, change.newQuote);
      change.newStopLoss = holding.stopLoss;
      import.changes.push_back(change);
    }
    portfolio.changed = true;
  }
  std::stable_sort(import.changes.begin(), import.changes.end(),
                   [](const QuoteChange& a, const QuoteChange& b) { return a.line < b.line; });
  std::stable_sort(events.begin(), events.end(), [](const auto& a, const auto& b) {
    return a.first.date != b.first.date ? a.first.date < b.first.date : a.second < b.second;
  });
  for (auto& [event, line] : events)
    portfolio.unsavedEvents.push_back(std::move(event));
  return import;
}

}  // namespace depot
