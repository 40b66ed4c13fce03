// The cash dialog of a portfolio in DM and of one in EUR: the same texts in the same places and
// colours, with the portfolio's currency named.

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "e2e/e2e_support.h"
#include "portfolio/currency.h"
#include "portfolio/portfolio_files.h"

namespace depot::e2e {
namespace {

struct CashDialogCase {
  const char* name;
  const char* currencyFile;  // nullptr: a portfolio of old without one
  const char* currency;
  int payInAnswerCol;
};

void PrintTo(const CashDialogCase& c, std::ostream* out) {
  *out << c.name;
}

class CashDialogInEitherCurrency : public ::testing::TestWithParam<CashDialogCase> {};

TEST_P(CashDialogInEitherCurrency, NamesTheCurrencyInTheQuestionsAndTheLimit) {
  const CashDialogCase& c = GetParam();
  const std::string currency = c.currency;
  TempDir dir;
  writeFile(dir.file("Depot.dpt"), holdingRecord("Siemens", 10, 100));
  writeFile(dir.file("Depot.mem"), " 1000 5000 1000 0 01.02.93\r\n");
  if (c.currencyFile)
    writeFile(dir.file("Depot.cur"), c.currencyFile);
  PtyTerminal term({.workingDirectory = dir.path()});
  startAtMenu(term);
  loadTheOneFile(term, "depot.dpt");

  term.send(keys::RIGHT);
  term.send(keys::RIGHT);
  term.send("g");
  ASSERT_TRUE(term.waitForText("Liquidität:  1000.0")) << term.screenText();
  typeField(term, "-2000");
  const std::string limit = "Sie können maximal  1000.0 " + currency + " entnehmen.";
  ASSERT_TRUE(term.waitForText(limit)) << term.screenText();
  const ScreenCell limitCell = term.cell(23, 3);

  typeField(term, "500");
  const std::string question =
      "Soll die Liquidität um  500.0 " + currency + " erhöht werden ? (J/N)";
  ASSERT_TRUE(term.waitForText(question + " j")) << term.screenText();
  EXPECT_EQ(term.cursorRow(), 23);
  EXPECT_EQ(term.cursorCol(), c.payInAnswerCol);  // in the answer field, one blank on
  EXPECT_EQ(term.cell(23, c.payInAnswerCol).text, U"j");
  term.send(keys::ENTER);
  ASSERT_TRUE(term.waitForText("Weiter mit beliebiger Taste")) << term.screenText();
  term.send(" ");
  ASSERT_TRUE(term.waitForText(MENU_STATUS)) << term.screenText();

  // The withdrawal's question, and the colours the DM dialog has.
  term.send(keys::RIGHT);
  term.send(keys::RIGHT);
  term.send("g");
  ASSERT_TRUE(term.waitForText("Liquidität:  1500.0")) << term.screenText();
  typeField(term, "-100");
  ASSERT_TRUE(
      term.waitForText("Soll die Liquidität um -100.0 " + currency + " vermindert werden ? (J/N)"))
      << term.screenText();
  EXPECT_EQ(term.cell(23, 3).fg, limitCell.fg);
  EXPECT_EQ(term.cell(23, 3).bg, limitCell.bg);
  EXPECT_EQ(limitCell.fg, 7);
  typeField(term, "n");
  ASSERT_TRUE(term.waitForText("Weiter mit beliebiger Taste")) << term.screenText();
  term.send(" ");

  // "Speichern" keeps the currency beside the pair, and adds no file to a portfolio of old.
  ASSERT_TRUE(term.waitForText(MENU_STATUS)) << term.screenText();
  saveUnderProposedName(term);
  EXPECT_EQ(parseBalancesLine(readFile(dir.file("Depot.mem"))).cash, 1500);
  if (c.currencyFile) {
    const auto file = parseCurrencyFile(readFile(dir.file("Depot.cur")));
    ASSERT_TRUE(file);
    EXPECT_EQ(file->currency, currency);
  } else {
    EXPECT_FALSE(std::filesystem::exists(dir.file("Depot.cur")));
  }
  endProgram(term);
}

INSTANTIATE_TEST_SUITE_P(Currencies, CashDialogInEitherCurrency,
                         ::testing::Values(CashDialogCase{"Old", nullptr, "DM", 58},
                                           CashDialogCase{"Dm", "currency=DM\n", "DM", 58},
                                           CashDialogCase{"Eur", "currency=EUR\n", "EUR", 59}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(CurrencyFileOnLoad, OneThatNamesNoCurrencyLeavesThePortfolioAsItWas) {
  TempDir dir;
  writeFile(dir.file("Depot.dpt"), holdingRecord("Siemens", 10, 100));
  writeFile(dir.file("Depot.mem"), " 1000 5000 1000 0 01.02.93\r\n");
  writeFile(dir.file("Depot.cur"), "currency=USD\n");
  PtyTerminal term({.workingDirectory = dir.path()});
  startAtMenu(term);
  term.send("l");
  ASSERT_TRUE(term.waitForText("depot.dpt")) << term.screenText();
  term.send(keys::DOWN);
  term.send(keys::ENTER);
  ASSERT_TRUE(term.waitForText("Laden nicht möglich: Währungsdatei ungültig")) << term.screenText();
  EXPECT_EQ(term.cell(23, 3).fg % 8, 1) << "not in red";
  term.send(" ");
  ASSERT_TRUE(term.waitForText(MENU_STATUS)) << term.screenText();
  endProgram(term);
}

}  // namespace
}  // namespace depot::e2e
