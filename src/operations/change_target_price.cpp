#include "console/cp437.h"
#include "console/number_format.h"
#include "operations/dialog.h"
#include "operations/operations.h"
#include "toolkit/field_editor.h"
#include "toolkit/window.h"

namespace depot {

namespace {

constexpr int TARGET_FIELD_WIDTH = 7;

// A label in light grey with its value in red directly behind it, then a line end.
void printLabelled(Console& console, int row, std::string_view label, std::string_view value) {
  printTextAt(console, row, 28, label);
  console.setColor(4, 0);
  console.printText(value, true);
  console.setColor(7, 0);
}

std::string priceText(float value) {
  return numberText(value) + " ";
}

}  // namespace

void changeTargetPrice(Session& session) {
  Console& console = session.console;
  Portfolio& portfolio = session.portfolio;
  runHoldingForm(session, "Kursziele ändern"_cp, 55, [&](int k) {
    drawWindow(console, 26, 9, 29, 9, 3, FRAME_DOUBLE);
    const Position& shown = portfolio.holding(k);
    printLabelled(console, 11, "Aktie: ", fieldText(shown.name));
    printLabelled(console, 12, "Kaufkurs: ", priceText(shown.buyPrice));
    printLabelled(console, 13, "Altes Kursziel: ", priceText(shown.targetPrice));
    printLabelled(console, 14, "Aktueller Kurs: ", priceText(shown.currentQuote));
    printTextAt(console, 15, 28, "Neues Kursziel: ");

    std::string targetText = numberText(shown.targetPrice);
    if (!editDataField(console, targetText, 45, 15, TARGET_FIELD_WIDTH, DECIMAL_CHARS))
      return FormEnd::DONE;
    if (!confirmEntries(console, 34, 30))
      return FormEnd::CHOOSE_AGAIN;

    portfolio.holding(k).targetPrice = static_cast<float>(parseNumber(targetText));
    portfolio.changed = true;
    return FormEnd::DONE;
  });
}

}  // namespace depot
