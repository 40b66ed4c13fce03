#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "reports/history.h"

namespace depot {
namespace {

using namespace std::chrono;

JournalEvent event(year_month_day date, JournalKind kind, std::string holding = "") {
  JournalEvent e;
  e.date = date;
  e.kind = kind;
  e.holding = std::move(holding);
  return e;
}

// The CSV lines without the header, each without its line end.
std::vector<std::string> csvRows(const std::vector<JournalEvent>& events,
                                 const HistoryFilter& filter = {}) {
  const std::string csv = writeHistory(events, filter, ReadoutFormat::CSV);
  std::vector<std::string> rows;
  std::size_t at = csv.find("\r\n") + 2;
  for (std::size_t end; (end = csv.find("\r\n", at)) != std::string::npos; at = end + 2)
    rows.push_back(csv.substr(at, end - at));
  return rows;
}

// One of every kind, with every field of the kind set, names and notes in UTF-8.
std::vector<JournalEvent> everyKind() {
  JournalEvent buy = event(1993y / 2 / 1, JournalKind::purchase, "M\u00fcller AG");
  buy.quantity = 10;
  buy.price = 95.3;
  buy.expenses = 12.5;
  buy.target = 120;
  buy.amount = 265.5;
  JournalEvent sell = event(1993y / 12 / 20, JournalKind::sale, "BASF");
  sell.quantity = 20;
  sell.price = 15.2;
  sell.expenses = 5;
  sell.amount = 299;
  sell.monthsHeld = 9;
  sell.purchaseDate = 1993y / 3 / 2;
  sell.note = "von Hand";
  JournalEvent dividend = event(1993y / 12 / 20, JournalKind::dividend, "BASF");
  dividend.amount = 125.5;
  JournalEvent rights = event(1993y / 12 / 20, JournalKind::subscription, "BASF");
  rights.amount = 0.125;
  JournalEvent out = event(1993y / 12 / 20, JournalKind::capital);
  out.amount = -250.5;
  JournalEvent quote = event(1993y / 12 / 20, JournalKind::quote, "Bayer");
  quote.price = 30.1;
  JournalEvent target = event(1993y / 12 / 20, JournalKind::target, "Bayer");
  target.price = 40;
  target.note = "rekonstruiert";
  JournalEvent currency = event(2001y / 12 / 31, JournalKind::currency);
  currency.text = "EUR";
  JournalEvent euro = event(2001y / 12 / 31, JournalKind::euroConversion);
  euro.amount = 1.95583;
  return {buy, sell, dividend, rights, out, quote, target, currency, euro};
}

TEST(History, EveryKindFillsItsOwnColumns) {
  EXPECT_EQ(csvRows({}), std::vector<std::string>{});
  EXPECT_EQ(writeHistory({}, {}, ReadoutFormat::CSV),
            "date,kind,holding,quantity,price,expenses,amount,paidIn,target,monthsHeld,"
            "purchaseDate,note\r\n");

  const std::vector<std::string> expected = {
      "1993-02-01,Kauf,Müller AG,10,95.30,12.50,,265.50,120.00,,,",
      "1993-12-20,Verkauf,BASF,20,15.20,5.00,299.00,,,9,1993-03-02,von Hand",
      "1993-12-20,Dividende,BASF,,,,125.50,,,,,",
      "1993-12-20,Bezugsrecht,BASF,,,,0.13,,,,,",  // 0.125 rounded half away from zero
      "1993-12-20,Grundkapital,,,,,-250.50,,,,,",
      "1993-12-20,Kurs,Bayer,,30.10,,,,,,,",
      "1993-12-20,Kursziel,Bayer,,,,,,40.00,,,rekonstruiert",
      "2001-12-31,Währung,,,,,,,,,,EUR",
      "2001-12-31,Euro,,,1.95583,,,,,,,",
  };
  EXPECT_EQ(csvRows(everyKind()), expected);
}

TEST(History, OldestFirstAndOneDayInTheOrderBooked) {
  // A purchase typed with an earlier date, booked after a quote of the day.
  const std::vector<JournalEvent> events = {
      event(1993y / 12 / 20, JournalKind::quote, "A"),
      event(1993y / 12 / 20, JournalKind::quote, "B"),
      event(1993y / 2 / 1, JournalKind::purchase, "C"),
      event(1993y / 12 / 20, JournalKind::quote, "D"),
      event(1992y / 5 / 5, JournalKind::capital),
  };
  std::vector<std::string> order;
  for (const std::string& row : csvRows(events))
    order.push_back(row.substr(0, row.find(',', row.find(',', 11) + 1)));  // date, kind, name
  const std::vector<std::string> expected = {"1992-05-05,Grundkapital,", "1993-02-01,Kauf,C",
                                             "1993-12-20,Kurs,A", "1993-12-20,Kurs,B",
                                             "1993-12-20,Kurs,D"};
  EXPECT_EQ(order, expected);
}

TEST(HistoryEvents, GiveBackEveryEventAsItWasAdded) {
  HistoryEvents kept;
  const std::vector<JournalEvent> events = everyKind();
  for (const JournalEvent& e : events)
    kept.add(e);
  ASSERT_EQ(kept.size(), events.size());
  // Read into one event, in an order that follows each kind with another: nothing of the one
  // before stays behind.
  JournalEvent read;
  for (const std::size_t k : {7u, 5u, 1u, 0u, 6u, 2u, 8u, 4u, 3u}) {
    kept.get(k, read);
    EXPECT_EQ(read, events[k]) << k;
    EXPECT_EQ(kept.dayOf(k), sys_days(events[k].date)) << k;
  }
}

TEST(HistoryEvents, ListInPiecesWhatTheWholeListingHas) {
  // Thousands of rows, some out of the order of their days.
  std::vector<JournalEvent> events;
  HistoryEvents kept;
  for (int k = 0; k < 3000; ++k) {
    JournalEvent e = everyKind()[static_cast<std::size_t>(k % 9)];
    e.date = year_month_day(sys_days(1993y / 1 / 1) + days(k % 7 == 3 ? k / 2 : k));
    events.push_back(e);
    kept.add(e);
  }
  for (const ReadoutFormat format :
       {ReadoutFormat::TABLE, ReadoutFormat::CSV, ReadoutFormat::JSON}) {
    std::string joined;
    int pieces = 0;
    EXPECT_TRUE(writeHistoryTo(kept, format, [&](std::string_view piece) {
      joined += piece;
      ++pieces;
      return true;
    }));
    EXPECT_EQ(joined, writeHistory(events, {}, format));
    EXPECT_GT(pieces, 2);
    // An output that fails is not written to again.
    int calls = 0;
    EXPECT_FALSE(writeHistoryTo(kept, format, [&](std::string_view) { return ++calls < 2; }));
    EXPECT_EQ(calls, 2);
  }
}

HistoryFilter filter(std::optional<year_month_day> from, std::optional<year_month_day> to,
                     std::optional<std::string> holding = std::nullopt) {
  HistoryFilter f;
  f.from = from;
  f.to = to;
  f.holding = std::move(holding);
  return f;
}

TEST(History, FiltersByInclusiveDatesAndByHoldingWhateverItsCase) {
  const std::vector<JournalEvent> events = {
      event(1993y / 1 / 31, JournalKind::quote, "Müller"),
      event(1993y / 2 / 1, JournalKind::quote, "Müller"),
      event(1993y / 2 / 1, JournalKind::capital),
      event(1993y / 2 / 28, JournalKind::quote, "BASF"),
      event(1993y / 3 / 1, JournalKind::quote, "Müller"),
  };
  struct Case {
    HistoryFilter filter;
    std::vector<bool> shown;
  };
  const Case cases[] = {
      {filter({}, {}), {1, 1, 1, 1, 1}},
      {filter(1993y / 2 / 1, {}), {0, 1, 1, 1, 1}},
      {filter({}, 1993y / 2 / 28), {1, 1, 1, 1, 0}},
      {filter(1993y / 2 / 1, 1993y / 2 / 28), {0, 1, 1, 1, 0}},
      {filter(1993y / 3 / 2, {}), {0, 0, 0, 0, 0}},
      {filter({}, {}, "MÜLLER  "), {1, 1, 0, 0, 1}},  // the portfolio's own events never match
      {filter(1993y / 2 / 1, {}, "basf"), {0, 0, 0, 1, 0}},
      {filter({}, {}, "Bayer"), {0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    std::vector<bool> shown;
    for (const JournalEvent& e : events)
      shown.push_back(isSelected(e, c.filter));
    EXPECT_EQ(shown, c.shown) << (c.filter.holding ? *c.filter.holding : "");
  }
  EXPECT_EQ(csvRows(events, filter({}, {}, "basf")).size(), 1u);
  // Names with letters that CP437 lacks match only as written, never through a '?'.
  const JournalEvent lodz = event(1993y / 1 / 4, JournalKind::quote, "Łódź");
  EXPECT_TRUE(isSelected(lodz, filter({}, {}, "Łódź")));
  EXPECT_FALSE(isSelected(lodz, filter({}, {}, "Śódź")));
}

TEST(History, NamesAndNotesGoOutAsTheJournalHasThem) {
  JournalEvent odd = event(1993y / 12 / 20, JournalKind::dividend, "Euro, \"Stoxx\" €");
  odd.amount = 1;
  odd.note = "Kaufdatum 31.02.93";
  JournalEvent plain = event(1993y / 12 / 20, JournalKind::dividend, "BASF");
  plain.amount = 12345.67;
  const std::vector<JournalEvent> events = {odd, plain};

  EXPECT_EQ(csvRows(events).at(0),
            "1993-12-20,Dividende,\"Euro, \"\"Stoxx\"\" €\",,,,1.00,,,,,Kaufdatum 31.02.93");
  const std::string json = writeHistory(events, {}, ReadoutFormat::JSON);
  EXPECT_NE(json.find("{\"date\": \"1993-12-20\", \"kind\": \"Dividende\", \"holding\": "
                      "\"Euro, \\\"Stoxx\\\" €\", \"quantity\": null"),
            std::string::npos)
      << json;
  EXPECT_EQ(json.substr(0, 15), "{\n  \"events\": [");
  EXPECT_EQ(writeHistory({}, {}, ReadoutFormat::JSON), "{\n  \"events\": []\n}\n");

  // The table counts characters, not bytes: "€" (three bytes, no CP437 form) takes one column.
  const std::string table = writeHistory(events, {}, ReadoutFormat::TABLE);
  const std::size_t first = table.find('\n') + 1, second = table.find('\n', first) + 1;
  const std::string row1 = table.substr(first, second - first);
  const std::string row2 = table.substr(second);
  EXPECT_EQ(row1.find("1.00") - 2, row2.find("12345.67") + 4) << table;  // 2 more UTF-8 bytes
  EXPECT_EQ(table.substr(0, 10), "Datum     ");
}

TEST(History, DatesOnTheCommandLine) {
  struct Case {
    const char* text;
    std::optional<year_month_day> date;
  };
  const Case cases[] = {
      {"1993-12-20", 1993y / 12 / 20}, {"20.12.1993", 1993y / 12 / 20},
      {"2000-02-29", 2000y / 2 / 29},  {"1900-02-29", std::nullopt},
      {"20.12.93", std::nullopt},      {"1993-12-2", std::nullopt},
      {"1993/12/20", std::nullopt},    {"1993-13-01", std::nullopt},
      {"-993-12-20", std::nullopt},    {"", std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(parseDateArgument(c.text), c.date) << c.text;
  EXPECT_EQ(isoDate(1993y / 2 / 1), "1993-02-01");
}

}  // namespace
}  // namespace depot
