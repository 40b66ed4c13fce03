#include "support/test_session.h"

namespace depot::testing {

bool TestSession::runWithSpaces(void (*screen)(Session&), int spaces) {
  for (int i = 0; i < spaces; ++i) {
    keys.key(' ');
  }
  try {
    screen(session);
  } catch (const ScriptExhausted&) {
    return false;
  }
  return true;
}

Position makeHolding(std::string_view name, int quantity, float price, float expenses,
                     std::string_view buyDate, float target) {
  Position p;
  setField(p.name, name);
  setField(p.buyDate, buyDate);
  p.quantity = static_cast<std::int16_t>(quantity);
  p.buyPrice = price;
  p.currentQuote = price;
  p.previousQuote = price;
  p.buyExpenses = expenses;
  p.stopLoss = static_cast<float>(static_cast<double>(price) * STOP_LOSS_FACTOR);
  p.targetPrice = target;
  return p;
}

std::string recordBytes(const Position& p) {
  const PositionBytes bytes = encodePosition(p);
  return std::string(bytes.begin(), bytes.end());
}

std::string holdingsBytes(const Portfolio& portfolio) {
  std::string bytes;
  for (int k = 1; k <= portfolio.holdingCount; ++k) {
    bytes += recordBytes(portfolio.holding(k));
  }
  return bytes;
}

std::string fixtureRecords(int count) {
  std::string bytes;
  for (int k = 0; k < count; ++k) {
    Position p = makeHolding("Aktie " + std::to_string(k), 10 + k, 12.5f + static_cast<float>(k));
    p.name[14] = '\0';
    p.reserved = static_cast<std::int16_t>(0x5A00 + k);
    bytes += recordBytes(p);
  }
  return bytes;
}

}  // namespace depot::testing
