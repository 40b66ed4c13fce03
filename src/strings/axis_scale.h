#pragma once
// Round figures for the value axis of a chart, written as a German reader writes numbers. The
// terminal's chart and the statement's chart page share them, so both read alike.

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

}  // namespace depot
