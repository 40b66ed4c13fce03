#include "portfolio/quote_entry.h"

#include "portfolio/booking_rules.h"

namespace depot {

void takeNewQuote(Position& holding, float quote) {
  holding.previousQuote = holding.currentQuote;
  holding.currentQuote = quote;
  const double level = stopLossFor(quote);
  if (level > static_cast<double>(holding.stopLoss))
    holding.stopLoss = static_cast<float>(level);
}

}  // namespace depot
