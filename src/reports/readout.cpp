#include "reports/readout.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "console/number_format.h"
#include "portfolio/currency.h"
#include "portfolio/holding_period.h"
#include "strings/cp437.h"
#include "strings/string_helpers.h"
#include "strings/utf8.h"

namespace depot {

namespace {

using Kind = ReadoutCell::Kind;

ReadoutCell text(std::string_view cp437Text) {
  return {Kind::TEXT, std::string(cp437Text), {}};
}

// A stored field as the user typed it: zero bytes count as blanks, trailing blanks go.
template <std::size_t N>
ReadoutCell field(const TextField<N>& value) {
  std::string shown = fieldText(value);
  std::replace(shown.begin(), shown.end(), '\0', ' ');
  return text(trimRight(shown));
}

template <std::size_t N>
ReadoutCell date(const TextField<N>& value, const CalendarDate& today) {
  return dateCell(field(value).text, today);
}

// Rounded as the screens round (half away from zero), so that a read-out and a screen never
// differ in the last digit. A value that cannot be written as a number (not finite) is left
// out, as JSON has no form for it; one too large for the mask is written in full.
// formatNumber's rounding (the 16 significant digits nearest to the value, then half away from
// zero at the last decimal) without its allocations, for the values a read-out of many rows
// mostly has: well inside the mask. False for the others.
bool writeFixed(double value, int decimals, std::string& out) {
  constexpr int SIGNIFICANT = 16;
  const double magnitude = std::fabs(value);
  if (!(magnitude < 1e9) || decimals < 0 || decimals > 6)
    return false;
  std::uint64_t scale = 1;
  for (int k = 0; k < decimals; ++k)
    scale *= 10;
  std::uint64_t units = 0;
  const double scaled = magnitude * static_cast<double>(scale);
  const double below = std::floor(scaled);
  // Away from a tie the two roundings agree: below 1e11 neither the 16 digits nor the product
  // are off by more than 1e-4 of a unit. Near one, the digits decide.
  if (scaled < 1e11 && std::fabs(scaled - below - 0.5) > 1e-3) {
    units = static_cast<std::uint64_t>(below) + (scaled - below > 0.5 ? 1 : 0);
  } else {
    char text[48];
    const auto written = std::to_chars(text, text + sizeof text, magnitude,
                                       std::chars_format::scientific, SIGNIFICANT - 1);
    char digits[SIGNIFICANT];
    int count = 0;
    const char* at = text;
    for (; at < written.ptr && *at != 'e'; ++at) {
      if (*at != '.' && count < SIGNIFICANT)
        digits[count++] = *at;
    }
    if (at == written.ptr || count != SIGNIFICANT)
      return false;
    ++at;  // past 'e'
    const bool negativeExponent = *at == '-';
    int exponent = 0;
    for (++at; at < written.ptr; ++at)
      exponent = exponent * 10 + (*at - '0');
    if (negativeExponent)
      exponent = -exponent;
    // digits[k] stands for 10^(exponent - k); those down to 10^-decimals are kept.
    const int keep = exponent + decimals + 1;
    for (int k = 0; k < keep; ++k)
      units = units * 10 + static_cast<std::uint64_t>(k < SIGNIFICANT ? digits[k] - '0' : 0);
    if (keep >= 0 && keep < SIGNIFICANT && digits[keep] >= '5')
      ++units;
  }
  char number[48];
  char* end = number;
  if (value < 0)
    *end++ = '-';
  end = std::to_chars(end, number + 32, units / scale).ptr;
  if (decimals > 0) {
    std::uint64_t fraction = units % scale;
    *end = '.';
    for (int k = decimals; k >= 1; --k, fraction /= 10)
      end[k] = static_cast<char>('0' + fraction % 10);
    end += decimals + 1;
  }
  out.assign(number, end);
  return true;
}

// The text of a number too large for writeFixed, or of one it leaves to formatNumber.
std::string maskedNumber(double value, int decimals) {
  const std::string mask =
      "###########" +
      (decimals > 0 ? "." + std::string(static_cast<std::size_t>(decimals), '#') : std::string());
  std::string written = formatNumber(mask, value);
  if (written.find(OVERFLOW_MARK) != std::string::npos) {
    char full[400];
    std::snprintf(full, sizeof full, "%.*f", decimals, value);
    written = full;
  }
  written.erase(0, written.find_first_not_of(' '));
  return written;
}

// A number cell written into a cell of the caller's, whose texts keep their buffers: a long
// read-out fills the same cells row after row.
void setNumber(ReadoutCell& cell, std::optional<double> value, int decimals) {
  cell.iso.clear();
  if (!value || !std::isfinite(*value)) {
    cell.kind = Kind::NONE;
    cell.text.clear();
    return;
  }
  cell.kind = Kind::NUMBER;
  if (!writeFixed(*value, decimals, cell.text))
    cell.text = maskedNumber(*value, decimals);
}

ReadoutCell number(std::optional<double> value, int decimals = 2) {
  ReadoutCell cell;
  setNumber(cell, value, decimals);
  return cell;
}

ReadoutCell amount(std::optional<float> value) {
  return value ? number(static_cast<double>(*value)) : ReadoutCell{};
}

ReadoutCell whole(double value) {
  return number(value, 0);
}

bool isAscii(std::string_view text) {
  unsigned bits = 0;
  for (const char c : text)
    bits |= static_cast<unsigned char>(c);
  return bits < 0x80;
}

// Columns counted in characters as the terminal shows them, not in bytes.
std::size_t widthOf(const ReadoutCell& cell) {
  return cell.kind == Kind::UTF8 && !isAscii(cell.text) ? utf8::length(cell.text)
                                                        : cell.text.size();
}

// A cell's text as it goes out, appended: runs of printable ASCII as they are (in one piece,
// as a read-out of many rows has almost nothing else), the rest of CP437 as UTF-8.
void appendUtf8Of(std::string& out, const ReadoutCell& cell) {
  if (cell.kind == Kind::UTF8) {
    out += cell.text;
    return;
  }
  const std::string_view text = cell.text;
  std::size_t run = 0;
  for (std::size_t k = 0; k < text.size(); ++k) {
    const auto code = static_cast<unsigned char>(text[k]);
    if (code >= 0x20 && code < 0x7f)
      continue;
    out.append(text, run, k - run);
    cp437::appendUtf8(out, code);
    run = k + 1;
  }
  out.append(text, run);
}

// A number as CSV and JSON carry it: one that rounds to zero without its sign.
void appendUnsignedZero(std::string& out, std::string_view written) {
  if (written.starts_with('-') && written.find_first_not_of("-0.") == std::string_view::npos)
    written.remove_prefix(1);
  out += written;
}

// What CSV carries of a cell: dates with their century, a zero without a sign.
void appendMachineText(std::string& out, const ReadoutCell& cell) {
  if (cell.kind == Kind::DATE)
    out += cell.iso;
  else if (cell.kind == Kind::NUMBER)
    appendUnsignedZero(out, cell.text);
  else
    appendUtf8Of(out, cell);
}

void appendCsvField(std::string& out, std::string_view utf8) {
  if (utf8.find_first_of(",\"\r\n") == std::string_view::npos) {
    out += utf8;
    return;
  }
  out += '"';
  for (char c : utf8) {
    if (c == '"')
      out += '"';
    out += c;
  }
  out += '"';
}

void appendJsonString(std::string& out, std::string_view utf8) {
  out += '"';
  // What needs no escape goes out in runs.
  std::size_t run = 0;
  for (std::size_t k = 0; k < utf8.size(); ++k) {
    const char c = utf8[k];
    const auto code = static_cast<unsigned char>(c);
    if (c != '"' && c != '\\' && code >= 0x20)
      continue;
    out.append(utf8, run, k - run);
    run = k + 1;
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", code);
      out += escaped;
    }
  }
  out.append(utf8, run);
  out += '"';
}

std::string jsonString(std::string_view utf8) {
  std::string out;
  appendJsonString(out, utf8);
  return out;
}

// scratch holds the UTF-8 form of a CP437 text on its way.
void appendJsonValue(std::string& out, const ReadoutCell& cell, std::string& scratch) {
  switch (cell.kind) {
    case Kind::TEXT:
      scratch.clear();
      appendUtf8Of(scratch, cell);
      appendJsonString(out, scratch);
      return;
    case Kind::UTF8:
      appendJsonString(out, cell.text);
      return;
    case Kind::DATE:
      appendJsonString(out, cell.iso);
      return;
    case Kind::NUMBER:
      appendUnsignedZero(out, cell.text);
      return;
    case Kind::NONE:
      break;
  }
  out.append("null", 4);
}

std::string jsonValue(const ReadoutCell& cell) {
  std::string out, scratch;
  appendJsonValue(out, cell, scratch);
  return out;
}

ReadoutRows rowsOf(const ReadoutTable& table) {
  return {table.columns, table.rows.size(),
          [&table](std::size_t row, std::vector<ReadoutCell>& cells) { cells = table.rows[row]; }};
}

std::vector<ReadoutColumn> salesColumns() {
  return {{"name", "Aktie"},
          {"buyDate", "Kaufdatum"},
          {"saleDate", "Verkauf am"},
          {"quantity", "Stk"},
          {"purchaseValue", "Kaufwert"},
          {"proceeds", "Verkauf"},
          {"income", "Divid."},
          {"gain", "Gewinn"},
          {"gainPercent", "%"},
          {"monthsHeld", "Monate"}};
}

std::vector<ReadoutCell> saleRow(const Position& sale, const CalendarDate& today) {
  const SaleValues values = computeSaleValues(sale);
  const int months = monthsHeld(fieldText(sale.buyDate), fieldText(sale.saleDate)).total();
  return {field(sale.name),     date(sale.buyDate, today),    date(sale.saleDate, today),
          whole(sale.quantity), amount(values.purchaseValue), amount(values.proceeds),
          amount(sale.income),  amount(values.gain),          amount(values.gainPercent),
          whole(months)};
}

// The balance's rows in the order of the balance window, with their JSON names.
constexpr std::array<std::string_view, BALANCE_LINES> BALANCE_KEYS{
    "paidInCapital", "marketValue", "cash", "depotValue", "gainLoss", "gainPercent"};

// The table's first heading with the currency its amounts are in: "Aktie (EUR)".
ReadoutTable withCurrency(ReadoutTable table, std::string_view currency) {
  if (!table.columns.empty())
    table.columns.front().heading += " (" + std::string(currency) + ")";
  return table;
}

}  // namespace

