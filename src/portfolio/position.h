#pragma once
// One holding, or one closed sale, as the 67-byte little-endian record of the portfolio files.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace depot {

inline constexpr std::size_t POSITION_SIZE = 67;
using PositionBytes = std::array<std::uint8_t, POSITION_SIZE>;

template <std::size_t N>
using TextField = std::array<char, N>;  // CP437, padded with blanks; may hold zero bytes

struct Position {
  TextField<15> name{};
  TextField<8> buyDate{};
  std::int16_t quantity = 0;
  float buyPrice = 0;
  float buyExpenses = 0;
  float previousQuote = 0;
  float currentQuote = 0;
  float saleExpenses = 0;
  TextField<8> saleDate{};
  float income = 0;
  std::int16_t reserved = 0;
  float targetPrice = 0;
  float stopLoss = 0;

  bool operator==(const Position&) const = default;
};

// The byte image, built field by field without relying on the struct's layout.
PositionBytes encodePosition(const Position& position);
Position decodePosition(std::span<const std::uint8_t, POSITION_SIZE> bytes);

// The field's characters as stored (all of them, blanks and zero bytes included).
template <std::size_t N>
std::string fieldText(const TextField<N>& field) {
  return std::string(field.data(), N);
}

// Stores text padded with blanks, or cut, to the field's length.
template <std::size_t N>
void setField(TextField<N>& field, std::string_view text) {
  for (std::size_t i = 0; i < N; ++i)
    field[i] = i < text.size() ? text[i] : ' ';
}

}  // namespace depot
