#pragma once
// What every operation works with: the console, the screen-save stack, the one portfolio, the
// clock and the printer destination. Tests build one with a memory console and a fixed clock.

#include <optional>
#include <string>

#include "console/console.h"
#include "portfolio/portfolio.h"
#include "system/clock.h"
#include "toolkit/window.h"

namespace depot {

struct Session {
  Console& console;
  Portfolio& portfolio;
  RegionStack regions{};
  Clock clock = systemDate;
  // DEPOT_PRINTER: a file or device path, or "|command"; unset means the default destination.
  std::optional<std::string> printerDestination{};
};

// Today as "TT.MM.JJ".
std::string todayText(const Session& session);
std::string todayText(const CalendarDate& date);

}  // namespace depot