ReadoutCell dateCell(std::string_view ttmmjj, const CalendarDate& today) {
  const auto digits = [&](std::size_t at) {
    return at + 2 <= ttmmjj.size() && std::isdigit(static_cast<unsigned char>(ttmmjj[at])) &&
           std::isdigit(static_cast<unsigned char>(ttmmjj[at + 1]));
  };
  if (ttmmjj.size() != 8 || !digits(0) || ttmmjj[2] != '.' || !digits(3) || ttmmjj[5] != '.' ||
      !digits(6))
    return text(ttmmjj);
  const int yy = (ttmmjj[6] - '0') * 10 + (ttmmjj[7] - '0');
  const int century = today.year / 100 * 100;
  const int year = yy <= today.year % 100 ? century + yy : century - 100 + yy;
  const auto month = static_cast<unsigned>((ttmmjj[3] - '0') * 10 + (ttmmjj[4] - '0'));
  const auto day = static_cast<unsigned>((ttmmjj[0] - '0') * 10 + (ttmmjj[1] - '0'));
  if (!std::chrono::year_month_day{std::chrono::year{year}, std::chrono::month{month},
                                   std::chrono::day{day}}
           .ok())
    return text(ttmmjj);
  char iso[16];
  std::snprintf(iso, sizeof iso, "%04d-%.2s-%.2s", year, ttmmjj.data() + 3, ttmmjj.data());
  return {Kind::DATE, std::string(ttmmjj), iso};
}

