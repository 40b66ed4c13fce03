// `depot undo` through the real binary after saves by `depot quotes`: what it prints, what it
// puts back, and when it refuses.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "e2e/e2e_support.h"
#include "e2e/pty_terminal.h"
#include "portfolio/portfolio_files.h"
#include "portfolio/position.h"
#include "support/test_session.h"

namespace depot::e2e {
namespace {

// Standard output and standard error together, as a terminal shows them.
ShellRun depot(const TempDir& dir, const std::string& args) {
  return runShell("cd '" + dir.path() + "' && '" + depotBinary() + "' " + args +
                  " 2>&1 </dev/null");
}

std::string saleOf(std::string_view name, int quantity, float price, std::string_view sold) {
  Position record = testing::makeHolding(name, quantity, 50, 10, "01.02.93");
  record.currentQuote = price;
  record.saleExpenses = 12.5f;
  setField(record.saleDate, sold);
  return testing::recordBytes(record);
}

TEST(CommandLineUndo, TakesBackASavedSaleAndRefusesOnceTheFilesMovedOn) {
  TempDir dir;
  Portfolio portfolio;
  portfolio.appendHolding(testing::makeHolding("Siemens", 40, 185.5f, 45, "12.03.25"));
  portfolio.appendHolding(testing::makeHolding("BASF", 10, 50, 10, "01.02.93"));
  portfolio.paidInCapital = 10000;
  writeFile(dir.file("Depot.dpt"), testing::holdingsBytes(portfolio));
  writeFile(dir.file("Depot.mem"), balancesLine(portfolio, "01.12.26"));
  writeFile(dir.file("kurse.csv"), "Siemens;190,00\n");

  // The first save opens the journal; the sale booked after it comes with the second.
  ASSERT_EQ(depot(dir, "quotes Depot.dpt kurse.csv").status, 0);
  const std::string holdings = readFile(dir.file("Depot.dpt"));
  const std::string balances = readFile(dir.file("Depot.mem"));
  writeFile(dir.file("Depot.tkt"), saleOf("BASF", 10, 60, "15.12.26"));
  writeFile(dir.file("kurse.csv"), "Siemens;195,00\n");
  ASSERT_EQ(depot(dir, "quotes Depot.dpt kurse.csv").status, 0);
  const std::string journal = readFile(dir.file("Depot.jnl"));
  ASSERT_NE(journal.find("2026-12-15;Verkauf;BASF;10;60;12.5;587.5;406;1993-02-01\n"),
            std::string::npos)
      << journal;

  const ShellRun dry = depot(dir, "undo Depot.dpt --dry-run");
  EXPECT_EQ(dry.status, 0);
  EXPECT_NE(dry.output.find("2026-12-15;Verkauf;BASF;10;60;12.5;587.5;406;1993-02-01\n"),
            std::string::npos)
      << dry.output;
  EXPECT_EQ(readFile(dir.file("Depot.jnl")), journal);

  const ShellRun undo = depot(dir, "undo Depot.dpt");
  EXPECT_EQ(undo.status, 0) << undo.output;
  EXPECT_EQ(undo.output, dry.output);
  EXPECT_EQ(readFile(dir.file("Depot.dpt")), holdings);
  EXPECT_EQ(readFile(dir.file("Depot.mem")), balances);
  EXPECT_EQ(readFile(dir.file("Depot.tkt")), "");  // the sale's record is gone with its save

  // Another program writes the balances: undo refuses and changes nothing.
  writeFile(dir.file("Depot.mem"), balancesLine(portfolio, "24.12.26"));
  const std::string before = readFile(dir.file("Depot.jnl"));
  const ShellRun refused = depot(dir, "undo Depot.dpt");
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.output.find("not those of the last save"), std::string::npos) << refused.output;
  EXPECT_EQ(readFile(dir.file("Depot.jnl")), before);
  EXPECT_EQ(readFile(dir.file("Depot.dpt")), holdings);
}

// The change to euro rewrites every record of the transactions file in its save; its undo puts
// the DM records back whole, beside the DM pair, and the currency file goes again.
TEST(CommandLineUndo, TakesBackTheChangeToEuroWithTheTransactionsFile) {
  TempDir dir;
  Portfolio portfolio;
  portfolio.appendHolding(testing::makeHolding("Siemens", 40, 185.5f, 45, "12.03.25"));
  portfolio.paidInCapital = 10000;
  writeFile(dir.file("Depot.dpt"), testing::holdingsBytes(portfolio));
  writeFile(dir.file("Depot.mem"), balancesLine(portfolio, "01.12.26"));
  writeFile(dir.file("Depot.tkt"),
            saleOf("BASF", 10, 60, "15.11.26") + saleOf("VW", 5, 310, "20.11.26"));
  writeFile(dir.file("kurse.csv"), "Siemens;190,00\n");
  ASSERT_EQ(depot(dir, "quotes Depot.dpt kurse.csv").status, 0);
  const std::string holdings = readFile(dir.file("Depot.dpt"));
  const std::string balances = readFile(dir.file("Depot.mem"));
  const std::string sales = readFile(dir.file("Depot.tkt"));
  ASSERT_FALSE(std::filesystem::exists(dir.file("Depot.cur")));

  const ShellRun euro = depot(dir, "euro Depot.dpt");
  ASSERT_EQ(euro.status, 0) << euro.output;
  ASSERT_NE(readFile(dir.file("Depot.tkt")), sales);
  ASSERT_EQ(readFile(dir.file("Depot.tkt")).size(), sales.size());

  const ShellRun undo = depot(dir, "undo Depot.dpt");
  ASSERT_EQ(undo.status, 0) << undo.output;
  EXPECT_EQ(readFile(dir.file("Depot.dpt")), holdings);
  EXPECT_EQ(readFile(dir.file("Depot.mem")), balances);
  EXPECT_EQ(readFile(dir.file("Depot.tkt")), sales);
  EXPECT_FALSE(std::filesystem::exists(dir.file("Depot.cur")));
  // The portfolio is in DM again, so the change can be made once more.
  EXPECT_EQ(depot(dir, "euro Depot.dpt --dry-run").status, 0);

  // A further undo takes back the quotes save, which only cuts: the sales it found stay.
  ASSERT_EQ(depot(dir, "undo Depot.dpt").status, 0);
  EXPECT_EQ(readFile(dir.file("Depot.tkt")), sales);
}

// A screen session that has the portfolio open is not told of an undo; its next "Speichern"
// finds the pair changed on disk and asks before it saves over it.
TEST(CommandLineUndo, AnOpenScreenSessionIsAskedBeforeItSavesOverAnUndo) {
  TempDir dir;
  Portfolio portfolio;
  portfolio.appendHolding(testing::makeHolding("Siemens", 40, 185.5f, 45, "12.03.25"));
  writeFile(dir.file("Depot.dpt"), testing::holdingsBytes(portfolio));
  writeFile(dir.file("Depot.mem"), balancesLine(portfolio, "01.12.26"));
  writeFile(dir.file("kurse.csv"), "Siemens;190,00\n");
  ASSERT_EQ(depot(dir, "quotes Depot.dpt kurse.csv").status, 0);
  const std::string before = readFile(dir.file("Depot.dpt"));
  writeFile(dir.file("kurse.csv"), "Siemens;195,00\n");
  ASSERT_EQ(depot(dir, "quotes Depot.dpt kurse.csv").status, 0);

  PtyTerminal term({.args = {"Depot.dpt"}, .workingDirectory = dir.path()});
  startAtMenu(term);
  ASSERT_EQ(depot(dir, "undo Depot.dpt").status, 0);
  ASSERT_EQ(readFile(dir.file("Depot.dpt")), before);
  term.send("s");
  ASSERT_TRUE(term.waitForText("Eingabe Dateiname, Speichern mit <RET>")) << term.screenText();
  term.send(keys::ENTER);
  const std::string question = "Die Datei wurde inzwischen geändert. Trotzdem speichern ? (J/N)";
  ASSERT_TRUE(term.waitForText(question)) << term.screenText();
  term.send("n");
  ASSERT_TRUE(term.waitForText(question + " n")) << term.screenText();
  term.send(keys::ENTER);
  ASSERT_TRUE(term.waitForText(MENU_STATUS)) << term.screenText();
  EXPECT_EQ(readFile(dir.file("Depot.dpt")), before);
  endProgram(term);
}

}  // namespace
}  // namespace depot::e2e
