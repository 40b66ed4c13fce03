// Bookings through the real program: two purchases, new quotes, a payment in, and the question
// at "Ende" that the unsaved bookings bring.

#include <gtest/gtest.h>

#include <string>

#include "e2e/e2e_support.h"

namespace depot::e2e {
namespace {

TEST(BookingEndToEnd, BuyQuotePayInThenEndAsks) {
  TempDir dir;
  PtyTerminal term({.workingDirectory = dir.path()});
  startAtMenu(term);

  // "Aktien", "Kaufen": two purchases in one go, 1000 and 1000 with no cash to cover them.
  openPurchase(term);
  EXPECT_TRUE(term.screenContains("Stückzahl:"));
  enterPurchase(term, {"Siemens", "10", "95", "50", "01.02.93", "120"});
  typeField(term, "j");
  ASSERT_TRUE(term.waitForTextGone("Siemens")) << term.screenText();  // the entry box drawn anew
  enterPurchase(term, {"BASF", "5", "200", "0", "02.02.93", ""});
  typeField(term, "n");
  ASSERT_TRUE(term.waitForText(MENU_STATUS)) << term.screenText();

  // "Neue Kurse": both holdings in list order, the first with a new quote, the second kept.
  term.send("A");
  term.send("n");
  ASSERT_TRUE(term.waitForText("Aktienkurse eingeben")) << term.screenText();
  ASSERT_TRUE(term.waitForText("Siemens         :  95")) << term.screenText();
  typeField(term, "120");
  ASSERT_TRUE(term.waitForText("BASF            :  200")) << term.screenText();
  term.send(keys::ENTER);
  ASSERT_TRUE(term.waitForText("Weiter mit beliebiger Taste.")) << term.screenText();
  term.send(" ");
  ASSERT_TRUE(term.waitForText(MENU_STATUS)) << term.screenText();

  // "Depot", "Grundkapital": the purchases used up no cash, as there was none; pay 500 in.
  term.send(keys::RIGHT);
  term.send(keys::RIGHT);
  term.send("g");
  ASSERT_TRUE(term.waitForText("Liquidität verändern")) << term.screenText();
  EXPECT_TRUE(term.screenContains("Liquidität:     0.0"));
  typeField(term, "500");
  ASSERT_TRUE(term.waitForText("Soll die Liquidität um  500.0 DM erhöht werden ? (J/N) j"))
      << term.screenText();
  term.send(keys::ENTER);
  ASSERT_TRUE(term.waitForText("Weiter mit beliebiger Taste")) << term.screenText();
  term.send(" ");
  ASSERT_TRUE(term.waitForText(MENU_STATUS)) << term.screenText();

  // The cash dialog again shows the payment booked.
  term.send(keys::RIGHT);
  term.send(keys::RIGHT);
  term.send("g");
  ASSERT_TRUE(term.waitForText("Liquidität:   500.0")) << term.screenText();
  term.send(keys::ENTER);  // an empty amount: the question for 0.0, answered no
  ASSERT_TRUE(term.waitForText("Soll die Liquidität um    0.0 DM vermindert werden ? (J/N)"))
      << term.screenText();
  typeField(term, "n");
  ASSERT_TRUE(term.waitForText("Weiter mit beliebiger Taste")) << term.screenText();
  term.send(" ");
  ASSERT_TRUE(term.waitForText(MENU_STATUS)) << term.screenText();

  // "Datei", "Ende": the bookings are not saved, so the program asks.
  term.send("e");
  ASSERT_TRUE(term.waitForText("Programm trotzdem beenden ? (J/N)")) << term.screenText();
  EXPECT_TRUE(term.screenContains("Die letzten Änderungen wurden noch nicht gesichert"));
  typeField(term, "j");
  const auto status = term.waitForExit();
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(*status, (ExitStatus{.exited = true, .code = 0}));
}

}  // namespace
}  // namespace depot::e2e
