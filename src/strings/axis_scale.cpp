#include "strings/axis_scale.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace depot {

namespace {

// The round steps from the smallest that could divide span into maxTicks upwards.
double roundStepAtLeast(double raw) {
  const double power = std::pow(10.0, std::floor(std::log10(raw)));
  for (const double factor : {1.0, 2.0, 2.5, 5.0})
    if (factor * power >= raw * (1 - 1e-12))
      return factor * power;
  return 10 * power;
}

int decimalsOf(double step) {
  int decimals = 0;
  while (decimals < 4) {
    const double scaled = step * std::pow(10.0, decimals);
    if (std::fabs(scaled - std::round(scaled)) < 1e-9 * std::max(1.0, scaled))
      break;
    ++decimals;
  }
  return decimals;
}

}  // namespace

AxisScale niceScale(double low, double high, int maxTicks) {
  if (!(high - low > 1e-9)) {
    const double margin = std::max(1.0, std::fabs(high) * 0.1);
    low -= margin;
    high += margin;
  }
  AxisScale scale;
  const int ticks = std::max(1, maxTicks);
  // Rounding the ends outwards can add a step; then the next round step is taken.
  for (double raw = (high - low) / ticks;; raw = scale.step * 1.000001) {
    scale.step = roundStepAtLeast(raw);
    scale.low = std::floor(low / scale.step + 1e-9) * scale.step;
    scale.high = std::ceil(high / scale.step - 1e-9) * scale.step;
    if ((scale.high - scale.low) / scale.step <= ticks + 1e-9)
      break;
  }
  scale.decimals = decimalsOf(scale.step);
  return scale;
}

std::string germanAmount(double value, int decimals) {
  const double factor = std::pow(10.0, decimals);
  const double rounded = std::round(std::fabs(value) * factor) / factor;
  const bool negative = value < 0 && rounded != 0;
  char digits[64];
  std::snprintf(digits, sizeof digits, "%.*f", decimals, rounded);
  std::string whole = digits;
  std::string fraction;
  if (const auto point = whole.find('.'); point != std::string::npos) {
    fraction = "," + whole.substr(point + 1);
    whole.erase(point);
  }
  std::string grouped;
  for (std::size_t i = 0; i < whole.size(); ++i) {
    if (i > 0 && (whole.size() - i) % 3 == 0)
      grouped += '.';
    grouped += whole[i];
  }
  return (negative ? "-" : "") + grouped + fraction;
}

std::string germanDate(std::chrono::sys_days day, bool withDay) {
  const std::chrono::year_month_day date{day};
  char text[16];
  if (withDay)
    std::snprintf(text, sizeof text, "%02u.%02u.%04d", static_cast<unsigned>(date.day()),
                  static_cast<unsigned>(date.month()), static_cast<int>(date.year()));
  else
    std::snprintf(text, sizeof text, "%02u.%04d", static_cast<unsigned>(date.month()),
                  static_cast<int>(date.year()));
  return text;
}

}  // namespace depot
