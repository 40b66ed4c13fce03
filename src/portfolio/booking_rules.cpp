#include "portfolio/booking_rules.h"

#include "portfolio/portfolio.h"

namespace depot {

bool isWellFormedDate(std::string_view date) {
  return date.size() == 8 && date[2] == '.' && date[5] == '.';
}

double stopLossFor(float quote) {
  return static_cast<double>(quote) * static_cast<double>(STOP_LOSS_FACTOR);
}

}  // namespace depot
