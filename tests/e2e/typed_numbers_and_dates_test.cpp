// What a German user types: the decimal comma in the amount fields, and a sale whose two-digit
// year lies in the next century.

#include <gtest/gtest.h>

#include <span>
#include <string>

#include "e2e/e2e_support.h"
#include "portfolio/position.h"

namespace depot::e2e {
namespace {

Position firstRecord(const std::string& bytes) {
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  return decodePosition(std::span<const std::uint8_t, POSITION_SIZE>(data, POSITION_SIZE));
}

TEST(TypedNumbers, ACommaIsTheDecimalPointInAmountsOnlyAndTheSavedHoldingShowsIt) {
  TempDir dir;
  PtyTerminal term({.workingDirectory = dir.path()});
  startAtMenu(term);

  openPurchase(term);
  typeField(term, "Siemens");
  typeField(term, "1,0");  // the quantity takes no point, so no comma either: 10
  term.type("45,50");
  ASSERT_TRUE(term.waitForText("Kaufkurs: 45.50")) << term.screenText();
  term.send(keys::ENTER);
  typeField(term, "2,5");  // Spesen
  typeField(term, "15.06.99");
  typeField(term, "60,");  // Kursziel
  ASSERT_TRUE(term.waitForText("Alle Eingaben korrekt ? (J/N)")) << term.screenText();
  term.send(keys::ENTER);
  ASSERT_TRUE(term.waitForText("Weitere Käufe ? (J/N)")) << term.screenText();
  typeField(term, "n");
  ASSERT_TRUE(term.waitForText(MENU_STATUS)) << term.screenText();

  term.send("s");
  ASSERT_TRUE(term.waitForText("Eingabe Dateiname, Speichern mit <RET>")) << term.screenText();
  term.send(keys::ENTER);  // the proposed Depot.dpt
  ASSERT_TRUE(term.waitForText(MENU_STATUS)) << term.screenText();

  const std::string bytes = readFile(dir.file("Depot.dpt"));
  ASSERT_EQ(bytes.size(), POSITION_SIZE);
  const Position holding = firstRecord(bytes);
  EXPECT_EQ(holding.quantity, 10);
  EXPECT_EQ(holding.buyPrice, 45.5f);
  EXPECT_EQ(holding.buyExpenses, 2.5f);
  EXPECT_EQ(holding.targetPrice, 60.0f);
  endProgram(term);  // saved: no question
}

TEST(TypedDates, ASaleInTheNextCenturyCountsTheMonthsHeld) {
  TempDir dir;
  PtyTerminal term({.workingDirectory = dir.path()});
  startAtMenu(term);
  buyFromMenu(term, {"Siemens", "10", "45", "0", "15.06.99", ""});

  term.send("A");
  term.send("v");
  ASSERT_TRUE(term.waitForText("Aktien verkaufen")) << term.screenText();
  ASSERT_TRUE(term.waitForText("15.06.99  Siemens")) << term.screenText();
  term.send(keys::ENTER);
  ASSERT_TRUE(term.waitForText("Stückzahl:")) << term.screenText();
  typeField(term, "10");
  typeField(term, "50,25");
  typeField(term, "0");
  ASSERT_TRUE(term.waitForText("Verkaufsdatum:")) << term.screenText();
  typeField(term, "20.12.26");
  ASSERT_TRUE(term.waitForText("Alle Eingaben korrekt ? (J/N)")) << term.screenText();
  term.send(keys::ENTER);

  // 27 years and 6 months, the 20th after the 15th: 330 whole months.
  ASSERT_TRUE(term.waitForText("Sie hatten die Aktie für 330 Monate")) << term.screenText();
  EXPECT_TRUE(term.screenContains("Spekulationssteuer entfällt")) << term.screenText();
  EXPECT_FALSE(term.screenContains("Spekulationssteuer beachten")) << term.screenText();
  EXPECT_TRUE(term.screenContains("450.00"));  // cost: 10 at 45
  EXPECT_TRUE(term.screenContains("502.50"));  // proceeds: 10 at 50,25
  ASSERT_TRUE(term.waitForText("Weiter mit beliebiger Taste.")) << term.screenText();
  term.send(" ");

  const std::string sales = readFile(dir.file("Depot.tkt"));
  ASSERT_EQ(sales.size(), POSITION_SIZE);
  const Position sale = firstRecord(sales);
  EXPECT_EQ(fieldText(sale.buyDate), "15.06.99");
  EXPECT_EQ(fieldText(sale.saleDate), "20.12.26");
  EXPECT_EQ(sale.currentQuote, 50.25f);
  endWithoutSaving(term);
}

}  // namespace
}  // namespace depot::e2e