ReadoutTable holdingsReadout(const Portfolio& portfolio, const Valuation& valuation,
                             const CalendarDate& today) {
  ReadoutTable table;
  table.columns = {{"name", "Aktie"},
                   {"buyDate", "Kaufdatum"},
                   {"quantity", "Stk"},
                   {"buyPrice", "Kaufkurs"},
                   {"buyExpenses", "Spesen"},
                   {"currentQuote", "Akt.Kurs"},
                   {"previousQuote", "Vorkurs"},
                   {"income", "Divid."},
                   {"marketValue", "Kurswert"},
                   {"gain", "Gewinn"},
                   {"gainPercent", "%"},
                   {"stopLoss", "Stoploss"},
                   {"targetPrice", "Kursziel"},
                   {"marks", "Marke"}};
  for (int k = 1; k <= portfolio.holdingCount; ++k) {
    const Position& holding = portfolio.holding(k);
    const HoldingValues& values = valuation.holdings[static_cast<std::size_t>(k - 1)];
    table.rows.push_back(
        {field(holding.name), date(holding.buyDate, today), whole(holding.quantity),
         amount(holding.buyPrice), amount(holding.buyExpenses), amount(holding.currentQuote),
         amount(holding.previousQuote), amount(holding.income), amount(values.holdingValue),
         amount(values.gain), amount(values.gainPercent), amount(holding.stopLoss),
         amount(holding.targetPrice), text(marksOf(holding))});
  }
  return table;
}

