#pragma once
// The printed statement as the raw printer byte stream (CP437 with ESC/P control codes).

#include <string>
#include <string_view>

#include "portfolio/portfolio.h"

namespace depot {

// Revalues the portfolio as the valuation screen does (marketValue and gainLoss are stored) and
// returns every byte the printer receives; each line ends with CR LF, no form feed follows.
std::string buildStatement(Portfolio& portfolio, std::string_view today);

}  // namespace depot
