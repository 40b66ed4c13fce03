#include "analysis/value_chart.h"

#include "strings/axis_scale.h"
#include "strings/utf8.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string_view>

namespace depot {

namespace {

using std::chrono::sys_days;

// A braille cell holds two columns of four dots; these are the bits of dot (column, row).
constexpr std::uint8_t BRAILLE_BIT[2][4] = {{0x01, 0x02, 0x04, 0x40}, {0x08, 0x10, 0x20, 0x80}};

constexpr std::string_view VALUE_COLOUR = "\x1b[32m";
constexpr std::string_view CAPITAL_COLOUR = "\x1b[33m";
constexpr std::string_view NO_COLOUR = "\x1b[0m";

std::string withoutColour(std::string text) {
  for (auto at = text.find('\x1b'); at != std::string::npos; at = text.find('\x1b'))
    text.erase(at, text.find('m', at) - at + 1);
  return text;
}

std::string repeated(std::string_view piece, int count) {
  std::string out;
  for (int i = 0; i < count; ++i)
    out += piece;
  return out;
}

struct Grid {
  int columns;  // cells
  int rows;
  std::vector<std::uint8_t> value;    // braille bits of the value line, a cell each
  std::vector<std::uint8_t> capital;  // and of the paid-in capital

  Grid(int c, int r)
      : columns(c),
        rows(r),
        value(static_cast<std::size_t>(c * r)),
        capital(static_cast<std::size_t>(c * r)) {}

