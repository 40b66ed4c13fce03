// The journal beside a portfolio: its lines, the events in force after saves, kills and undos,
// the journal a first save rebuilds from the files, damage, and undo of the last saves.

#include "portfolio/journal_file.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <iostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "portfolio/journal_internal.h"
#include "portfolio/portfolio_files.h"
#include "portfolio/quotes_file.h"
#include "strings/cp437.h"
#include "support/temp_directory.h"
#include "support/test_session.h"

namespace depot {
namespace {

using namespace std::chrono;
using testing::makeHolding;
using testing::recordBytes;
using testing::TempDirectory;

JournalEvent quoteEvent(std::string holding, double quote, year_month_day date = 2026y / 12 / 20) {
  JournalEvent event;
  event.kind = JournalKind::quote;
  event.date = date;
  event.holding = std::move(holding);
  event.price = quote;
  return event;
}

std::vector<std::string> linesOf(const std::vector<JournalEvent>& events) {
  std::vector<std::string> lines;
  for (const JournalEvent& event : events)
    lines.push_back(formatJournalLine(event));
  return lines;
}

std::string hashOfFiles(const TempDirectory& tree, const std::string& base = "Depot") {
  return pairHashText(pairHash(tree.readFile(base + ".dpt"), tree.readFile(base + ".mem")));
}

TEST(JournalLines, EveryKindRoundTripsWithAwkwardNames) {
  std::vector<JournalEvent> events;
  JournalEvent buy;
  buy.kind = JournalKind::purchase;
  buy.date = 1999y / 1 / 4;
  buy.holding = "Bank;\"Nord\"";
  buy.quantity = 40;
  buy.price = 185.5f;
  buy.expenses = 45.25f;
  buy.target = 230;
  buy.amount = 7465.25f;
  events.push_back(buy);
  JournalEvent sale;
  sale.kind = JournalKind::sale;
  sale.date = 2026y / 12 / 20;
  sale.holding = " Müller & Söhne";
  sale.quantity = 10;
  sale.price = 60;
  sale.expenses = 12.5;
  sale.amount = 587.5;
  sale.monthsHeld = 54;
  sale.purchaseDate = 1993y / 2 / 1;
  sale.note = "Teilverkauf; \"Depot 2\"";
  events.push_back(sale);
  for (const JournalKind kind : {JournalKind::dividend, JournalKind::subscription,
                                 JournalKind::capital, JournalKind::euroConversion}) {
    JournalEvent money;
    money.kind = kind;
    money.date = 2001y / 12 / 31;
    money.holding = kind == JournalKind::capital ? "" : "Ölwerte ☺";
    money.amount = kind == JournalKind::euroConversion ? 1.95583 : -1250.75;
    events.push_back(money);
  }
  JournalEvent target;
  target.kind = JournalKind::target;
  target.date = 2000y / 2 / 29;
  target.holding = "Siemens";
  target.price = 0.125f;
  events.push_back(target);
  JournalEvent currency;
  currency.kind = JournalKind::currency;
  currency.date = 2002y / 1 / 1;
  currency.text = "EUR";
  events.push_back(currency);
  events.push_back(quoteEvent("Allianz", 291.4f));

  for (const JournalEvent& event : events) {
    const std::string line = formatJournalLine(event);
    std::string why;
    const std::optional<JournalEvent> back = parseJournalLine(line, why);
    ASSERT_TRUE(back) << line << ": " << why;
    EXPECT_EQ(formatJournalLine(*back), line);
    EXPECT_EQ(back->holding, event.holding);
    EXPECT_EQ(back->note, event.note);
    EXPECT_EQ(back->amount, event.amount);
  }
  EXPECT_EQ(formatJournalLine(events[0]),
            "1999-01-04;Kauf;\"Bank;\"\"Nord\"\"\";40;185.5;45.25;230;7465.25");
  EXPECT_EQ(formatJournalLine(events[1]),
            "2026-12-20;Verkauf;\" Müller & Söhne\";10;60;12.5;587.5;54;1993-02-01;"
            "\"Teilverkauf; \"\"Depot 2\"\"\"");
  EXPECT_EQ(formatJournalLine(events.back()), "2026-12-20;Kurs;Allianz;291.4");
}

TEST(JournalLines, ANewlineInANameCannotBreakTheLine) {
  JournalEvent event = quoteEvent("Zeile\neins\r", 10);
  const std::string line = formatJournalLine(event);
  EXPECT_EQ(line.find('\n'), std::string::npos);
  std::string why;
  EXPECT_EQ(parseJournalLine(line, why)->holding, "Zeile eins");
}

TEST(JournalLines, LinesThatAreNotOursSayWhy) {
  const std::vector<std::string> bad = {
      "2026-13-01;Kurs;Allianz;291.4",               // no such month
      "20.12.26;Kurs;Allianz;291.4",                 // a date of the screens
      "2026-12-20;Kaufen;Allianz;291.4",             // no such kind
      "2026-12-20;Kurs;Allianz;291,40",              // a decimal comma
      "2026-12-20;Kurs;Allianz",                     // the quote missing
      "2026-12-20;Kurs;Allianz;1;2;3",               // too many
      "2026-12-20;Kurs;\"Allianz;291.4",             // a quote not closed
      "2026-12-20;Kurs;M\xfcller;291.4",             // Latin-1, not UTF-8
      std::string("2026-12-20;Kurs;Alli\0a;1", 24),  // a control character
      "2026-12-20;Verkauf;BASF;10;60;12.5;587.5;vier;1993-02-01",
  };
  for (const std::string& line : bad) {
    std::string why;
    EXPECT_FALSE(parseJournalLine(line, why)) << line;
    EXPECT_FALSE(why.empty()) << line;
  }
}

// Every amount is the double that from_chars reads from its text, to the last bit, whichever
// way the reader takes to it; and a date is the day its digits name, or none.
TEST(JournalLines, AmountsAndDatesAreReadExactly) {
  for (const std::string text : {"0.1",
                                 "0.3",
                                 "-0.004",
                                 "291.4",
                                 "87.08",
                                 "007.50",
                                 "-0",
                                 "0",
                                 "1.95583",
                                 "9007199254740993",
                                 "123456789012345",
                                 "1234567890123456",
                                 "0.000000000000001",
                                 "99999999.99999999",
                                 "1e3",
                                 "-2.5E-3",
                                 "+5",
                                 "1.",
                                 ".5",
                                 "5e400"}) {
    std::string why;
    const auto event = parseJournalLine("2026-12-20;Kurs;X;" + text, why);
    double expected = 0;
    std::string_view digits(text);
    if (digits.starts_with('+'))
      digits.remove_prefix(1);
    const auto [end, error] =
        std::from_chars(digits.data(), digits.data() + digits.size(), expected);
    if (error != std::errc() || end != digits.data() + digits.size() || !std::isfinite(expected)) {
      EXPECT_FALSE(event) << text;
      continue;
    }
    ASSERT_TRUE(event) << text << ": " << why;
    EXPECT_EQ(std::bit_cast<std::uint64_t>(event->price), std::bit_cast<std::uint64_t>(expected))
        << text;
  }
  const struct {
    const char* date;
    std::optional<year_month_day> day;
  } dates[] = {{"2026-12-20", 2026y / 12 / 20}, {"2000-02-29", 2000y / 2 / 29},
               {"1900-02-29", std::nullopt},    {"0999-01-01", 999y / 1 / 1},
               {"2026-00-10", std::nullopt},    {"2026-1a-10", std::nullopt}};
  for (const auto& d : dates) {
    std::string why;
    const auto event = parseJournalLine(std::string(d.date) + ";Kurs;X;1", why);
    EXPECT_EQ(event ? std::optional(event->date) : std::nullopt, d.day) << d.date;
  }
}

TEST(JournalLines, TwoDigitYearsTakeTheCenturyOfTheHoldingPeriodRule) {
  const year_month_day today = 2026y / 12 / 20;
  struct Case {
    const char* text;
    std::optional<year_month_day> date;
  } cases[] = {
      {"01.02.93", 1993y / 2 / 1}, {"20.12.26", 2026y / 12 / 20}, {"31.12.26", 2026y / 12 / 31},
      {"01.01.27", 1927y / 1 / 1}, {"29.02.00", 2000y / 2 / 29},  {"29.02.01", std::nullopt},
      {"1.2.93", std::nullopt},    {"        ", std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(dateWithCentury(c.text, today), c.date) << c.text;
}

// A sale's purchase year takes its century from the sale, as its holding period does.
TEST(JournalLines, ASalesPurchaseLiesBeforeTheSale) {
  Position record = makeHolding("Hoechst", 20, 70, 0, "10.10.20");
  setField(record.saleDate, "05.01.00");
  const JournalEvent sale = saleEvent(record, 2026y / 12 / 20);
  EXPECT_EQ(sale.date, 2000y / 1 / 5);
  EXPECT_EQ(sale.purchaseDate, 1920y / 10 / 10);
}

// A journal as the program writes it, walked from different pairs: the events in force are
// those of the chain that leads to the pair, whatever else the file holds.
TEST(JournalReading, TheEventsInForceFollowThePairOnDisk) {
  const std::string a = "00000000000000aa", b = "00000000000000bb", c = "00000000000000cc",
                    x = "00000000000000ee";
  const std::string text =
      "# depot-journal 1\n"
      "2020-01-01;Grundkapital;;1000\n"  // by hand, outside any group
      "save;1;-;" +
      a +
      ";0;1\n"
      "2020-01-02;Kurs;A;1\n"
      "save;2;" +
      a + ";" + b +
      ";0;1\n"
      "2020-01-03;Kurs;B;2\n"
      "2020-01-03;Kurs;hinterher;3\n"  // after COUNT: outside
      "save;3;" +
      b + ";" + x +
      ";0;1\n"  // killed before its commit
      "2020-01-04;Kurs;X;4\n"
      "save;3;" +
      b + ";" + c +
      ";0;2\n"  // the same save again, torn
      "2020-01-04;Kurs;C;5\n";
  const auto quotes = [](const std::string& journal, std::optional<std::uint64_t> pair) {
    std::vector<std::string> holdings;
    for (const JournalEvent& event : readJournalText(journal, "Depot.jnl", pair).events)
      holdings.push_back(event.holding);
    return holdings;
  };
  using V = std::vector<std::string>;
  EXPECT_EQ(quotes(text, 0xbb), (V{"", "A", "B", "hinterher"}));
  EXPECT_EQ(quotes(text, 0xaa), (V{"", "A", "hinterher"}));
  EXPECT_EQ(quotes(text, 0xee), (V{"", "A", "B", "hinterher", "X"}));
  // The torn group never counts, even for the pair it names.
  EXPECT_EQ(quotes(text, 0xcc), (V{"", "hinterher"}));
  EXPECT_EQ(quotes(text, std::nullopt), (V{"", "hinterher"}));

  // Undo lines take saves out of the chain; a save after them builds on what undo left.
  const std::string undone = text + "undo;2;" + a + ";" + b + ";0\n" + "save;4;" + a + ";" + c +
                             ";0;1\n" + "2020-01-05;Kurs;D;6\n";
  EXPECT_EQ(quotes(undone, 0xcc), (V{"", "A", "hinterher", "D"}));
  EXPECT_EQ(quotes(undone, 0xaa), (V{"", "A", "hinterher"}));
}

TEST(JournalReading, DamageIsNamedByFileAndLineAndTheRestIsRead) {
  const std::string text =
      "# depot-journal 1\n"
      "2020-01-02;Kurs;A;1\n"
      "Das ist keine Zeile\n"
      "2020-01-03;Kurs;B;2,5\n"
      "2020-01-04;Kurs;C;3\r\n"
      "2020-01-05;Ku";
  const JournalRead read = readJournalText(text, "/tmp/Depot.jnl", std::nullopt);
  ASSERT_EQ(read.events.size(), 2u);
  EXPECT_EQ(read.events[1].holding, "C");
  ASSERT_EQ(read.problems.size(), 3u);
  EXPECT_EQ(read.problems[0].line, 3);
  EXPECT_EQ(read.problems[1].line, 4);
  EXPECT_EQ(read.problems[2].line, 6);
  EXPECT_EQ(read.problems[2].file, "/tmp/Depot.jnl");
  EXPECT_NE(read.problems[2].what.find("incomplete"), std::string::npos);
}

// The streaming reader hands on one event whose texts keep their buffers from line to line:
// each event it hands on is the line read on its own, nothing left over from the line before.
TEST(JournalReading, EachEventStreamedIsItsLineAlone) {
  const std::vector<std::string> lines = {
      "2001-12-31;W\u00e4hrung;;EUR;umgestellt",
      "2001-12-31;Kurs;\"Bank;\"\"X\"\"\";12.5",
      "2002-01-02;Verkauf;Eine Aktie mit langem Namen;20;15.2;5;299;9;2001-03-02;Hand",
      "2002-01-03;Dividende;B;125.5",
      "2002-01-04;Kauf;C;10;95.3;12.5;120;265.5",
      "2002-01-05;Grundkapital;;-250.5",
  };
  std::string text = "# depot-journal 1\n";
  for (const std::string& line : lines)
    text += line + "\n";
  std::vector<JournalEvent> streamed;
  const JournalScan scan = forEachEventInForceText(
      text, "Depot.jnl", std::nullopt, [&](const JournalEvent& e) { streamed.push_back(e); });
  EXPECT_TRUE(scan.exists);
  EXPECT_TRUE(scan.problems.empty());
  ASSERT_EQ(streamed.size(), lines.size());
  for (std::size_t k = 0; k < lines.size(); ++k) {
    std::string why;
    const std::optional<JournalEvent> alone = parseJournalLine(lines[k], why);
    ASSERT_TRUE(alone) << lines[k] << ": " << why;
    EXPECT_EQ(streamed[k], *alone) << lines[k];
  }
  EXPECT_EQ(streamed[1].holding, "Bank;\"X\"");
  EXPECT_EQ(streamed[1].note, "");
  EXPECT_EQ(streamed[3].purchaseDate, year_month_day{});
}

// A portfolio of the DOS era: three holdings, two closed sales, the balances of the last save.
struct DosEraPortfolio {
  TempDirectory tree;
  Portfolio portfolio;
  DosEraPortfolio() {
    Position siemens = makeHolding("Siemens", 40, 185.5f, 45, "12.03.89", 230);
    siemens.currentQuote = 203.25f;
    Position mueller = makeHolding("M\x81ller AG", 100, 44.25f, 30, "03.06.95");
    mueller.currentQuote = 41.75f;
    Position bank = makeHolding("Bank;\"X\"", 15, 268, 25, "20.11.01", 320);
    bank.currentQuote = 291.5f;
    for (const Position& p : {siemens, mueller, bank})
      portfolio.appendHolding(p);
    portfolio.cash = 1000.5f;
    portfolio.paidInCapital = 20000;
    tree.writeFile("Depot.dpt", testing::holdingsBytes(portfolio));
    tree.writeFile("Depot.mem", balancesLine(portfolio, "31.12.01"));
    Position basf = makeHolding("BASF", 10, 50, 10, "01.02.93");
    basf.currentQuote = 60;
    basf.saleExpenses = 12.5f;
    setField(basf.saleDate, "15.08.97");
    Position hoechst = makeHolding("Hoechst", 20, 70, 0, "10.10.98");
    hoechst.currentQuote = 80;
    hoechst.saleExpenses = 20;
    setField(hoechst.saleDate, "05.01.00");
    tree.writeFile("Depot.tkt", recordBytes(basf) + recordBytes(hoechst));
    loadPortfolioFiles(portfolio, "Depot.dpt");
  }
};

TEST(JournalReconstruction, AFirstSaveOpensTheJournalWithWhatTheFilesKnow) {
  DosEraPortfolio dos;
  const std::string oldPair = hashOfFiles(dos.tree);
  const std::string oldHoldings = dos.tree.readFile("Depot.dpt");
  dos.portfolio.unsavedEvents.push_back(quoteEvent("Siemens", 210));
  dos.portfolio.holding(1).currentQuote = 210;
  savePortfolioFiles(dos.portfolio, "Depot.dpt", "20.12.26");
  EXPECT_TRUE(dos.portfolio.unsavedEvents.empty());

  const std::string expected =
      "# depot-journal 1\n"
      "save;0;-;" +
      oldPair +
      ";2;9\n"
      "1989-03-12;Grundkapital;;20000;rekonstruiert\n"
      "1989-03-12;Kauf;Siemens;40;185.5;45;230;0;rekonstruiert\n"
      "1995-06-03;Kauf;Müller AG;100;44.25;30;0;0;rekonstruiert\n"
      "1997-08-15;Verkauf;BASF;10;60;12.5;587.5;54;1993-02-01;rekonstruiert\n"
      "2000-01-05;Verkauf;Hoechst;20;80;20;1580;14;1998-10-10;rekonstruiert\n"
      "2001-11-20;Kauf;\"Bank;\"\"X\"\"\";15;268;25;320;0;rekonstruiert\n"
      "2001-12-31;Kurs;Siemens;203.25;rekonstruiert\n"
      "2001-12-31;Kurs;Müller AG;41.75;rekonstruiert\n"
      "2001-12-31;Kurs;\"Bank;\"\"X\"\"\";291.5;rekonstruiert\n"
      "save;1;" +
      oldPair + ";" + hashOfFiles(dos.tree) +
      ";2;1\n"
      "2026-12-20;Kurs;Siemens;210\n";
  EXPECT_EQ(dos.tree.readFile("Depot.jnl"), expected);

  const JournalRead read = readJournal("Depot.dpt");
  EXPECT_TRUE(read.problems.empty());
  ASSERT_EQ(read.events.size(), 10u);
  EXPECT_EQ(read.events[5].holding, "Bank;\"X\"");
  EXPECT_EQ(read.events[2].holding, "Müller AG");
  EXPECT_EQ(read.events.back().price, 210);

  // The pair the save replaced is kept for undo, and undo brings it back.
  const UndoneSave undone = undoLastSave("Depot.dpt", false);
  EXPECT_EQ(undone.save, 1);
  EXPECT_EQ(linesOf(undone.events), (std::vector<std::string>{"2026-12-20;Kurs;Siemens;210"}));
  EXPECT_EQ(dos.tree.readFile("Depot.dpt"), oldHoldings);
  EXPECT_EQ(readJournal("Depot.dpt").events.size(), 9u);
  EXPECT_THROW(undoLastSave("Depot.dpt", false), UndoRefused);  // the journal begins there
}

TEST(JournalWriting, AJournalWrittenByHandIsReadAndKeptAsItIs) {
  TempDirectory tree;
  Portfolio portfolio;
  portfolio.appendHolding(makeHolding("Allianz", 15, 268));
  const std::string byHand =
      "# depot-journal 1\n"
      "# aus den Kontoauszügen\n"
      "2019-05-02;Grundkapital;;5000\n"
      "2019-05-03;Kauf;Allianz;15;268;0;0;4020\n"
      "2019-06-01;Dividende;Allianz;135.5\n";
  tree.writeFile("Depot.jnl", byHand);
  savePortfolioFiles(portfolio, "Depot.dpt", "20.12.26");
  const std::string after = tree.readFile("Depot.jnl");
  EXPECT_EQ(after.substr(0, byHand.size()), byHand);
  const JournalRead read = readJournal("Depot.dpt");
  EXPECT_TRUE(read.problems.empty());
  EXPECT_EQ(linesOf(read.events),
            (std::vector<std::string>{"2019-05-02;Grundkapital;;5000",
                                      "2019-05-03;Kauf;Allianz;15;268;0;0;4020",
                                      "2019-06-01;Dividende;Allianz;135.5"}));
}

// Saved under a new name, a portfolio leaves its history with the old name; the new journal
// must still account for what the new pair holds, not only for the bookings since the last save.
TEST(JournalWriting, ASaveUnderANewNameOpensItsJournalWithWhatThePairHolds) {
  TempDirectory tree;
  Portfolio portfolio;
  portfolio.appendHolding(makeHolding("Allianz", 15, 268));
  portfolio.cash = 1000;
  portfolio.paidInCapital = 5020;
  savePortfolioFiles(portfolio, "Depot.dpt", "20.12.26");

  portfolio.appendHolding(makeHolding("BASF", 10, 40));
  JournalEvent bought;
  bought.kind = JournalKind::purchase;
  bought.date = 2026y / 12 / 20;
  bought.holding = "BASF";
  bought.quantity = 10;
  bought.price = 40;
  portfolio.unsavedEvents.push_back(bought);
  portfolio.cash = 600;
  savePortfolioFiles(portfolio, "Kopie.dpt", "20.12.26");

  const JournalRead copy = readJournal("Kopie.dpt");
  EXPECT_TRUE(copy.problems.empty());
  std::vector<std::string> held;
  double paidIn = 0;
  for (const JournalEvent& event : copy.events) {
    if (event.kind == JournalKind::purchase)
      held.push_back(event.holding);
    if (event.kind == JournalKind::capital)
      paidIn += event.amount;
  }
  EXPECT_EQ(held, (std::vector<std::string>{"Allianz", "BASF"}));
  EXPECT_DOUBLE_EQ(paidIn, 5020);
  // The old name keeps its own history untouched.
  EXPECT_EQ(readJournal("Depot.dpt").events.size(), 0u);
}

// A history entered by hand records no save yet: undo has nothing to take back, and must not
// blame another program for a change nobody made.
TEST(JournalWriting, UndoOfAJournalWithoutSavesSaysThereIsNone) {
  TempDirectory tree;
  Portfolio portfolio;
  portfolio.appendHolding(makeHolding("Allianz", 15, 268));
  tree.writeFile("Depot.dpt", testing::holdingsBytes(portfolio));
  tree.writeFile("Depot.mem", balancesLine(portfolio, "20.12.26"));
  const std::string byHand = "# depot-journal 1\n2019-05-02;Grundkapital;;5000\n";
  tree.writeFile("Depot.jnl", byHand);
  try {
    undoLastSave("Depot.dpt", false);
    ADD_FAILURE() << "undo took something back";
  } catch (const UndoRefused& refused) {
    EXPECT_NE(std::string(refused.what()).find("no save"), std::string::npos) << refused.what();
  }
  EXPECT_EQ(tree.readFile("Depot.jnl"), byHand);
}

TEST(JournalWriting, ATornLastLineIsKeptAndTheSaveAppendsAfterIt) {
  TempDirectory tree;
  Portfolio portfolio;
  portfolio.appendHolding(makeHolding("Allianz", 15, 268));
  savePortfolioFiles(portfolio, "Depot.dpt", "20.12.26");
  const std::string torn = tree.readFile("Depot.jnl") + "2026-12-20;Kurs;Alli";
  tree.writeFile("Depot.jnl", torn);
  const long tornLine = static_cast<long>(std::count(torn.begin(), torn.end(), '\n')) + 1;

  portfolio.unsavedEvents.push_back(quoteEvent("Allianz", 300));
  portfolio.holding(1).currentQuote = 300;
  savePortfolioFiles(portfolio, "Depot.dpt", "20.12.26");
  const std::string after = tree.readFile("Depot.jnl");
  ASSERT_EQ(after.substr(0, torn.size() + 1), torn + "\n");
  EXPECT_EQ(after.substr(torn.size() + 1, 5), "save;");
  const JournalRead read = readJournal("Depot.dpt");
  EXPECT_EQ(linesOf(read.events), (std::vector<std::string>{"2026-12-20;Kurs;Allianz;300"}));
  ASSERT_EQ(read.problems.size(), 1u);
  EXPECT_EQ(read.problems[0].line, tornLine);
}

// A saved portfolio of two holdings, with the journal that its first save opened.
struct SavedPortfolio {
  TempDirectory tree;
  Portfolio portfolio;
  SavedPortfolio() {
    portfolio.appendHolding(makeHolding("Siemens", 40, 185.5f, 45, "12.03.25"));
    portfolio.appendHolding(makeHolding("Allianz", 15, 268, 25, "20.11.25"));
    portfolio.cash = 5000;
    portfolio.paidInCapital = 15000;
    tree.writeFile("Depot.dpt", testing::holdingsBytes(portfolio));
    tree.writeFile("Depot.mem", balancesLine(portfolio, "01.12.26"));
    loadPortfolioFiles(portfolio, "Depot.dpt");
  }
  struct Files {
    std::string holdings, balances, sales;
    bool operator==(const Files&) const = default;
  };
  Files files() const {
    return {tree.readFile("Depot.dpt"), tree.readFile("Depot.mem"),
            tree.exists("Depot.tkt") ? tree.readFile("Depot.tkt") : ""};
  }
  void save() { savePortfolioFiles(portfolio, "Depot.dpt", "20.12.26", portfolio.filesOnDisk); }
};

TEST(JournalUndo, APurchaseASaleAndAQuoteImportAreTakenBackOneByOne) {
  SavedPortfolio saved;
  const auto start = saved.files();

  JournalEvent buy;
  buy.kind = JournalKind::purchase;
  buy.date = 2026y / 12 / 20;
  buy.holding = "BASF";
  buy.quantity = 100;
  buy.price = 44.25;
  saved.portfolio.appendHolding(makeHolding("BASF", 100, 44.25f, 0, "20.12.26"));
  saved.portfolio.cash -= 4425;
  saved.portfolio.unsavedEvents.push_back(buy);
  saved.save();
  const auto afterPurchase = saved.files();

  // The sale as "Verkaufen" books it: its record goes to the transactions file at once.
  Position sold = saved.portfolio.holding(1);
  sold.currentQuote = 210;
  sold.saleExpenses = 15;
  setField(sold.saleDate, "20.12.26");
  appendSale(saved.portfolio, sold);
  saved.portfolio.removeHolding(1);
  saved.portfolio.cash += 40 * 210 - 15;
  saved.save();
  const auto afterSale = saved.files();
  EXPECT_EQ(afterSale.sales.size(), POSITION_SIZE);

  // The mistyped thousand separator, let through as a jump given on purpose would be.
  ImportOptions acceptingJumps;
  acceptingJumps.acceptJumps = true;
  const QuoteImport import = importQuotes(
      saved.portfolio, readQuotesFile("Allianz;\"1.291,40\"\nBASF;45,10\n"), acceptingJumps);
  ASSERT_TRUE(import.problems.empty());
  saved.save();
  EXPECT_NE(saved.files(), afterSale);

  const auto undoOnce = [&] {
    const UndoneSave dry = undoLastSave("Depot.dpt", true);
    const UndoneSave done = undoLastSave("Depot.dpt", false);
    EXPECT_EQ(dry.save, done.save);
    return done;
  };
  EXPECT_EQ(undoOnce().save, 3);
  EXPECT_EQ(saved.files(), afterSale);
  const UndoneSave sale = undoOnce();
  EXPECT_EQ(sale.save, 2);
  EXPECT_EQ(sale.salesRemoved, 1u);
  EXPECT_EQ(linesOf(sale.events),
            (std::vector<std::string>{"2026-12-20;Verkauf;Siemens;40;210;15;8385;21;2025-03-12"}));
  EXPECT_EQ(saved.files(), afterPurchase);  // the sale's record gone
  const UndoneSave purchase = undoOnce();
  EXPECT_EQ(linesOf(purchase.events),
            (std::vector<std::string>{"2026-12-20;Kauf;BASF;100;44.25;0;0;0"}));
  EXPECT_EQ(saved.files(), start);
  EXPECT_THROW(undoLastSave("Depot.dpt", false), UndoRefused);

  // What is in force is the reconstruction alone; the journal lost no line.
  for (const JournalEvent& event : readJournal("Depot.dpt").events)
    EXPECT_EQ(event.note, RECONSTRUCTED_NOTE);
  const std::string journal = saved.tree.readFile("Depot.jnl");
  // (the quote import's save carries its two quotes as events)
  EXPECT_EQ(std::count(journal.begin(), journal.end(), '\n'), 1 + 6 + 2 + 2 + 1 + 2 + 3);
}

TEST(JournalUndo, RefusedWithNothingChangedWhenTheFilesMovedOnSinceTheLastSave) {
  SavedPortfolio saved;
  saved.portfolio.holding(1).currentQuote = 190;
  saved.save();

  const auto refusedUnchanged = [&](const char* what) {
    const auto files = saved.files();
    const std::string journal = saved.tree.readFile("Depot.jnl");
    EXPECT_THROW(undoLastSave("Depot.dpt", false), UndoRefused) << what;
    EXPECT_EQ(saved.files(), files) << what;
    EXPECT_EQ(saved.tree.readFile("Depot.jnl"), journal) << what;
  };
  // A sale booked and not saved yet would be lost.
  appendSale(saved.portfolio, saved.portfolio.holding(2));
  refusedUnchanged("unsaved sale");
  saved.tree.writeFile("Depot.tkt", "");

  const std::string balances = saved.tree.readFile("Depot.mem");
  saved.tree.writeFile("Depot.mem", balancesLine(saved.portfolio, "24.12.26"));
  refusedUnchanged("balances written by another program");
  saved.tree.writeFile("Depot.mem", balances);

  // The kept state cut short, as a power cut may leave it.
  const std::string kept = saved.tree.readFile(".Depot.jnl.1");
  saved.tree.writeFile(".Depot.jnl.1", kept.substr(0, kept.size() - 3));
  refusedUnchanged("kept state cut short");
  saved.tree.writeFile(".Depot.jnl.1", kept);
  EXPECT_EQ(undoLastSave("Depot.dpt", false).save, 1);
}

TEST(JournalUndo, GoesBackThirtySaves) {
  SavedPortfolio saved;
  std::vector<SavedPortfolio::Files> states{saved.files()};
  for (int k = 1; k <= 32; ++k) {
    saved.portfolio.holding(1).currentQuote = 185.5f + static_cast<float>(k);
    saved.portfolio.unsavedEvents.push_back(quoteEvent("Siemens", 185.5 + k));
    saved.save();
    states.push_back(saved.files());
  }
  for (int k = 32; k >= 2; --k) {
    const UndoneSave undone = undoLastSave("Depot.dpt", false);
    ASSERT_EQ(undone.save, k);
    ASSERT_EQ(undone.events.size(), 1u);
    EXPECT_EQ(undone.events[0].price, 185.5 + k);
    ASSERT_EQ(saved.files(), states[static_cast<std::size_t>(k - 1)]) << k;
  }
  // A save after the undos builds on what they left.
  Portfolio reloaded;
  loadPortfolioFiles(reloaded, "Depot.dpt");
  reloaded.unsavedEvents.push_back(quoteEvent("Allianz", 280));
  savePortfolioFiles(reloaded, "Depot.dpt", "20.12.26", reloaded.filesOnDisk);
  std::vector<double> quotes;
  for (const JournalEvent& event : readJournal("Depot.dpt").events) {
    if (event.note.empty())
      quotes.push_back(event.price);
  }
  EXPECT_EQ(quotes, (std::vector<double>{186.5, 280}));
}

// The longest name a directory holds: the states kept for undo still fit beside it.
TEST(JournalUndo, WorksForANameOf255Bytes) {
  TempDirectory tree;
  const std::string name = std::string(251, 'k') + ".dpt";
  Portfolio portfolio;
  portfolio.appendHolding(makeHolding("Siemens", 40, 185.5f));
  savePortfolioFiles(portfolio, name, "20.12.26");
  const std::string holdings = tree.readFile(name);
  portfolio.holding(1).currentQuote = 190;
  savePortfolioFiles(portfolio, name, "20.12.26", portfolio.filesOnDisk);
  EXPECT_EQ(undoLastSave(name, false).save, 2);
  EXPECT_EQ(tree.readFile(name), holdings);
}

// The currency file beside the pair goes back with it: as each save found it, or gone when there
// was none.
TEST(JournalUndo, TheCurrencyFileGoesBackWithThePair) {
  SavedPortfolio saved;
  saved.portfolio.holding(1).currentQuote = 190;
  saved.save();
  saved.tree.writeFile("Depot.cur", "# depot currency\ncurrency=EUR\n");
  saved.portfolio.holding(1).currentQuote = 195;
  saved.save();
  saved.tree.writeFile("Depot.cur", "# depot currency\ncurrency=DM\n");
  saved.portfolio.holding(1).currentQuote = 200;
  saved.save();

  // Each save keeps the file as the save found it; here another program wrote it in between.
  saved.tree.writeFile("Depot.cur", "anders");
  undoLastSave("Depot.dpt", false);
  EXPECT_EQ(saved.tree.readFile("Depot.cur"), "# depot currency\ncurrency=DM\n");
  undoLastSave("Depot.dpt", false);
  EXPECT_EQ(saved.tree.readFile("Depot.cur"), "# depot currency\ncurrency=EUR\n");
  undoLastSave("Depot.dpt", false);
  EXPECT_FALSE(saved.tree.exists("Depot.cur"));
  EXPECT_EQ(testing::withoutJournal(saved.tree.list()),
            (std::vector<std::string>{"Depot.dpt", "Depot.mem"}));
}

// A session that saved, was undone behind its back and saves again over the undo ("J" to the
// question): what it saves holds its first save's bookings, and so does the journal.
TEST(JournalUndo, ASaveOverAnUndoKeepsTheBookingsItHolds) {
  SavedPortfolio saved;
  saved.portfolio.holding(1).currentQuote = 190;
  saved.portfolio.unsavedEvents.push_back(quoteEvent("Siemens", 190));
  saved.save();
  undoLastSave("Depot.dpt", false);
  const auto afterUndo = saved.files();
  ASSERT_TRUE(changedOnDisk(saved.portfolio, "Depot.dpt"));
  saved.portfolio.holding(2).currentQuote = 280;
  saved.portfolio.unsavedEvents.push_back(quoteEvent("Allianz", 280));
  savePortfolioFiles(saved.portfolio, "Depot.dpt", "20.12.26");
  std::vector<std::string> mine;
  for (const JournalEvent& event : readJournal("Depot.dpt").events) {
    if (event.note.empty())
      mine.push_back(formatJournalLine(event));
  }
  EXPECT_EQ(mine, (std::vector<std::string>{"2026-12-20;Kurs;Siemens;190",
                                            "2026-12-20;Kurs;Allianz;280"}));
  // Undone in turn, it leaves the pair it found: the state of the first undo.
  EXPECT_EQ(undoLastSave("Depot.dpt", false).save, 2);
  EXPECT_EQ(saved.files(), afterUndo);
}

// A process that saves two portfolios in turn, each with a quote of its own letter, killed at
// random moments: the last event in force is always the one saved with the pair on disk.
TEST(JournalWriting, AKillAtAnyMomentOfASaveLeavesTheEventsOfThePairOnDisk) {
  TempDirectory tree;
  Portfolio a, b;
  a.appendHolding(makeHolding("A", 1, 1));
  b.appendHolding(makeHolding("B", 2, 2));
  b.appendHolding(makeHolding("B", 3, 3));
  std::mt19937 random(20261221);
  int sawA = 0, sawB = 0;
  for (int round = 0; round < 60; ++round) {
    // The child says when its first save is done, so that the kill lands within a save however
    // slow the machine is, not before the first one.
    int done[2];
    ASSERT_EQ(pipe(done), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(done[0]);
      for (int k = round;; ++k) {
        Portfolio p = k % 2 ? a : b;
        p.unsavedEvents.push_back(quoteEvent(k % 2 ? "A" : "B", k));
        savePortfolioFiles(p, "Depot.dpt", "20.12.26");
        if (k == round && write(done[1], "s", 1) != 1)
          _exit(1);
      }
    }
    close(done[1]);
    pollfd first{done[0], POLLIN, 0};
    ASSERT_EQ(poll(&first, 1, 30000), 1) << "no save done in 30 s, round " << round;
    close(done[0]);
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 20000));
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    const JournalRead read = readJournal("Depot.dpt");
    if (!tree.exists("Depot.dpt"))
      continue;  // killed before the first save was done
    const std::size_t holdings = tree.readFile("Depot.dpt").size() / POSITION_SIZE;
    ASSERT_FALSE(read.events.empty()) << "round " << round;
    const std::string& last = read.events.back().holding;
    ASSERT_EQ(last, holdings == 1 ? "A" : "B") << "round " << round;
    (holdings == 1 ? sawA : sawB) += 1;
    for (const JournalEvent& event : read.events)
      ASSERT_EQ(event.kind, JournalKind::quote) << "round " << round;
  }
  std::cout << "[ figures  ] 60 kills: " << sawA << " with A on disk, " << sawB << " with B\n";
  EXPECT_EQ(sawA + sawB, 60);
  EXPECT_GT(sawA, 0);
  EXPECT_GT(sawB, 0);
}

}  // namespace
}  // namespace depot
