#include "reports/performance_readout.h"

#include <cmath>
#include <cstdio>

#include "reports/history.h"
#include "strings/cp437.h"

namespace depot {

namespace {

using Kind = ReadoutCell::Kind;
using std::chrono::sys_days;
using std::chrono::year_month_day;

ReadoutCell text(std::string cp437Text) {
  return {Kind::TEXT, std::move(cp437Text)};
}

// Rounded as the other read-outs round; a value too large for the mask is written in full.
ReadoutCell number(std::optional<double> value) {
  if (!value || !std::isfinite(*value))
    return {};
  // What rounds to nothing is written as 0.00, never as -0.00.
  return numberCell(std::fabs(*value) < 0.005 ? 0.0 : *value);
}

std::optional<double> percent(std::optional<double> rate) {
  if (!rate)
    return std::nullopt;
  return *rate * 100;
}

std::string periodName(const PeriodFigures& f, PeriodSplit split, bool total) {
  if (total)
    return "gesamt";
  const year_month_day start{f.from};
  char name[32];
  const int year = static_cast<int>(start.year());
  const unsigned month = static_cast<unsigned>(start.month());
  switch (split) {
    case PeriodSplit::YEAR:
      std::snprintf(name, sizeof name, "%04d", year);
      break;
    case PeriodSplit::QUARTER:
      std::snprintf(name, sizeof name, "%04d-Q%u", year, (month - 1) / 3 + 1);
      break;
    case PeriodSplit::MONTH:
      std::snprintf(name, sizeof name, "%04d-%02u", year, month);
      break;
    case PeriodSplit::NONE:
      return isoDate(f.from);
  }
  return name;
}

}  // namespace

std::string isoDate(sys_days day) {
  return isoDate(year_month_day{day});
}

ReadoutTable performanceReadout(const std::vector<PeriodFigures>& rows, PeriodSplit split) {
  ReadoutTable table;
  table.columns = {
      {"period", "Zeitraum"},
      {"from", "von"},
      {"to", "bis"},
      {"start_value", "Anfangswert"},
      {"paid_in", "eingezahlt"},
      {"taken_out", "entnommen"},
      {"income", std::string("Erträge"_cp)},
      {"expenses", "Spesen"},
      {"end_value", "Endwert"},
      {"gain", "Gewinn"},
      {"twr_percent", "zeitgew. %"},
      {"twr_annual_percent", "zeitgew. p.a. %"},
      {"irr_percent", std::string("Zinsfuß p.a. %"_cp)},
  };
  for (std::size_t k = 0; k < rows.size(); ++k) {
    const PeriodFigures& f = rows[k];
    table.rows.push_back({
        text(periodName(f, split, k + 1 == rows.size())),
        text(isoDate(f.from)),
        text(isoDate(f.to)),
        number(f.startValue),
        number(f.paidIn),
        number(f.takenOut),
        number(f.income),
        number(f.expenses),
        number(f.endValue),
        number(f.gain),
        number(f.timeWeighted * 100),
        number(percent(f.timeWeightedAnnual)),
        f.internal.rate ? number(*f.internal.rate * 100) : text(cp437::fromUtf8(f.internal.reason)),
    });
  }
  return table;
}

std::string writePerformance(const std::vector<PeriodFigures>& rows, PeriodSplit split,
                             const std::string& currency, ReadoutFormat format) {
  ReadoutTable table = performanceReadout(rows, split);
  if (format == ReadoutFormat::TABLE)
    return tableText(table);
  // For scripts the rate is a number or nothing, with the reason in a column of its own.
  table.columns.push_back({"irr_note", "Hinweis"});
  for (std::size_t k = 0; k < rows.size(); ++k) {
    auto& row = table.rows[k];
    if (rows[k].internal.rate) {
      row.push_back({});
    } else {
      row.push_back(row.back());
      row[row.size() - 2] = {};
    }
  }
  if (format == ReadoutFormat::CSV)
    return csvText(table);
  ReadoutTable periods = table;
  periods.rows.pop_back();
  ReadoutTable total = table;
  total.rows.erase(total.rows.begin(), total.rows.end() - 1);
  std::string totalObject = jsonArray(total);  // "[\n    {...}\n  ]"
  totalObject = totalObject.substr(totalObject.find('{'));
  totalObject.erase(totalObject.rfind('}') + 1);
  return "{\n  \"currency\": \"" + currency + "\",\n  \"periods\": " + jsonArray(periods) +
         ",\n  \"total\": " + totalObject + "\n}\n";
}

std::string writeDailyValues(const DailySeries& series, sys_days from, sys_days to,
                             ReadoutFormat format) {
  ReadoutTable table;
  table.columns = {{"date", "Datum"},
                   {"value", "Depotwert"},
                   {"paid_in", "Eingezahltes Kapital"},
                   {"cash", std::string("Liquidität"_cp)},
                   {"market_value", "Kurswert"}};
  if (!series.days.empty()) {
    const sys_days first = std::max(from, series.days.front().day);
    for (sys_days day = first; day <= to; day += std::chrono::days(1)) {
      const std::optional<DailyValue> v = series.at(day);
      table.rows.push_back({text(isoDate(day)), number(v->depotValue), number(v->paidIn),
                            number(v->cash), number(v->marketValue)});
    }
  }
  switch (format) {
    case ReadoutFormat::CSV:
      return csvText(table);
    case ReadoutFormat::JSON:
      return "{\n  \"currency\": \"" + series.currency + "\",\n  \"values\": " + jsonArray(table) +
             "\n}\n";
    case ReadoutFormat::TABLE:
      break;
  }
  return tableText(table);
}

}  // namespace depot
