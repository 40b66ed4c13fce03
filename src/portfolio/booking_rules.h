#pragma once
// The rules every booking shares: how a typed date is checked, the trailing stop-loss of a
// quote and how an amount is added to a stored value.

#include <string_view>

namespace depot {

// The only test made on a typed date: 8 characters with "." at positions 3 and 6.
bool isWellFormedDate(std::string_view date);

// The trailing stop-loss that a quote allows, before it is rounded to single precision: the
// rise test compares this product, not its rounded value.
double stopLossFor(float quote);

// Adds amount to a stored value: the sum is taken at double precision and stored as single, as
// every booking does.
inline void addToStored(float& stored, double amount) {
  stored = static_cast<float>(static_cast<double>(stored) + amount);
}

}  // namespace depot