  // Dot (x, y), y counted from the bottom.
  void set(std::vector<std::uint8_t>& bits, int x, int y) const {
    const int fromTop = rows * 4 - 1 - y;
    bits[static_cast<std::size_t>((fromTop / 4) * columns + x / 2)] |=
        BRAILLE_BIT[x % 2][fromTop % 4];
  }
};

// One dot column a step: the line at each column's height, joined by a vertical run wherever
// it moves, so that a jump stays one unbroken line. dashed leaves gaps on the level runs only.
void drawLine(Grid& grid, std::vector<std::uint8_t>& bits, const std::vector<int>& heights,
              bool dashed) {
  for (std::size_t x = 0; x < heights.size(); ++x) {
    const int y = heights[x];
    const int previous = x == 0 ? y : heights[x - 1];
    if (y == previous) {
      if (!dashed || x % 4 < 2)
        grid.set(bits, static_cast<int>(x), y);
      continue;
    }
    for (int h = std::min(y, previous); h <= std::max(y, previous); ++h)
      grid.set(bits, static_cast<int>(x), h);
  }
}

}  // namespace

std::string drawValueChart(const std::vector<ChartPoint>& points, const ChartOptions& options) {
  const int width = std::max(options.width, CHART_MIN_WIDTH);
  const int height = std::max(options.height, CHART_MIN_HEIGHT);
  const int plotRows = height - 3;  // below them: the time axis, its dates and the legend

  double low = 0;
  double high = 0;
  if (!points.empty()) {
    low = high = points.front().value;
    for (const ChartPoint& p : points) {
      low = std::min({low, p.value, p.paidIn});
      high = std::max({high, p.value, p.paidIn});
    }
  }
  // A label every second row at the most, so that no two share a row.
  const AxisScale scale = niceScale(low, high, std::max(1, plotRows / 2));
  low = scale.low;
  high = scale.high;
  const double step = scale.step;
  const int decimals = scale.decimals;

  const int dotRows = plotRows * 4;
  auto dotHeight = [&](double v) {
    return static_cast<int>(std::lround((v - low) / (high - low) * (dotRows - 1)));
  };

  std::vector<std::pair<int, std::string>> ticks;  // row from the top, label
  std::size_t labelWidth = 0;
  for (int k = 0; low + k * step <= high + step * 1e-9; ++k) {
    const double tick = low + k * step;
    const int row = (dotRows - 1 - dotHeight(tick)) / 4;
    if (!ticks.empty() && ticks.back().first == row)
      continue;
    ticks.emplace_back(row, germanAmount(tick, decimals));
    labelWidth = std::max(labelWidth, utf8::length(ticks.back().second));
  }
  std::sort(ticks.begin(), ticks.end());  // from the top down, as the rows are written
  const int plotColumns = width - static_cast<int>(labelWidth) - 1;

  Grid grid(plotColumns, plotRows);
  const int dotColumns = plotColumns * 2;
  sys_days first{};
  long span = 0;
  if (!points.empty()) {
    first = points.front().day;
    span = (points.back().day - first).count();
    std::vector<int> valueHeights(static_cast<std::size_t>(dotColumns), -1);
    std::vector<int> capitalHeights(static_cast<std::size_t>(dotColumns), -1);
    for (const ChartPoint& p : points) {
      const long offset = (p.day - first).count();
      const auto x = static_cast<std::size_t>(
          span == 0 ? 0
                    : std::lround(static_cast<double>(offset) * (dotColumns - 1) /
                                  static_cast<double>(span)));
      valueHeights[x] = dotHeight(p.value);
      capitalHeights[x] = dotHeight(p.paidIn);
    }
    // A column no day falls into keeps the line of the column before.
    const std::size_t used = span == 0 ? 1 : valueHeights.size();
    for (std::size_t x = 1; x < used; ++x) {
      if (valueHeights[x] < 0) {
        valueHeights[x] = valueHeights[x - 1];
        capitalHeights[x] = capitalHeights[x - 1];
      }
    }
    valueHeights.resize(used);
    capitalHeights.resize(used);
    drawLine(grid, grid.capital, capitalHeights, true);
    drawLine(grid, grid.value, valueHeights, false);
  }

  std::string out;
  std::size_t nextTick = 0;
  for (int row = 0; row < plotRows; ++row) {
    std::string label;
    bool isTick = nextTick < ticks.size() && ticks[nextTick].first == row;
    if (isTick)
      label = ticks[nextTick++].second;
    out += std::string(labelWidth - utf8::length(label), ' ') + label;
    out += isTick ? "\u2524" : "\u2502";
    std::string_view colour;
    std::string line;
    for (int column = 0; column < plotColumns; ++column) {
      const auto i = static_cast<std::size_t>(row * plotColumns + column);
      const std::uint8_t bits = grid.value[i] | grid.capital[i];
      const std::string_view wanted = !options.colour || bits == 0 ? std::string_view{}
                                      : grid.value[i] != 0         ? VALUE_COLOUR
                                                                   : CAPITAL_COLOUR;
      if (wanted != colour && bits != 0) {
        line += wanted.empty() ? NO_COLOUR : wanted;
        colour = wanted;
      }
      if (bits == 0)
        line += ' ';
      else
        utf8::append(line, static_cast<char32_t>(0x2800 + bits));
    }
    line.erase(line.find_last_not_of(' ') + 1);
    if (!colour.empty())
      line += NO_COLOUR;
    out += line + '\n';
  }

  // The time axis: a date under each tick, as many as fit side by side.
  const bool withDay = span < 180;
  const int labelLength = withDay ? 10 : 7;
  int dates = points.empty() ? 0
              : span == 0    ? 1
                             : std::clamp(plotColumns / (labelLength + 4), 2, 8);
  std::string axis = std::string(labelWidth, ' ') + "\u2514";
  std::string dateLine(labelWidth + 1, ' ');
  std::vector<int> tickColumns;
  for (int k = 0; k < dates; ++k)
    tickColumns.push_back(dates == 1 ? 0 : k * (plotColumns - 1) / (dates - 1));
  for (int column = 0; column < plotColumns; ++column)
    axis += std::find(tickColumns.begin(), tickColumns.end(), column) != tickColumns.end()
                ? "\u252C"
                : "\u2500";
  for (const int column : tickColumns) {
    const long offset =
        span == 0 ? 0 : std::lround(column * 2.0 * static_cast<double>(span) / (dotColumns - 1));
    const std::string text = germanDate(first + std::chrono::days{std::min(offset, span)}, withDay);
    const int start = std::clamp(column - labelLength / 2, 0, plotColumns - labelLength);
    const std::size_t at = labelWidth + 1 + static_cast<std::size_t>(start);
    if (dateLine.size() > at)
      continue;  // would run into the date before it
    dateLine += std::string(at - dateLine.size(), ' ') + text;
  }
  out += axis + '\n';
  out += dateLine + '\n';

  auto painted = [&](std::string_view colour, std::string_view sample) {
    return options.colour ? std::string(colour) + std::string(sample) + std::string(NO_COLOUR)
                          : std::string(sample);
  };
  // The legend as long as the width allows: the currency goes first, then the indent.
  const std::string value = painted(VALUE_COLOUR, repeated("\u2812", 3)) + " Depotwert";
  const std::string capital = painted(CAPITAL_COLOUR, "\u2812 \u2812");
  const std::string currency = "in " + options.currency;
  const std::string indent(labelWidth + 1, ' ');
  std::string legend = indent + value + "   " + capital + " Eingezahltes Kapital   " + currency;
  for (const std::string& shorter : {value + "  " + capital + " Eingezahltes Kapital  " + currency,
                                     value + "  " + capital + " Kapital  " + currency}) {
    if (static_cast<int>(utf8::length(withoutColour(legend))) <= width)
      break;
    legend = shorter;
  }
  if (points.empty())
    legend = indent + "keine Werte im Zeitraum";
  out += legend + '\n';
  return out;
}

}  // namespace depot
