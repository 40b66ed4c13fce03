#pragma once

#include <functional>

namespace depot {

struct CalendarDate {
  int day = 1;
  int month = 1;
  int year = 2000;  // four digits
};

// Today by the local clock.
CalendarDate systemDate();

// The program reads today's date through this, so that tests can set it.
using Clock = std::function<CalendarDate()>;

}  // namespace depot
