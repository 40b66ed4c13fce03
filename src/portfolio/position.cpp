#include "portfolio/position.h"

#include <bit>
#include <cstring>

namespace depot {

namespace {

class Writer {
 public:
  explicit Writer(PositionBytes& out) : out_(out) {}
  template <std::size_t N>
  void text(const TextField<N>& field) {
    for (char ch : field)
      out_[at_++] = static_cast<std::uint8_t>(ch);
  }
  void int16(std::int16_t value) { unsigned16(static_cast<std::uint16_t>(value)); }
  void single(float value) {
    const auto bits = std::bit_cast<std::uint32_t>(value);
    unsigned16(static_cast<std::uint16_t>(bits & 0xFFFF));
    unsigned16(static_cast<std::uint16_t>(bits >> 16));
  }

 private:
  void unsigned16(std::uint16_t value) {
    out_[at_++] = static_cast<std::uint8_t>(value & 0xFF);
    out_[at_++] = static_cast<std::uint8_t>(value >> 8);
  }
  PositionBytes& out_;
  std::size_t at_ = 0;
};

class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t, POSITION_SIZE> in) : in_(in) {}
  template <std::size_t N>
  void text(TextField<N>& field) {
    for (char& ch : field)
      ch = static_cast<char>(in_[at_++]);
  }
  void int16(std::int16_t& value) { value = static_cast<std::int16_t>(unsigned16()); }
  void single(float& value) {
    const std::uint32_t low = unsigned16();
    const std::uint32_t high = unsigned16();
    value = std::bit_cast<float>(low | (high << 16));
  }

 private:
  std::uint16_t unsigned16() {
    const auto value = static_cast<std::uint16_t>(in_[at_] | (in_[at_ + 1] << 8));
    at_ += 2;
    return value;
  }
  std::span<const std::uint8_t, POSITION_SIZE> in_;
  std::size_t at_ = 0;
};

// One list of the fields in file order serves both directions.
template <typename Io, typename P>
void visitFields(Io& io, P& p) {
  io.text(p.name);
  io.text(p.buyDate);
  io.int16(p.quantity);
  io.single(p.buyPrice);
  io.single(p.buyExpenses);
  io.single(p.previousQuote);
  io.single(p.currentQuote);
  io.single(p.saleExpenses);
  io.text(p.saleDate);
  io.single(p.income);
  io.int16(p.reserved);
  io.single(p.targetPrice);
  io.single(p.stopLoss);
}

}  // namespace

PositionBytes encodePosition(const Position& position) {
  PositionBytes out{};
  Writer writer(out);
  visitFields(writer, position);
  return out;
}

Position decodePosition(std::span<const std::uint8_t, POSITION_SIZE> bytes) {
  Position position;
  Reader reader(bytes);
  visitFields(reader, position);
  return position;
}

}  // namespace depot
