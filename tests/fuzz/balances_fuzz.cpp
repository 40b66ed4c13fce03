// The balances line reader on any text: the date is at most 8 characters and holds no item end,
// and what it read, written again as a balances line, reads back to the same texts.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "console/number_format.h"
#include "portfolio/portfolio_files.h"

namespace {

void check(bool condition) {
  if (!condition)
    std::abort();
}

// A value that is no number is written as its mark, which reads back as 0.
std::string readBackText(float value) {
  return depot::numberText(value).front() == depot::OVERFLOW_MARK ? " 0" : depot::numberText(value);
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
  check(depot::numberText(again.cash) == readBackText(read.cash));
  check(depot::numberText(again.paidInCapital) == readBackText(read.paidInCapital));
  check(depot::numberText(again.marketValue) == readBackText(read.marketValue));
  check(depot::numberText(again.gainLoss) == readBackText(read.gainLoss));
  if (read.date.empty() || read.date.front() != ' ')
    check(again.date == read.date);
  return 0;
}