ReadoutTable balanceReadout(const Portfolio& portfolio, const Valuation& valuation) {
  ReadoutTable table;
  table.columns = {{"item", "Depotbilanz"},
                   {"current", "aktuell"},
                   {"change", std::string("Änderung seit "_cp) + portfolio.baselineDate}};
  for (std::size_t line = 0; line < BALANCE_LINES; ++line) {
    table.rows.push_back({text(BALANCE_LABELS[line]), amount(valuation.current[line]),
                          amount(valuation.change[line])});
  }
  return table;
}

ReadoutCell numberCell(std::optional<double> value, int decimals) {
  return number(value, decimals);
}

void setNumberCell(ReadoutCell& cell, std::optional<double> value, int decimals) {
  setNumber(cell, value, decimals);
}

namespace {

// Long read-outs go out in pieces of about this size instead of as one text.
constexpr std::size_t PIECE = 1 << 16;

// Hands out's text to emit once it is a piece long (or, with `last`, whatever is left).
bool emitted(std::string& out, const TextSink& emit, bool last = false) {
  if (out.size() < PIECE && !(last && !out.empty()))
    return true;
  const bool taken = emit(out);
  out.clear();
  return taken;
}

}  // namespace

std::string tableText(const ReadoutRows& rows) {
  std::string out;
  streamTable(rows, [&](std::string_view piece) {
    out += piece;
    return true;
  });
  return out;
}

