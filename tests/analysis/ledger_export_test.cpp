#include "analysis/ledger_export.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>

#include "analysis/journal_fixtures.h"
#include "analysis/returns.h"
#include "system/run_command.h"

namespace depot {
namespace {

using namespace fixtures;

std::string dayText(sys_days day) {
  const year_month_day d{day};
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(d.year()),
                static_cast<unsigned>(d.month()), static_cast<unsigned>(d.day()));
  return text;
}

CommandResult hledger(const std::string& journal, std::vector<std::string> arguments) {
  // hledger reads its input in the locale's encoding: the journal is UTF-8.
  std::vector<std::string> argv{"env", "LC_ALL=C.UTF-8", "hledger", "-f", "-"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return runCommand(argv, journal);
}

// The depot's balance on a day (the end of it), valued at the price directives.
double hledgerDepotValue(const std::string& journal, sys_days day, const std::string& currency) {
  const CommandResult result =
      hledger(journal, {"balance", "^Depot", "--depth", "1", "-N", "-O", "csv",
                        "--value=end," + currency, "-e", dayText(day + std::chrono::days(1))});
  EXPECT_TRUE(result.succeeded()) << result.output;
  // "account","balance" then "Depot","12805.00 DM"; no line at all while the depot is empty.
  std::istringstream lines(result.output);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind("\"Depot\",\"", 0) == 0)
      return std::stod(line.substr(9));
  }
  return 0;
}

struct HledgerReturns {
  double irr = NAN;
  double twr = NAN;  // both per annum, in percent
};

// The first row of the roi table: | 1 || begin | end || ... || IRR | TWR |.
HledgerReturns hledgerRoi(const std::string& journal, sys_days from, sys_days to,
                          const std::string& currency) {
  const CommandResult result = hledger(
      journal, {"roi", "--inv", "^Depot", "--pnl", "^(Ertrag|Aufwand)", "--value=then," + currency,
                "-b", dayText(from), "-e", dayText(to + std::chrono::days(1))});
  EXPECT_TRUE(result.succeeded()) << result.output;
  std::istringstream lines(result.output);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind("| 1 ", 0) != 0)
      continue;
    std::vector<std::string> cells;
    std::string cell;
    std::istringstream split(line);
    while (std::getline(split, cell, '|'))
      cells.push_back(cell);
    HledgerReturns r;
    r.irr = std::stod(cells[cells.size() - 2]);
    r.twr = std::stod(cells[cells.size() - 1]);
    return r;
  }
  ADD_FAILURE() << "no roi row in: " << result.output;
  return {};
}

// Names that need the quoting of a commodity symbol: blanks, digits, a sign and a quote.
std::vector<JournalEvent> awkwardNames() {
  std::vector<JournalEvent> events = severalYears();
  events.push_back(purchase(ymd(2022, 5, 2), "Müller 3 \"neu\"", 70, 100, 15));
  events.push_back(quote(ymd(2022, 9, 1), "Müller 3 \"neu\"", 80.25));
  events.push_back(dividend(ymd(2023, 3, 1), "Müller 3 \"neu\"", 40.5));
  // Part of a holding sold: what is left takes the sale price as its quote.
  events.push_back(sale(ymd(2023, 6, 1), "SAP", 20, 125, 10));
  std::stable_sort(events.begin(), events.end(), [](const JournalEvent& a, const JournalEvent& b) {
    return sys_days(a.date) < sys_days(b.date);
  });
  return events;
}

TEST(LedgerExport, HledgerReadsItWithoutAWord) {
  const std::string journal = ledgerJournal(awkwardNames(), "Beispiel");
  const CommandResult check = hledger(journal, {"--strict", "check", "ordereddates"});
  EXPECT_TRUE(check.succeeded()) << check.output;
  EXPECT_EQ(check.output, "") << journal;
  EXPECT_NE(journal.find("commodity 1000.0000 \"Müller 3 'neu'\""), std::string::npos);
}

TEST(LedgerExport, HledgersBalanceIsTheDepotwertToTheCent) {
  const std::vector<JournalEvent> events = awkwardNames();
  const DailySeries series = replayDaily(events);
  const std::string journal = ledgerJournal(events, "Beispiel");
  // Days of each kind of event, the days between them and the last one.
  for (const auto& day :
       {ymd(2020, 3, 2), ymd(2020, 12, 30), ymd(2021, 5, 3), ymd(2021, 6, 1), ymd(2021, 9, 9),
        ymd(2022, 4, 1), ymd(2022, 4, 2), ymd(2022, 5, 2), ymd(2022, 9, 1), ymd(2023, 2, 1),
        ymd(2023, 3, 1), ymd(2023, 6, 1), ymd(2023, 6, 2), ymd(2023, 12, 29)}) {
    EXPECT_NEAR(hledgerDepotValue(journal, sys_days(day), series.currency),
                std::round(series.valueAt(sys_days(day)) * 100) / 100, 0.001)
        << dayText(sys_days(day));
  }
}

