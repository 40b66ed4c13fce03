#pragma once
// The portfolio read out for scripts and pipes: the figures of the valuation screen and of the
// transactions view, without a screen, as an aligned table, CSV or JSON (UTF-8 text).

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "portfolio/portfolio.h"
#include "reports/holding_values.h"
#include "system/clock.h"

namespace depot {

enum class ReadoutFormat { TABLE, CSV, JSON };

// One value of a read-out: a text (CP437), a number already written with its decimals, a date
// (as the screens write it, and as YYYY-MM-DD for CSV and JSON), nothing (a percentage without a
// base), or a text that is UTF-8 already (what a journal holds).
struct ReadoutCell {
  enum class Kind { TEXT, NUMBER, DATE, NONE, UTF8 };
  ReadoutCell() = default;
  ReadoutCell(Kind cellKind, std::string cellText, std::string isoDate = {})
      : kind(cellKind), text(std::move(cellText)), iso(std::move(isoDate)) {}
  Kind kind = Kind::NONE;
  std::string text;
  std::string iso;  // DATE: the date with its century
};

// A "TT.MM.JJ" date as a cell: its century by the holding-period rule (a year not after today's
// two digits lies in today's century, a later one in the century before). Text that is no such
// date stays a text.
ReadoutCell dateCell(std::string_view ttmmjj, const CalendarDate& today);

struct ReadoutColumn {
  std::string key;      // for CSV headers and JSON names
  std::string heading;  // for the table (CP437)
};

struct ReadoutTable {
  std::vector<ReadoutColumn> columns;
  std::vector<std::vector<ReadoutCell>> rows;
};

// The holdings with what "Neu berechnen" computes for each, from the valuation of the portfolio.
ReadoutTable holdingsReadout(const Portfolio& portfolio, const Valuation& valuation,
                             const CalendarDate& today);
// The balance: one row per line of the balance window, its current value and its change since
// the baseline.
ReadoutTable balanceReadout(const Portfolio& portfolio, const Valuation& valuation);

// `show`: revalues the portfolio as "Neu berechnen" does (marketValue and gainLoss are stored in
// it) and gives the holdings, then the balance. JSON is one object {"currency": "DM", "holdings":
// [...], "balance": {..., "change": {"since": date, ...}}}; the table gives the balance as a
// second table after an empty line, its first headings naming the currency ("Aktie (DM)"); CSV,
// one table to a stream, the holdings alone.
std::string writeValuation(Portfolio& portfolio, ReadoutFormat format, const CalendarDate& today);
// `show --balance`: the balance alone; JSON is one object {"currency": ..., "balance": {...}}.
std::string writeBalance(Portfolio& portfolio, ReadoutFormat format, const CalendarDate& today);
// `sales`: the closed sales of a portfolio in currency ("DM", "EUR"); JSON is one object
// {"currency": ..., "sales": [...]}, the table's first heading names the currency.
std::string writeSales(const std::vector<Position>& sales, ReadoutFormat format,
                       std::string_view currency, const CalendarDate& today);
// The same read-out of the sales saleAt(1) … saleAt(count), read one at a time as they are
// written, so that a transactions file of millions of records costs no more memory than one of
// ten: the text goes to emit piece by piece (emit returns false to stop; streamSales then
// returns false). The table reads every sale twice, its column widths first.
using SaleSource = std::function<Position(std::uint64_t k)>;
using TextSink = std::function<bool(std::string_view utf8)>;
bool streamSales(std::uint64_t count, const SaleSource& saleAt, ReadoutFormat format,
                 std::string_view currency, const CalendarDate& today, const TextSink& emit);

// Rows made one at a time, for read-outs too long to hold as cells: fill(row, cells) sets every
// cell of that row (0-based), in the order of the columns. A table may ask for a row twice.
struct ReadoutRows {
  std::vector<ReadoutColumn> columns;
  std::size_t count = 0;
  std::function<void(std::size_t row, std::vector<ReadoutCell>& cells)> fill;
};

// The pieces, for other read-outs.
// A number rounded as the screens round, with `decimals` places; nothing when there is none.
ReadoutCell numberCell(std::optional<double> value, int decimals = 2);
// The same into a cell of the caller's, whose texts keep their buffers: a long read-out fills
// the same cells row after row.
void setNumberCell(ReadoutCell& cell, std::optional<double> value, int decimals = 2);
std::string tableText(const ReadoutTable& table);
std::string csvText(const ReadoutTable& table);
std::string jsonArray(const ReadoutTable& table);
std::string tableText(const ReadoutRows& rows);
std::string csvText(const ReadoutRows& rows);
std::string jsonArray(const ReadoutRows& rows);
// The same handed to emit in pieces, for read-outs too long to be held whole; false once emit
// refuses one.
bool streamTable(const ReadoutRows& rows, const TextSink& emit);
bool streamCsv(const ReadoutRows& rows, const TextSink& emit);
bool streamJsonArray(const ReadoutRows& rows, const TextSink& emit);

}  // namespace depot
