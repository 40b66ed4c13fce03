#include <cmath>

#include "console/number_format.h"
#include "operations/operations.h"
#include "strings/cp437.h"
#include "toolkit/dialog.h"
#include "toolkit/window.h"

namespace depot {

namespace {

constexpr std::string_view AMOUNT_MASK = "########.##";

// A label in light grey and its value in yellow directly behind it, at column 17.
void printResultLine(Console& console, int row, std::string_view label, std::string_view value) {
  console.setColor(7, 0);
  printLabelled(console, row, 17, label, value, 14);
}

// Halves to even, as the differences of typed dates are whole numbers anyway.
std::int16_t toInt16(float value) {
  return static_cast<std::int16_t>(std::nearbyint(value));
}

}  // namespace

DateParts splitDate(std::string_view date) {
  const std::string_view year = date.size() >= 2 ? date.substr(date.size() - 2) : date;
  return DateParts{static_cast<float>(parseNumber(date.substr(0, 2))),
                   static_cast<float>(parseNumber(date.size() > 3 ? date.substr(3, 2) : "")),
                   static_cast<float>(parseNumber(year))};
}

HoldingPeriod monthsHeld(std::string_view buyDate, std::string_view saleDate) {
  const DateParts bought = splitDate(buyDate);
  const DateParts sold = splitDate(saleDate);
  HoldingPeriod period;
  period.years = toInt16(sold.year - bought.year);
  if (period.years < 0)
    return {};  // there is no century: 99 to 00 counts as a sale before
  period.months = toInt16(sold.month - bought.month);
  if (period.months < 0) {
    if (period.years == 0)
      return {};
    period.months = static_cast<std::int16_t>(period.months + 12);
    period.years = static_cast<std::int16_t>(period.years - 1);
  }
  // A month counts only once the sale day lies after the purchase day; the total never goes
  // below 0, while months may become -1 beside a whole year.
  if (sold.day <= bought.day && (period.years != 0 || period.months != 0)) {
    period.months = static_cast<std::int16_t>(period.months - 1);
  }
  return period;
}

void showSaleResult(Console& console, const Position& sale, std::int16_t quantitySold) {
  const double sold = quantitySold;
  // The purchase expenses are shared out over the shares sold, the sale expenses taken whole. A
  // holding of 0 shares can only be sold 0 at a time, so its share of expenses is 0.
  const double expenseShare =
      sale.quantity != 0 ? sold * static_cast<double>(sale.buyExpenses) / sale.quantity : 0.0;
  const float cost = static_cast<float>(sold * static_cast<double>(sale.buyPrice) + expenseShare);
  const float proceeds = static_cast<float>(sold * static_cast<double>(sale.currentQuote) -
                                            static_cast<double>(sale.saleExpenses));
  const float gain = static_cast<float>(static_cast<double>(proceeds) - cost);
  const int months = monthsHeld(fieldText(sale.buyDate), fieldText(sale.saleDate)).total();

  blankRows(console, 17, 18, 2);
  drawWindow(console, 15, 7, 50, 12, 3, FRAME_DOUBLE);
  printResultLine(console, 9, "Aktie                       :  ", fieldText(sale.name));
  printResultLine(console, 10, "Einkaufspreis (incl. Spesen):", formatNumber(AMOUNT_MASK, cost));
  printResultLine(console, 11,
                  "Verkaufspreis (ex. Spesen)  :", formatNumber(AMOUNT_MASK, proceeds));
  printResultLine(console, 12, "Gewinn / Verlust            :", formatNumber(AMOUNT_MASK, gain));
  // Without a cost there is no percentage: the field stays blank.
  std::string percentText;
  if (cost != 0) {
    const double percent = (static_cast<double>(proceeds) - cost) * 100 / cost;
    percentText = formatNumber(AMOUNT_MASK, static_cast<float>(percent));
  }
  printResultLine(console, 13, "Gewinn / Verlust in %       :", percentText);
  printResultLine(console, 15, "Sie hatten die Aktie für"_cp, formatNumber("####", months));
  console.printText(" Monate", false);

  if (months < SPECULATION_MONTHS) {
    printColoredAt(console, 16, 17, "Spekulationssteuer beachten !!", 28);
  } else {
    printTextAt(console, 16, 17, "Spekulationssteuer entfällt"_cp);
  }
}

}  // namespace depot
