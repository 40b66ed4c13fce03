// The balances line reader on any text: the date is at most 8 characters and holds no item end,
// and what it read, written again as a balances line, reads back to the same values.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "console/number_format.h"
#include "fuzz/fuzz_support.h"
#include "portfolio/portfolio_files.h"

using depot::fuzz::check;

namespace {

// What a value written as numberText reads back as: the same to the 7 digits of the text. Just
// above a power of ten that a float cannot hold (10^11 and up) the nearest float to the text lies
// below it, where the 7th digit is ten times finer, so the reading may differ from the text by
// one unit in that digit. A value that is no number is written as its mark and reads back as 0.
bool readsBackAs(float again, float value) {
  if (!std::isfinite(value))
    return again == 0;
  const double difference = std::fabs(static_cast<double>(again) - value);
  return difference <= std::fabs(static_cast<double>(value)) * 1.0e-6 || difference < 1e-44;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  const depot::Balances read = depot::parseBalancesLine(line);
  check(read.date.size() <= 8);
  check(read.date.find_first_of(",\r\n") == std::string::npos);

  depot::Portfolio portfolio;
  portfolio.cash = read.cash;
  portfolio.paidInCapital = read.paidInCapital;
  portfolio.marketValue = read.marketValue;
  portfolio.gainLoss = read.gainLoss;
  const std::string written = depot::balancesLine(portfolio, read.date);
  check(written.size() >= 2 && written.substr(written.size() - 2) == "\r\n");
  const depot::Balances again = depot::parseBalancesLine(written);
  check(readsBackAs(again.cash, read.cash));
  check(readsBackAs(again.paidInCapital, read.paidInCapital));
  check(readsBackAs(again.marketValue, read.marketValue));
  check(readsBackAs(again.gainLoss, read.gainLoss));
  if (read.date.empty() || read.date.front() != ' ')
    check(again.date == read.date);
  return 0;
}
