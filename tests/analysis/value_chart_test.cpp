#include "analysis/value_chart.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace depot {
namespace {

using namespace std::chrono;

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  return lines;
}

int columnsOf(const std::string& line) {
  int n = 0;
  for (const char c : line)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80)
      ++n;
  return n;
}

std::string withoutColour(std::string text) {
  for (auto at = text.find('\x1b'); at != std::string::npos; at = text.find('\x1b'))
    text.erase(at, text.find('m', at) - at + 1);
  return text;
}

// The row (from the top) of the highest braille dot of a character column, or -1.
int topRowAt(const std::vector<std::string>& lines, std::size_t column) {
  for (std::size_t row = 0; row < lines.size(); ++row) {
    std::size_t seen = 0;
    for (std::size_t i = 0; i < lines[row].size(); ++i) {
      const auto c = static_cast<unsigned char>(lines[row][i]);
      if ((c & 0xC0) == 0x80)
        continue;
      if (seen++ == column)
        if (lines[row].compare(i, 2, "\xE2\xA0") == 0 ||
            lines[row].compare(i, 2, "\xE2\xA1") == 0 ||
            lines[row].compare(i, 2, "\xE2\xA2") == 0 || lines[row].compare(i, 2, "\xE2\xA3") == 0)
          return static_cast<int>(row);
    }
  }
  return -1;
}

std::vector<ChartPoint> rising(int days) {
  std::vector<ChartPoint> points;
  const sys_days start = sys_days{2020y / January / 1};
  for (int d = 0; d < days; ++d)
    points.push_back({start + std::chrono::days{d}, 10000.0 + 50.0 * d, 10000.0});
  return points;
}

TEST(ValueChart, FitsTheSizeAskedForAndRisesWithTheValue) {
  for (const auto& [width, height] : {std::pair{80, 20}, std::pair{40, 8}, std::pair{132, 40}}) {
    const std::string chart = drawValueChart(rising(1000), {width, height, false, "DM"});
    const auto lines = linesOf(chart);
    ASSERT_EQ(static_cast<int>(lines.size()), height) << width << "x" << height;
    for (const std::string& line : lines)
      EXPECT_LE(columnsOf(line), width) << line;
    const auto plot = std::vector<std::string>(lines.begin(), lines.end() - 3);
    // The value axis' labels take the left; the first plotted column follows its bar.
    std::size_t bar = 0;
    while (plot[0].compare(bar, 3, "\u2502") != 0 && plot[0].compare(bar, 3, "\u2524") != 0)
      ++bar;
    const int left = topRowAt(plot, bar + 1);
    const int right = topRowAt(plot, static_cast<std::size_t>(columnsOf(plot.back())) - 1);
    ASSERT_GE(left, 0);
    ASSERT_GE(right, 0);
    EXPECT_GT(left, right) << "the line must climb from left to right\n" << chart;
  }
}

TEST(ValueChart, NamesItsAxesInGermanAndColoursOnlyWhenAsked) {
  const std::vector<ChartPoint> points = rising(3 * 365);
  const std::string plain = drawValueChart(points, {80, 20, false, "EUR"});
  EXPECT_EQ(plain.find('\x1b'), std::string::npos);
  EXPECT_NE(plain.find("Depotwert"), std::string::npos);
  EXPECT_NE(plain.find("Eingezahltes Kapital"), std::string::npos);
  EXPECT_NE(plain.find("in EUR"), std::string::npos);
  EXPECT_NE(plain.find("10.000"), std::string::npos) << plain;   // thousands with a dot
  EXPECT_NE(plain.find("01.2020"), std::string::npos) << plain;  // the first month
  const std::string coloured = drawValueChart(points, {80, 20, true, "EUR"});
  EXPECT_NE(coloured.find('\x1b'), std::string::npos);
  EXPECT_EQ(withoutColour(coloured), plain);
}

TEST(ValueChart, ShortAndEmptySeriesStillDraw) {
  const std::string one = drawValueChart(rising(1), {80, 20, false, "DM"});
  EXPECT_EQ(linesOf(one).size(), 20u);
  EXPECT_NE(one.find("01.01.2020"), std::string::npos) << one;
  const std::string none = drawValueChart({}, {80, 20, false, "DM"});
  EXPECT_EQ(linesOf(none).size(), 20u);
  EXPECT_NE(none.find("keine Werte"), std::string::npos);
  // Sizes below the smallest are taken as the smallest, never as a crash.
  EXPECT_EQ(linesOf(drawValueChart(rising(10), {1, 1, false, "DM"})).size(),
            static_cast<std::size_t>(CHART_MIN_HEIGHT));
}

}  // namespace
}  // namespace depot