bool streamTable(const ReadoutRows& rows, const TextSink& emit) {
  const std::size_t columns = rows.columns.size();
  std::vector<ReadoutCell> headings;
  std::vector<std::size_t> widths;
  for (const ReadoutColumn& column : rows.columns) {
    headings.push_back(text(column.heading));
    widths.push_back(column.heading.size());
  }
  // Numbers stand right-aligned under right-aligned headings; texts on the left. (Flags as
  // bytes, not bits: they are read for every cell.)
  std::vector<char> right(columns, 0);
  std::vector<ReadoutCell> cells(columns);
  for (std::size_t r = 0; r < rows.count; ++r) {
    rows.fill(r, cells);
    for (std::size_t c = 0; c < columns; ++c) {
      const ReadoutCell& cell = cells[c];
      if (!cell.text.empty())
        widths[c] = std::max(widths[c], widthOf(cell));
      right[c] = right[c] || cell.kind == Kind::NUMBER;
    }
  }
  std::size_t lineLength = 1;
  for (std::size_t width : widths)
    lineLength += width + 2;
  std::string out;
  out.reserve(std::min(lineLength * (rows.count + 1), PIECE + lineLength));
  // Written straight into the text: a read-out may have a hundred thousand rows. The blanks
  // before a cell are written only when a cell with text follows, so that the empty columns at
  // the end of a row cost nothing; the line loses its trailing blanks all the same.
  const auto line = [&](const std::vector<ReadoutCell>& row) {
    const std::size_t start = out.size();
    std::size_t blanks = 0;
    for (std::size_t c = 0; c < columns; ++c) {
      if (c > 0)
        blanks += 2;
      const ReadoutCell& cell = row[c];
      const std::size_t width = cell.text.empty() ? 0 : widthOf(cell);
      const std::size_t fill = widths[c] > width ? widths[c] - width : 0;
      if (right[c])
        blanks += fill;
      if (!cell.text.empty()) {
        out.append(blanks, ' ');
        blanks = 0;
        appendUtf8Of(out, cell);
      }
      if (!right[c])
        blanks += fill;
    }
    std::size_t end = out.size();
    while (end > start && out[end - 1] == ' ')
      --end;
    out.resize(end);
    out += '\n';
  };
  line(headings);
  for (std::size_t r = 0; r < rows.count; ++r) {
    rows.fill(r, cells);
    line(cells);
    if (!emitted(out, emit))
      return false;
  }
  return emitted(out, emit, true);
}

std::string csvText(const ReadoutRows& rows) {
  std::string out;
  streamCsv(rows, [&](std::string_view piece) {
    out += piece;
    return true;
  });
  return out;
}

bool streamCsv(const ReadoutRows& rows, const TextSink& emit) {
  std::string out, scratch;
  for (std::size_t c = 0; c < rows.columns.size(); ++c) {
    if (c > 0)
      out += ',';
    appendCsvField(out, rows.columns[c].key);
  }
  out += "\r\n";
  std::vector<ReadoutCell> cells(rows.columns.size());
  for (std::size_t r = 0; r < rows.count; ++r) {
    rows.fill(r, cells);
    for (std::size_t c = 0; c < cells.size(); ++c) {
      if (c > 0)
        out += ',';
      scratch.clear();
      appendMachineText(scratch, cells[c]);
      appendCsvField(out, scratch);
    }
    out += "\r\n";
    if (!emitted(out, emit))
      return false;
  }
  return emitted(out, emit, true);
}

std::string jsonArray(const ReadoutRows& rows) {
  std::string out;
  streamJsonArray(rows, [&](std::string_view piece) {
    out += piece;
    return true;
  });
  return out;
}

bool streamJsonArray(const ReadoutRows& rows, const TextSink& emit) {
  std::vector<std::string> keys;
  for (const ReadoutColumn& column : rows.columns)
    keys.push_back(jsonString(column.key) + ": ");
  std::string out = "[", scratch;
  std::vector<ReadoutCell> cells(rows.columns.size());
  for (std::size_t r = 0; r < rows.count; ++r) {
    rows.fill(r, cells);
    out += r > 0 ? ",\n    {" : "\n    {";
    for (std::size_t c = 0; c < cells.size(); ++c) {
      if (c > 0)
        out += ", ";
      out += keys[c];
      appendJsonValue(out, cells[c], scratch);
    }
    out += '}';
    if (!emitted(out, emit))
      return false;
  }
  out += rows.count == 0 ? "]" : "\n  ]";
  return emitted(out, emit, true);
}

std::string tableText(const ReadoutTable& table) {
  return tableText(rowsOf(table));
}

std::string csvText(const ReadoutTable& table) {
  return csvText(rowsOf(table));
}

std::string jsonArray(const ReadoutTable& table) {
  return jsonArray(rowsOf(table));
}

