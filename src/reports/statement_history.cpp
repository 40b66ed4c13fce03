#include "reports/statement_history.h"

#include <string>
#include <system_error>
#include <vector>

#include "analysis/daily_values.h"
#include "analysis/returns.h"
#include "portfolio/booked_events.h"
#include "portfolio/journal_file.h"
#include "strings/axis_scale.h"

namespace depot {

namespace {

std::string money(double amount) {
  return germanAmount(amount, 2);
}

}  // namespace

std::string rateText(const std::optional<double>& rate) {
  return rate ? germanAmount(*rate * 100, 2) + " %" : "n. b.";
}

std::optional<HistoryPage> statementHistory(const Portfolio& portfolio,
                                            std::chrono::sys_days today) {
  if (portfolio.fileName.empty())
    return std::nullopt;
  // Replayed as the journal is read; a journal written by hand out of the order of its days is
  // read again whole and replayed sorted.
  DailyReplay replay;
  bool any = false;
  forEachEventInForce(portfolio.fileName, [&](const JournalEvent& event) {
    any = true;
    replay.add(event);
  });
  if (!any)
    return std::nullopt;
  const DailySeries series = replay.inOrder()
                                 ? replay.finish(today)
                                 : replayDaily(readJournal(portfolio.fileName).events, today);
  if (series.days.empty())
    return std::nullopt;

  HistoryPage page;
  page.currency = series.currency;
  page.points.reserve(series.days.size());
  for (const DailyValue& day : series.days)
    page.points.push_back(
        {static_cast<int>(day.day.time_since_epoch().count()), day.depotValue, day.paidIn});

  page.table.push_back({"Jahr", "Wert Anfang", "Wert Ende", "Eingezahlt", "Entnommen", "Gewinn",
                        "Zeitgew. Rendite", "Int. Zinsfuß"});
  const std::vector<PeriodFigures> rows =
      periodTable(series, series.days.front().day, series.days.back().day, PeriodSplit::YEAR);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const PeriodFigures& row = rows[i];
    const bool total = i + 1 == rows.size();
    const std::string label =
        total ? "Gesamt"
              : std::to_string(static_cast<int>(std::chrono::year_month_day{row.from}.year()));
    // The total's time-weighted return per annum where the span is long enough to have one.
    const double timeWeighted =
        total && row.timeWeightedAnnual ? *row.timeWeightedAnnual : row.timeWeighted;
    page.table.push_back(
        {label, money(row.startValue), money(row.endValue), money(row.paidIn), money(row.takenOut),
         money(row.gain),
         rateText(timeWeighted) + (total && row.timeWeightedAnnual ? " p. a." : ""),
         rateText(row.internal.rate)});
  }
  return page;
}

}  // namespace depot

namespace depot {

std::optional<HistoryPage> statementHistoryIfAny(const Portfolio& portfolio,
                                                 const CalendarDate& today) {
  try {
    return statementHistory(portfolio, std::chrono::sys_days{calendarDay(today)});
  } catch (const std::system_error&) {
    return std::nullopt;
  }
}

}  // namespace depot
