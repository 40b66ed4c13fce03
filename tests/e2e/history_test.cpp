// A portfolio booked through the screens and saved, then its history through the command line:
// every booking on its own date, in the program's words.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"
#include "portfolio/holding_period.h"

namespace depot::e2e {
namespace {

std::vector<std::string> linesOf(const std::string& text, std::string_view end) {
  std::vector<std::string> lines;
  for (std::size_t at = 0, next; (next = text.find(end, at)) != std::string::npos;
       at = next + end.size())
    lines.push_back(text.substr(at, next - at));
  return lines;
}

// From the main menu, an item of "Aktien" by the keys that reach it, to its screen.
void openShares(PtyTerminal& term, std::string_view keysToItem, std::string_view title) {
  ASSERT_TRUE(term.waitForText(MENU_STATUS)) << term.screenText();
  term.send("A");
  ASSERT_TRUE(term.waitForText("Kursziele ändern")) << term.screenText();
  term.send(keysToItem);
  ASSERT_TRUE(term.waitForText(title)) << term.screenText();
}

// The chooser's first holding, one amount, confirmed, and the closing key.
void bookOnTheHolding(PtyTerminal& term, std::string_view label, std::string_view amount) {
  ASSERT_TRUE(term.waitForText("Siemens")) << term.screenText();
  term.send(keys::ENTER);
  ASSERT_TRUE(term.waitForText(label)) << term.screenText();
  typeField(term, amount);
  ASSERT_TRUE(term.waitForText("Alle Eingaben korrekt ? (J/N)")) << term.screenText();
  term.send(keys::ENTER);
  ASSERT_TRUE(term.waitForText("Weiter mit beliebiger Taste")) << term.screenText();
  term.send(" ");
}

TEST(HistoryEndToEnd, TheBookingsOfASessionOnTheirDatesAfterTheSave) {
  TempDir dir;
  {
    PtyTerminal term({.workingDirectory = dir.path()});
    startAtMenu(term);
    // Bought in 93: the century before today's, as the holding period counts it.
    buyFromMenu(term, {"Siemens", "10", "95", "50", "01.02.93", "120"});

    payInFromMenu(term, "500");

    openShares(term, "n", "Aktienkurse eingeben");
    ASSERT_TRUE(term.waitForText("Siemens         :  95")) << term.screenText();
    typeField(term, "120");
    ASSERT_TRUE(term.waitForText("Weiter mit beliebiger Taste.")) << term.screenText();
    term.send(" ");

    openShares(term, "d", "Einkünfte aus Dividende und Bezugsrechten");
    bookOnTheHolding(term, "Netto-Einkünfte:", "25.5");
    openShares(term, "b", "Einkünfte aus Dividende und Bezugsrechten");
    bookOnTheHolding(term, "Netto-Einkünfte:", "3");
    openShares(term, std::string(keys::UP) + std::string(keys::ENTER), "Auswahl mit Cursortasten");
    bookOnTheHolding(term, "Neues Kursziel:", "130");

    openShares(term, "v", "Aktien verkaufen");
    ASSERT_TRUE(term.waitForText("Siemens")) << term.screenText();
    term.send(keys::ENTER);
    ASSERT_TRUE(term.waitForText("Stückzahl:")) << term.screenText();
    for (std::string_view field : {"4", "125", "10"})
      typeField(term, field);
    ASSERT_TRUE(term.waitForText("Verkaufsdatum:")) << term.screenText();
    term.send(keys::ENTER);  // today
    ASSERT_TRUE(term.waitForText("Alle Eingaben korrekt ? (J/N)")) << term.screenText();
    term.send(keys::ENTER);
    ASSERT_TRUE(term.waitForText("Weiter mit beliebiger Taste.")) << term.screenText();
    term.send(" ");

    ASSERT_TRUE(term.waitForText(MENU_STATUS)) << term.screenText();
    saveUnderProposedName(term);
    endProgram(term);  // saved: no question
  }

  const std::string today = localDate("%Y-%m-%d");
  const std::string months = std::to_string(monthsHeld("01.02.93", localDate("%d.%m.%y")).total());
  const DepotRun csv = runDepot(dir.path(), {"history", "Depot.dpt", "--format", "csv"});
  ASSERT_EQ(csv.status, 0) << csv.err;
  EXPECT_EQ(csv.err, "");
  std::vector<std::string> lines = linesOf(csv.out, "\r\n");
  ASSERT_EQ(lines.size(), 9u) << csv.out;
  EXPECT_EQ(lines[0],
            "date,kind,holding,quantity,price,expenses,amount,paidIn,target,monthsHeld,"
            "purchaseDate,note");
  // Oldest first: the purchase of 1993, then the day's bookings.
  EXPECT_EQ(lines[1], "1993-02-01,Kauf,Siemens,10,95.00,50.00,,1000.00,120.00,,,");
  // The save writes the day's sales from the transactions file, ahead of the other bookings.
  std::sort(lines.begin() + 2, lines.end());
  std::vector<std::string> expected = {
      today + ",Grundkapital,,,,,500.00,,,,,",
      today + ",Kurs,Siemens,,120.00,,,,,,,",
      today + ",Dividende,Siemens,,,,25.50,,,,,",
      today + ",Bezugsrecht,Siemens,,,,3.00,,,,,",
      today + ",Kursziel,Siemens,,,,,,130.00,,,",
      today + ",Verkauf,Siemens,4,125.00,10.00,490.00,,," + months + ",1993-02-01,",
      today + ",Kurs,Siemens,,125.00,,,,,,,",  // the six left stand at the sale's price
  };
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(std::vector(lines.begin() + 2, lines.end()), expected) << csv.out;

  // Only the holding's events of today, as a table, to a file.
  const DepotRun table = runDepot(dir.path(), {"history", "Depot.dpt", "--holding", "siemens",
                                               "--from", today, "-o", "liste.txt"});
  ASSERT_EQ(table.status, 0) << table.err;
  EXPECT_EQ(table.out, "");
  const std::vector<std::string> rows = linesOf(readFile(dir.file("liste.txt")), "\n");
  ASSERT_EQ(rows.size(), 7u) << readFile(dir.file("liste.txt"));
  EXPECT_EQ(rows[0].substr(0, 29), "Datum       Art          Akti");
  for (std::size_t k = 1; k < rows.size(); ++k) {
    EXPECT_EQ(rows[k].substr(0, 12), today + "  ") << rows[k];
    EXPECT_EQ(rows[k].substr(25, 9), "Siemens  ") << rows[k];
  }

  const DepotRun wrong = runDepot(dir.path(), {"history", "Depot.dpt", "--to", "31.02.2026"});
  EXPECT_EQ(wrong.status, 2);
  EXPECT_EQ(wrong.err, "depot: 31.02.2026: not a date (YYYY-MM-DD or TT.MM.JJJJ)\n");
  EXPECT_EQ(wrong.out, "");
}

// A journal written by hand, with a line that is none of the program's: the others are listed,
// that one is named with its file and line. Without a journal there is the header alone.
TEST(HistoryEndToEnd, ALineThatCannotBeReadIsNamedAndTheRestListed) {
  TempDir dir;
  writeFile(dir.file("Depot.dpt"), holdingRecord("Siemens", 10, 95));
  writeFile(dir.file("Depot.mem"),
            " 0             950           950           0            01.12.93\r\n");
  const DepotRun none = runDepot(dir.path(), {"history", "Depot.dpt", "--format", "csv"});
  EXPECT_EQ(none.status, 0) << none.err;
  EXPECT_EQ(linesOf(none.out, "\r\n").size(), 1u) << none.out;
  EXPECT_EQ(none.err, "depot: Depot.dpt: no journal yet; it begins with the next save\n");

  writeFile(dir.file("Depot.jnl"),
            "# depot-journal 1\n"
            "1993-02-01;Kauf;Siemens;10;95;0;0;950\n"
            "1993-12-01;Kurs;Siemens\n"
            "1993-12-01;Dividende;\"Siemens; \"\"neu\"\"\";12.5\n");
  const DepotRun run = runDepot(dir.path(), {"history", "Depot.dpt", "--format", "csv"});
  EXPECT_EQ(run.status, 0);
  const std::vector<std::string> lines = linesOf(run.out, "\r\n");
  ASSERT_EQ(lines.size(), 3u) << run.out;
  EXPECT_EQ(lines[1], "1993-02-01,Kauf,Siemens,10,95.00,0.00,,950.00,0.00,,,");
  EXPECT_EQ(lines[2], "1993-12-01,Dividende,\"Siemens; \"\"neu\"\"\",,,,12.50,,,,,");
  EXPECT_NE(run.err.find("Depot.jnl:3: "), std::string::npos) << run.err;
  EXPECT_EQ(linesOf(run.err, "\n").size(), 1u) << run.err;
}

}  // namespace
}  // namespace depot::e2e
