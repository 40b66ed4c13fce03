/*
 * Computes what holdings and closed sales are worth and what they gained, and sums a portfolio
 * into its balance. Stored floats are widened, the sums run in double, and results are rounded to
 * float where they are kept. revaluePortfolio values the holdings first, writes the new totals
 * into the portfolio, and then fills the current and change columns from those totals, so its
 * steps cannot be reordered.
 */
#include "reports/holding_values.h"

#include "console/number_format.h"

namespace depot {

namespace {

double wide(float value) {
  return static_cast<double>(value);
}
float single(double value) {
  return static_cast<float>(value);
}

}  // namespace

// The two tests are independent: a quote equal to both limits gives "!?".
std::string marksOf(const Position& holding) {
  std::string marks;
  if (stopLossReached(holding))
    marks += "!";
  if (targetReached(holding))
    marks += "?";
  return marks;
}

float purchaseValueOf(const Position& holding) {
  return single(static_cast<double>(holding.quantity) * wide(holding.buyPrice) +
                wide(holding.buyExpenses));
}

// Without the test a zero base would give infinity or NaN; none lets formatOptional print blanks.
// 50 on a base of 400 gives 12.5.
std::optional<float> percentOf(double amount, float base) {
  if (base == 0) {
    return std::nullopt;
  }
  return single(amount * PERCENT / wide(base));
}

HoldingValues computeHoldingValues(const Position& holding) {
  HoldingValues v;
  double quantity = holding.quantity;
  v.purchaseValue = purchaseValueOf(holding);
  v.holdingValue = single(quantity * wide(holding.currentQuote) * wide(NET_VALUE_FACTOR));
  v.previousValue = single(quantity * wide(holding.previousQuote) * wide(NET_VALUE_FACTOR));
  // Starts from the rounded values but stays in double for the percentage. 10 shares bought at 90
  // with expenses of 10 cost 910; at a quote of 100 they are worth about 985, so with income of 20
  // the gain is 95, or 10.44 percent.
  double gain = wide(v.holdingValue) - wide(v.purchaseValue) + wide(holding.income);
  v.gain = single(gain);
  v.gainPercent = percentOf(gain, v.purchaseValue);
  double change = wide(v.holdingValue) - wide(v.previousValue);
  v.change = single(change);
  v.changePercent = percentOf(change, v.purchaseValue);
  return v;
}

SaleValues computeSaleValues(const Position& sale) {
  SaleValues v;
  v.purchaseValue = purchaseValueOf(sale);
  // In a sale's record currentQuote holds the price it was sold at.
  v.proceeds = single(static_cast<double>(sale.quantity) * wide(sale.currentQuote) -
                      wide(sale.saleExpenses));
  double gain = wide(v.proceeds) - wide(v.purchaseValue) + wide(sale.income);
  v.gain = single(gain);
  v.gainPercent = percentOf(gain, v.purchaseValue);
  return v;
}

Valuation revaluePortfolio(Portfolio& portfolio) {
  Valuation valuation;
  // Cleared first, or a second revaluation would add to the old total.
  portfolio.marketValue = 0;
  // Holdings are numbered from 1, while the result vector starts at 0.
  for (int k = 1; k <= portfolio.holdingCount; ++k) {
    HoldingValues values = computeHoldingValues(portfolio.holding(k));
    // The running total is rounded after each addition, so summing in double and rounding once
    // could change the last digits.
    portfolio.marketValue = single(wide(portfolio.marketValue) + wide(values.holdingValue));
    valuation.holdings.push_back(values);
  }
  const Portfolio& p = portfolio;
  // With 10000 paid in, 3000 cash and a market value of 8000 the gain is 1000, or 10 percent.
  double gainLoss = wide(p.cash) - wide(p.paidInCapital) + wide(p.marketValue);
  portfolio.gainLoss = single(gainLoss);

  BalanceColumn& now = valuation.current;
  now[PAID_IN] = p.paidInCapital;
  now[MARKET_VALUE] = p.marketValue;
  now[CASH] = p.cash;
  now[DEPOT_VALUE] = single(wide(p.marketValue) + wide(p.cash));
  now[GAIN_LOSS] = p.gainLoss;
  now[GAIN_PERCENT] = percentOf(gainLoss, p.paidInCapital);

  BalanceColumn& change = valuation.change;
  double marketChange = wide(p.marketValue) - wide(p.baselineMarketValue);
  double cashChange = wide(p.cash) - wide(p.baselineCash);
  change[PAID_IN] = single(wide(p.paidInCapital) - wide(p.baselinePaidInCapital));
  change[MARKET_VALUE] = single(marketChange);
  change[CASH] = single(cashChange);
  // Added up from the unrounded differences, not from the two cells above.
  change[DEPOT_VALUE] = single(marketChange + cashChange);
  change[GAIN_LOSS] = single(wide(p.gainLoss) - wide(p.baselineGainLoss));
  // A difference of two percentages: without either capital there is nothing to compare.
  if (p.paidInCapital != 0 && p.baselinePaidInCapital != 0) {
    // The result is in percentage points: 10 percent now against 5 at the baseline gives 5.
    // Otherwise the cell stays empty.
    change[GAIN_PERCENT] =
        single(wide(p.gainLoss) * PERCENT / wide(p.paidInCapital) -
               wide(p.baselineGainLoss) * PERCENT / wide(p.baselinePaidInCapital));
  }
  return valuation;
}

std::string formatOptional(std::string_view mask, std::optional<float> value) {
  if (!value) {
    return std::string(mask.size(), ' ');
  }
  return formatNumber(mask, *value);
}

}  // namespace depot