namespace {

// The balance's lines for CSV and JSON: scripts find them by their names, not by the screen's
// labels.
ReadoutTable namedBalance(const ReadoutTable& balance) {
  ReadoutTable named = balance;
  for (std::size_t line = 0; line < BALANCE_LINES; ++line)
    named.rows[line][0] = text(BALANCE_KEYS[line]);
  return named;
}

std::string balanceJson(const Portfolio& portfolio, const ReadoutTable& balance,
                        const CalendarDate& today) {
  std::string current, change;
  for (std::size_t line = 0; line < BALANCE_LINES; ++line) {
    const std::string key = jsonString(std::string(BALANCE_KEYS[line])) + ": ";
    current += key + jsonValue(balance.rows[line][1]) + ", ";
    change += ", " + key + jsonValue(balance.rows[line][2]);
  }
  return "{" + current +
         "\"change\": {\"since\": " + jsonValue(dateCell(portfolio.baselineDate, today)) + change +
         "}}";
}

}  // namespace

std::string writeValuation(Portfolio& portfolio, ReadoutFormat format, const CalendarDate& today) {
  const Valuation valuation = revaluePortfolio(portfolio);
  const ReadoutTable holdings = holdingsReadout(portfolio, valuation, today);
  const ReadoutTable balance = balanceReadout(portfolio, valuation);
  const std::string_view currency = currencyName(portfolio);
  switch (format) {
    case ReadoutFormat::TABLE:
      return tableText(withCurrency(holdings, currency)) + "\n" +
             tableText(withCurrency(balance, currency));
    case ReadoutFormat::CSV:
      return csvText(holdings);
    case ReadoutFormat::JSON:
      break;
  }
  return "{\n  \"currency\": " + jsonString(std::string(currency)) +
         ",\n  \"holdings\": " + jsonArray(holdings) +
         ",\n  \"balance\": " + balanceJson(portfolio, balance, today) + "\n}\n";
}

std::string writeBalance(Portfolio& portfolio, ReadoutFormat format, const CalendarDate& today) {
  const Valuation valuation = revaluePortfolio(portfolio);
  const ReadoutTable balance = balanceReadout(portfolio, valuation);
  const std::string_view currency = currencyName(portfolio);
  switch (format) {
    case ReadoutFormat::TABLE:
      return tableText(withCurrency(balance, currency));
    case ReadoutFormat::CSV:
      return csvText(namedBalance(balance));
    case ReadoutFormat::JSON:
      break;
  }
  return "{\n  \"currency\": " + jsonString(std::string(currency)) +
         ",\n  \"balance\": " + balanceJson(portfolio, balance, today) + "\n}\n";
}

std::string writeSales(const std::vector<Position>& sales, ReadoutFormat format,
                       std::string_view currency, const CalendarDate& today) {
  std::string out;
  streamSales(
      sales.size(), [&](std::uint64_t k) { return sales[k - 1]; }, format, currency, today,
      [&](std::string_view piece) {
        out += piece;
        return true;
      });
  return out;
}

bool streamSales(std::uint64_t count, const SaleSource& saleAt, ReadoutFormat format,
                 std::string_view currency, const CalendarDate& today, const TextSink& emit) {
  ReadoutRows rows{salesColumns(), static_cast<std::size_t>(count),
                   [&](std::size_t row, std::vector<ReadoutCell>& cells) {
                     cells = saleRow(saleAt(row + 1), today);
                   }};
  switch (format) {
    case ReadoutFormat::TABLE:
      rows.columns = withCurrency({rows.columns, {}}, currency).columns;
      return streamTable(rows, emit);
    case ReadoutFormat::CSV:
      return streamCsv(rows, emit);
    case ReadoutFormat::JSON:
      break;
  }
  return emit("{\n  \"currency\": " + jsonString(currency) + ",\n  \"sales\": ") &&
         streamJsonArray(rows, emit) && emit("\n}\n");
}

}  // namespace depot
