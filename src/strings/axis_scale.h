#pragma once
// Round figures for the value axis of a chart and the dates along its time axis, written as a
// German reader writes them. The terminal's chart and the statement's chart page share them, so
// both read alike.

#include <chrono>
#include <string>

namespace depot {

struct AxisScale {
  double low = 0;
  double high = 1;
  double step = 1;   // 1, 2, 2.5 or 5 times a power of ten
  int decimals = 0;  // as many as the step needs
};

// An axis from a round figure at or below low to one at or above high, in at most maxTicks
// steps. A flat range is widened around its value.
AxisScale niceScale(double low, double high, int maxTicks);

// value with a dot between the thousands and a decimal comma.
std::string germanAmount(double value, int decimals);

// A date along the time axis: "TT.MM.JJJJ", or "MM.JJJJ" without the day.
std::string germanDate(std::chrono::sys_days day, bool withDay);

}  // namespace depot
