#include <cstdio>

#include "session/session.h"

namespace depot {

std::string todayText(const CalendarDate& date) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d.%02d.%02d", date.day % 100, date.month % 100,
                date.year % 100);
  return text;
}

std::string todayText(const Session& session) {
  return todayText(session.clock());
}

}  // namespace depot
