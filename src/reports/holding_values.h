#pragma once
// The revaluation shared by the valuation screen and the printed statement: the values of each
// holding, the portfolio totals (stored back into the portfolio) and the change since the
// baseline of the last load. Formulas run in double; what is stored, and what is shown, is
// rounded to single precision.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "portfolio/portfolio.h"
#include "strings/cp437.h"

namespace depot {

// A holding is valued net of the selling costs.
inline constexpr float NET_VALUE_FACTOR = 0.985f;
inline constexpr double PERCENT = 100;

struct HoldingValues {
  float purchaseValue = 0;             // quantity * buyPrice + buyExpenses
  float holdingValue = 0;              // quantity * currentQuote * NET_VALUE_FACTOR
  float previousValue = 0;             // quantity * previousQuote * NET_VALUE_FACTOR
  float gain = 0;                      // holdingValue - purchaseValue + income
  std::optional<float> gainPercent;    // none when the purchase value is 0
  float change = 0;                    // holdingValue - previousValue
  std::optional<float> changePercent;  // of the purchase value; none when that is 0
};

HoldingValues computeHoldingValues(const Position& holding);

// One closed sale of the transactions file.
struct SaleValues {
  float purchaseValue = 0;           // quantity * buyPrice + buyExpenses
  float proceeds = 0;                // quantity * sale price - saleExpenses
  float gain = 0;                    // proceeds - purchaseValue + income
  std::optional<float> gainPercent;  // none when the purchase value is 0
};
// The actual proceeds of the sale: no selling-cost factor, unlike the valuation.
SaleValues computeSaleValues(const Position& sale);

// The alarms of a holding at its current quote, marked "!" and "?" after its name.
inline bool stopLossReached(const Position& holding) {
  return holding.currentQuote <= holding.stopLoss;
}
inline bool targetReached(const Position& holding) {
  return holding.currentQuote >= holding.targetPrice;
}
std::string marksOf(const Position& holding);

// What a holding (or a sale) cost: quantity * buyPrice + buyExpenses.
float purchaseValueOf(const Position& holding);
// amount as a percentage of base; none when base is 0.
std::optional<float> percentOf(double amount, float base);

// The six lines of a balance, in the order the reports show them.
enum BalanceLine { PAID_IN, MARKET_VALUE, CASH, DEPOT_VALUE, GAIN_LOSS, GAIN_PERCENT };
inline constexpr int BALANCE_LINES = 6;
using BalanceColumn = std::array<std::optional<float>, BALANCE_LINES>;
// The labels of the current balance, on the screen and in the statement alike.
inline constexpr std::array<std::string_view, BALANCE_LINES> BALANCE_LABELS{
    "Eingezahltes Kapital:",  "Kurswert:", "Liquidität:"_cp, "Depotwert:", "Gewinn / Verlust:",
    "Gewinn / Verlust in % :"};

struct Valuation {
  std::vector<HoldingValues> holdings;  // in list order
  BalanceColumn current;                // the gain percentage is none when paidInCapital is 0
  BalanceColumn change;  // since the baseline; the percentage needs both capitals non-zero
};

// Values every holding at its current quote and stores marketValue and gainLoss in the
// portfolio; nothing else is changed, the changed mark included.
Valuation revaluePortfolio(Portfolio& portfolio);

// formatNumber(mask, value), or blanks of the mask's width when there is no value.
std::string formatOptional(std::string_view mask, std::optional<float> value);

}  // namespace depot
