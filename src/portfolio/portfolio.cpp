#include "portfolio/portfolio.h"

#include <algorithm>
#include <stdexcept>

namespace depot {

void Portfolio::appendHolding(const Position& position) {
  if (holdingCount >= MAX_HOLDINGS)
    throw std::logic_error("portfolio: no free holding slot");
  holdings[static_cast<std::size_t>(holdingCount)] = position;
  ++holdingCount;
}

void Portfolio::removeHolding(int k) {
  if (k < 1 || k > holdingCount)
    throw std::logic_error("portfolio: no such holding");
  std::move(holdings.begin() + k, holdings.begin() + holdingCount, holdings.begin() + (k - 1));
  --holdingCount;
}

}  // namespace depot
