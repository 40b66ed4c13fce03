#include "portfolio/position.h"

#include <gtest/gtest.h>

#include "portfolio/portfolio.h"
#include "support/test_session.h"

namespace depot {
namespace {

TEST(Position, ByteImageAtItsOffsets) {
  Position p = testing::makeHolding("Siemens", 100, 12.5f, 30.0f, "15.01.90", 20.0f);
  p.income = 1.0f;
  p.reserved = 0x0201;
  const PositionBytes bytes = encodePosition(p);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 15), "Siemens        ");
  EXPECT_EQ(std::string(bytes.begin() + 15, bytes.begin() + 23), "15.01.90");
  EXPECT_EQ(bytes[23], 100);
  EXPECT_EQ(bytes[24], 0);
  // 12.5f is 0x41480000, little-endian at offset 25.
  EXPECT_EQ(bytes[25], 0x00);
  EXPECT_EQ(bytes[27], 0x48);
  EXPECT_EQ(bytes[28], 0x41);
  // income 1.0f = 0x3F800000 at 53; reserved at 57-58; stopLoss ends the record.
  EXPECT_EQ(bytes[55], 0x80);
  EXPECT_EQ(bytes[56], 0x3F);
  EXPECT_EQ(bytes[57], 0x01);
  EXPECT_EQ(bytes[58], 0x02);
  EXPECT_EQ(decodePosition(bytes), p);
}

TEST(Position, AnyBytesRoundTripUnchanged) {
  PositionBytes raw;
  for (std::size_t i = 0; i < raw.size(); ++i) raw[i] = static_cast<std::uint8_t>(i * 37 + 11);
  EXPECT_EQ(encodePosition(decodePosition(raw)), raw);
}

TEST(Position, TextFieldsArePaddedOrCut) {
  Position p;
  setField(p.name, "Eine sehr lange Aktie");
  EXPECT_EQ(fieldText(p.name), "Eine sehr lange");
  setField(p.name, "BASF");
  EXPECT_EQ(fieldText(p.name), "BASF           ");
}

TEST(Portfolio, AppendAndRemoveKeepOrder) {
  Portfolio portfolio;
  for (int i = 1; i <= 3; ++i) portfolio.appendHolding(testing::makeHolding(std::to_string(i), i, 1));
  portfolio.removeHolding(1);
  EXPECT_EQ(portfolio.holdingCount, 2);
  EXPECT_EQ(fieldText(portfolio.holding(1).name).substr(0, 1), "2");
  EXPECT_EQ(fieldText(portfolio.holding(2).name).substr(0, 1), "3");
  while (portfolio.holdingCount < MAX_HOLDINGS) portfolio.appendHolding(Position{});
  EXPECT_THROW(portfolio.appendHolding(Position{}), std::logic_error);
  portfolio.removeHolding(50);
  EXPECT_EQ(portfolio.holdingCount, 49);
  portfolio.appendHolding(testing::makeHolding("neu", 1, 1));
  EXPECT_EQ(fieldText(portfolio.holding(50).name).substr(0, 3), "neu");
}

}  // namespace
}  // namespace depot