TEST(LedgerExport, HledgersRateOfReturnAgrees) {
  // Over years with holdings, income, expenses, a purchase beyond the cash and payments in and
  // out: the money-weighted rate within 0.1 points. (hledger ends the span at the start of the
  // next day; its rate counts one day more.)
  const std::vector<JournalEvent> events = awkwardNames();
  const DailySeries series = replayDaily(events, sys_days(ymd(2023, 12, 31)));
  for (const auto& [from, to] : {std::pair{ymd(2020, 3, 2), ymd(2023, 12, 31)},
                                 std::pair{ymd(2021, 1, 1), ymd(2022, 12, 31)}}) {
    const PeriodFigures ours = periodFigures(series, sys_days(from), sys_days(to));
    const HledgerReturns theirs =
        hledgerRoi(ledgerJournal(events, "Beispiel"), sys_days(from), sys_days(to), "DM");
    ASSERT_TRUE(ours.internal.rate) << ours.internal.reason;
    EXPECT_NEAR(*ours.internal.rate * 100, theirs.irr, 0.1) << dayText(sys_days(from));
  }
}

TEST(LedgerExport, HledgersTimeWeightedReturnAgreesWhereItsMethodApplies) {
  // hledger's time-weighted return moves its unit price only with postings to the profit and
  // loss accounts, not with market prices: it agrees where the depot grows by its income alone.
  const std::vector<JournalEvent> events{
      capital(ymd(2021, 1, 4), 10000),      dividend(ymd(2021, 4, 1), "", 300),
      capital(ymd(2021, 6, 1), 5000),       dividend(ymd(2021, 11, 2), "", 620),
      capital(ymd(2022, 2, 1), -4000),      dividend(ymd(2022, 8, 1), "", 250),
      dividend(ymd(2022, 12, 30), "", 180),
  };
  const DailySeries series = replayDaily(events);
  const PeriodFigures ours =
      periodFigures(series, sys_days(ymd(2021, 1, 4)), sys_days(ymd(2022, 12, 30)));
  const HledgerReturns theirs =
      hledgerRoi(ledgerJournal(events, "Zinsen"), ours.from, ours.to, "DM");
  ASSERT_TRUE(ours.timeWeightedAnnual);
  EXPECT_NEAR(*ours.timeWeightedAnnual * 100, theirs.twr, 0.1);
  ASSERT_TRUE(ours.internal.rate);
  EXPECT_NEAR(*ours.internal.rate * 100, theirs.irr, 0.1);
}

TEST(LedgerExport, AmountsBeforeTheEuroAreInEuro) {
  JournalEvent euro;
  euro.date = ymd(2001, 12, 31);
  euro.kind = JournalKind::euroConversion;
  euro.amount = 1.95583;
  const std::vector<JournalEvent> events{capital(ymd(2001, 6, 1), 1955.83),
                                         purchase(ymd(2001, 6, 1), "X", 10, 97.7915), euro,
                                         quote(ymd(2002, 3, 1), "X", 60)};
  const std::string journal = ledgerJournal(events, "Alt");
  EXPECT_NE(journal.find("1000.00 EUR"), std::string::npos);
  EXPECT_EQ(journal.find(" DM"), std::string::npos);
  EXPECT_NEAR(hledgerDepotValue(journal, sys_days(ymd(2002, 3, 1)), "EUR"),
              replayDaily(events).days.back().depotValue, 0.006);
}

TEST(LedgerExport, AnEventBookedAfterTheEuroButDatedBeforeItStaysInEuro) {
  JournalEvent euro;
  euro.date = ymd(2026, 12, 21);
  euro.kind = JournalKind::euroConversion;
  euro.amount = 1.95583;
  const std::string journal = ledgerJournal(
      {capital(ymd(2026, 12, 1), 1955.83), euro, capital(ymd(2026, 12, 20), 100)}, "Spät");
  EXPECT_NE(journal.find("  100.00 EUR"), std::string::npos) << journal;
  EXPECT_NEAR(hledgerDepotValue(journal, sys_days(ymd(2026, 12, 21)), "EUR"), 1100, 0.006);
}

// The writer's two passes over a journal in the order of its days write what ledgerJournal
// writes, whatever conversions to the Euro stand between the events and whatever events without
// a day stand among them.
TEST(LedgerExport, TwoPassesWriteWhatTheWholeJournalGives) {
  const auto euro = [](year_month_day date, double rate) {
    JournalEvent e;
    e.date = date;
    e.kind = JournalKind::euroConversion;
    e.amount = rate;
    return e;
  };
  JournalEvent undated = capital(ymd(2001, 2, 30), 500);
  const struct {
    const char* what;
    std::vector<JournalEvent> events;
  } cases[] = {
      {"several years, awkward names", awkwardNames()},
      {"two conversions, an undated event and one that converts nothing",
       {capital(ymd(2001, 6, 1), 1955.83), purchase(ymd(2001, 6, 1), "X", 10, 97.7915, 3), undated,
        euro(ymd(2001, 12, 31), 1.95583), quote(ymd(2002, 3, 1), "X", 60), euro(ymd(2002, 4, 1), 0),
        dividend(ymd(2002, 5, 1), "X", 12.5), euro(ymd(2003, 1, 2), 3),
        sale(ymd(2003, 2, 3), "X", 4, 33.3, 1.25), capital(ymd(2003, 2, 3), -20)}},
  };
  for (const auto& c : cases) {
    LedgerWriter writer;
    for (const JournalEvent& e : c.events)
      writer.survey(e);
    std::string streamed;
    writer.appendHeading(streamed, "Beispiel");
    for (const JournalEvent& e : c.events)
      writer.write(e, streamed);
    EXPECT_EQ(streamed, ledgerJournal(c.events, "Beispiel")) << c.what;
  }
}

}  // namespace
}  // namespace depot
