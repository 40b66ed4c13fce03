#include "console/number_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>

namespace depot {
namespace {

// The values are the 32-bit values the program holds; each is widened exactly before formatting.
TEST(NumberFormat, MaskedFields) {
  struct Case {
    const char* mask;
    float value;
    const char* text;
  };
  for (const Case& c : {
           Case{"###", 5, "  5"}, Case{"###", 0, "  0"}, Case{"###", -12, "-12"},
           Case{"###", 1000, "%1000"}, Case{"###", -100, "%-100"},
           Case{"###", 123456789.0f, "% 12E+07"}, Case{"###", -123456789.0f, "%-12E+07"},
           Case{"####", 12.5f, "  13"}, Case{"####", -12.5f, " -13"}, Case{"####", 0.3f, "   0"},
           Case{"####", -0.3f, "  -0"}, Case{"####", 123456, "%123456"},
           Case{"####", 1234567890.0f, "% 123E+07"}, Case{"####.#", 99.96f, " 100.0"},
           Case{"####.#", 123.45f, " 123.4"}, Case{"###.##", 0.5f, "  0.50"},
           Case{"###.##", -0.5f, " -0.50"}, Case{"###.##", -0.004f, " -0.00"},
           Case{"###.##", 0.125f, "  0.13"}, Case{"#####.##", 12345.678f, "12345.68"},
           Case{"#####.##", 123456.5f, "%123456.50"}, Case{"########.##", 0, "       0.00"},
           Case{"########.##", 1234567.89f, " 1234567.88"},
           // A carry into a new digit needs one more position.
           Case{"####.#", 9999.96f, "%10000.0"}, Case{"####.#", -999.96f, "%-1000.0"},
           Case{"###", 999.5f, "%1000"},
           // Exactly four positions too many is still written out, five is an exponent form.
           Case{"###", 1234567, "%1234567"}, Case{"###", 12345678, "% 12E+06"},
           // The exponent form rounds on its own digits; a carry moves the exponent.
           Case{"###", 99600000, "% 10E+07"}, Case{"#####.##", 1234567936.0f, "% 1234.57E+06"},
           Case{"#####.##", -1e12f, "%-1000.00E+09"},
           // The largest single-precision magnitudes stay short.
           Case{"###", 1e38f, "% 10E+37"}, Case{"########.##", -3.4e38f, "%-3399999.95E+32"},
           Case{"#####.##", std::numeric_limits<float>::max(), "% 3402.82E+35"},
           // Tiny values round away; the sign of the value before rounding stays.
           Case{"###.##", 1e-30f, "  0.00"}, Case{"####", -1e-30f, "  -0"},
           Case{"###.##", 0.005f, "  0.00"},  // 0.004999999888241291 as single
       }) {
    EXPECT_EQ(formatNumber(c.mask, c.value), c.text) << c.mask << " " << c.value;
  }
}

TEST(NumberFormat, IntegersAndDoublesFollowTheSameRules) {
  EXPECT_EQ(formatNumber("###", std::int16_t{-32768}), "%-32768");
  EXPECT_EQ(formatNumber("####", std::int16_t{250}), " 250");
  // A double keeps the digits a single would lose.
  EXPECT_EQ(formatNumber("########.##", 1234567.89), " 1234567.89");
  EXPECT_EQ(formatNumber("###.##", 0.125), "  0.13");
  EXPECT_EQ(formatNumber("###", -12.5), "-13");
  // A double too large for two exponent digits gets three.
  EXPECT_EQ(formatNumber("###", 1e300), "% 10E+299");
}

TEST(NumberFormat, NotANumberIsMarkedAndBounded) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  EXPECT_EQ(formatNumber("###", nan), "%NaN");
  EXPECT_EQ(formatNumber("###", inf), "%Inf");
  EXPECT_EQ(formatNumber("###", -inf), "%-Inf");
  // Wide enough masks keep their column.
  EXPECT_EQ(formatNumber("########.##", nan), "       %NaN");
  EXPECT_EQ(formatNumber("#####.##", -inf), "   %-Inf");
  EXPECT_EQ(numberText(nan), "%NaN");
  EXPECT_EQ(numberText(-inf), "%-Inf");
  // Written to a file it reads back as a plain zero rather than a damaged number.
  EXPECT_EQ(parseNumber(numberText(inf)), 0.0);
}

TEST(NumberFormat, PlainNumbers) {
  struct Case {
    float value;
    const char* text;
  };
  for (const Case& c : {
           Case{0, " 0"},
           Case{0.5f, " .5"},
           Case{12.5f, " 12.5"},
           Case{100, " 100"},
           Case{-3.25f, "-3.25"},
           Case{123.45f, " 123.45"},
           Case{1234567.4f, " 1234567"},
           Case{123456789.0f, " 1.234568E+08"},
           Case{1e8f, " 1E+08"},
           Case{0.001f, " .001"},
           Case{0.001234567f, " 1.234567E-03"},
           Case{-0.0f, " 0"},
           Case{9999999.0f, " 9999999"},
           Case{123.45678f, " 123.4568"},
           Case{12345678, " 1.234568E+07"},
           Case{0.0000001f, " .0000001"},
           Case{0.00000012f, " 1.2E-07"},
           Case{1e38f, " 1E+38"},
           Case{-std::numeric_limits<float>::max(), "-3.402823E+38"},
           Case{std::numeric_limits<float>::denorm_min(), " 1.401298E-45"},
       }) {
    EXPECT_EQ(numberText(c.value), c.text) << c.value;
  }
}

TEST(NumberFormat, ParseNumber) {
  struct Case {
    const char* text;
    double value;
  };
  for (const Case& c : {
           Case{"12.3.4", 12.3},
           Case{"1-2", 1},
           Case{"-", 0},
           Case{".", 0},
           Case{"", 0},
           Case{"  \t\n-7.25xyz", -7.25},
           Case{".5", 0.5},
           Case{"5.", 5},
           Case{"+3", 3},
           Case{"00012", 12},
           Case{" 1.234568E+08", 123456800},
           Case{" 1.234567E-03", 0.001234567},
           Case{"2E", 2},
           Case{"2E+", 2},
           Case{"abc", 0},
       }) {
    EXPECT_DOUBLE_EQ(parseNumber(c.text), c.value) << c.text;
  }
  EXPECT_TRUE(std::isinf(parseNumber("1E999")));
  EXPECT_EQ(parseNumber("1E-999"), 0.0);
}

// What numberText writes reads back as the single value rounded to 7 significant digits.
TEST(NumberFormat, PlainTextReadsBackToSevenDigits) {
  for (float value :
       {0.0f, 0.5f, -3.25f, 123.45f, 1234567.4f, 123456789.0f, 0.001234567f, 1e38f, -1.5e-20f,
        98765.4321f, 1.0f / 3.0f, 2.0f / 3.0f, 1e-7f, 31.4159f, -0.004f, 65535.0f}) {
    double back = parseNumber(numberText(value));
    // The 7-digit rounding of the value, computed independently of the formatter.
    double expected = std::stod([&] {
      char buffer[32];
      std::snprintf(buffer, sizeof buffer, "%.6e", static_cast<double>(value));
      return std::string(buffer);
    }());
    EXPECT_DOUBLE_EQ(back, expected) << value;
    EXPECT_EQ(static_cast<float>(back), static_cast<float>(expected)) << value;
  }
}

TEST(NumberFormat, ZoneItems) {
  ZoneLine line;
  line.addNumber(1500.5f);       // " 1500.5 " = 8 characters, padded to 14
  line.addNumber(-12345678.0f);  // "-1.234568E+07 " = 14 characters, ends on 28
  line.addZoneText("20.12.93");
  line.addText("x");
  EXPECT_EQ(line.text(), std::string(" 1500.5       ") + "-1.234568E+07 " + std::string(14, ' ') +
                             "20.12.93      x");
}

}  // namespace
}  // namespace depot
