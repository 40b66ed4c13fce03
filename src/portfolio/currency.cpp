#include "portfolio/currency.h"

#include <cmath>
#include <cstdio>

#include "strings/string_helpers.h"

namespace depot {

std::string_view currencyName(const Portfolio& portfolio) {
  return portfolio.currency == "EUR" ? "EUR" : "DM";
}

bool isCurrencyCode(std::string_view code) {
  return code == "DM" || code == "EUR";
}

namespace {

std::string hexText(std::uint64_t value) {
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(value));
  return hex;
}

std::optional<std::uint64_t> hexValue(std::string_view text) {
  if (text.size() != 16 || text.find_first_not_of("0123456789abcdef") != std::string_view::npos)
    return std::nullopt;
  return std::stoull(std::string(text), nullptr, 16);
}

}  // namespace

std::string currencyFileText(const CurrencyFile& file) {
  std::string text = "# depot currency\ncurrency=" + file.currency + "\n";
  if (file.pair)
    text += "pair=" + hexText(*file.pair) + "\n";
  if (file.sales)
    text += "sales=" + hexText(*file.sales) + "\n";
  return text;
}

std::optional<CurrencyFile> parseCurrencyFile(std::string_view text) {
  CurrencyFile file;
  bool named = false;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (!line.empty() && line.back() == '\r')
      line.remove_suffix(1);
    if (line.empty() || line.front() == '#')
      continue;
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos)
      continue;
    const std::string_view key = line.substr(0, equals);
    const std::string_view value = line.substr(equals + 1);
    if (key == "currency") {
      if (!isCurrencyCode(value))
        return std::nullopt;
      file.currency = std::string(value);
      named = true;
    } else if (key == "pair") {
      file.pair = hexValue(value);
    } else if (key == "sales") {
      file.sales = hexValue(value);
    }
  }
  if (!named)
    return std::nullopt;
  return file;
}

std::uint64_t contentHash(std::string_view bytes) {
  return fnv1a(bytes);
}

std::uint64_t pairContentHash(std::string_view holdingsBytes, std::string_view balancesBytes) {
  // The length, low byte first, keeps "ab" + "c" apart from "a" + "bc".
  char length[8];
  for (std::size_t n = holdingsBytes.size(), i = 0; i < 8; ++i, n >>= 8)
    length[i] = static_cast<char>(n & 0xff);
  return fnv1a(balancesBytes, fnv1a({length, sizeof length}, fnv1a(holdingsBytes)));
}

float dmToEuro(float amount) {
  return static_cast<float>(std::round(static_cast<double>(amount) / DM_PER_EURO * 100) / 100);
}

namespace {

void convert(float& amount, std::string_view file, std::string_view entry, std::string_view field,
             std::vector<ConvertedAmount>& changes) {
  const float before = amount;
  amount = dmToEuro(amount);
  // A damaged figure that is no number stays what it was, and is no change.
  if (amount != before && !std::isnan(before))
    changes.push_back({std::string(file), std::string(entry), std::string(field), before, amount});
}

}  // namespace

void convertPositionToEuro(Position& position, std::string_view file,
                           std::vector<ConvertedAmount>& changes) {
  const std::string name = trimRight(fieldText(position.name));
  convert(position.buyPrice, file, name, "buyPrice", changes);
  convert(position.buyExpenses, file, name, "buyExpenses", changes);
  convert(position.previousQuote, file, name, "previousQuote", changes);
  convert(position.currentQuote, file, name, "currentQuote", changes);
  convert(position.saleExpenses, file, name, "saleExpenses", changes);
  convert(position.income, file, name, "income", changes);
  convert(position.targetPrice, file, name, "targetPrice", changes);
  convert(position.stopLoss, file, name, "stopLoss", changes);
}

std::vector<ConvertedAmount> convertToEuro(Portfolio& portfolio, std::vector<Position>& sales) {
  std::vector<ConvertedAmount> changes;
  for (int k = 1; k <= portfolio.holdingCount; ++k)
    convertPositionToEuro(portfolio.holding(k), "dpt", changes);
  convert(portfolio.cash, "mem", "Depotbilanz", "cash", changes);
  convert(portfolio.paidInCapital, "mem", "Depotbilanz", "paidInCapital", changes);
  convert(portfolio.marketValue, "mem", "Depotbilanz", "marketValue", changes);
  convert(portfolio.gainLoss, "mem", "Depotbilanz", "gainLoss", changes);
  // The baseline is what the balances file held at the load: the same figures, converted alike,
  // so that the changes since then stay changes of the portfolio and not of the rate.
  portfolio.baselineCash = dmToEuro(portfolio.baselineCash);
  portfolio.baselinePaidInCapital = dmToEuro(portfolio.baselinePaidInCapital);
  portfolio.baselineMarketValue = dmToEuro(portfolio.baselineMarketValue);
  portfolio.baselineGainLoss = dmToEuro(portfolio.baselineGainLoss);
  for (Position& sale : sales)
    convertPositionToEuro(sale, "tkt", changes);
  portfolio.currency = "EUR";
  return changes;
}

}  // namespace depot
