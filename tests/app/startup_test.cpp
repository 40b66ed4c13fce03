#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "app/app.h"
#include "console/memory_backend.h"
#include "strings/cp437.h"
#include "support/recording_backend.h"

namespace depot {
namespace {

using testing::cellOf;
using testing::textOf;

constexpr char SHADE = '\xB0';

void idleLoop(Session&) {}

// The memory console, keeping what the screen showed each time the program waited for a key.
struct WatchedBackend : testing::RecordingBackend {
  std::vector<ScreenCells> screensAtWait;
  std::string waitForKey() override {
    screensAtWait.push_back(shown);
    return MemoryBackend::waitForKey();
  }
};

struct StartupRun {
  WatchedBackend keys;
  Console console{keys};
  Portfolio portfolio;
  Session session{console, portfolio};
  StartupRun() {
    session.clock = [] { return CalendarDate{20, 12, 1993}; };
    portfolio.cash = 99;  // left over from nothing: the start-up must make the portfolio afresh
    portfolio.holdingCount = 3;
    portfolio.changed = true;
  }
};

TEST(Startup, TwoTitleScreensEachLeftByAnyKeyThenTheMainLoop) {
  StartupRun run;
  run.keys.extended(SCAN_UP).key('x');
  bool loopRan = false;
  bool fatal = true;
  const int status = runApplication(run.session, fatal, [&](Session& s) {
    loopRan = true;
    // The portfolio is empty and dated today; the title has left a clear grey-on-black screen.
    EXPECT_EQ(s.portfolio.holdingCount, 0);
    EXPECT_EQ(s.portfolio.cash, 0.0f);
    EXPECT_FALSE(s.portfolio.changed);
    EXPECT_EQ(s.portfolio.baselineDate, "20.12.93");
    EXPECT_EQ(textOf(s.console.cells(), 12), std::string(80, ' '));
    EXPECT_EQ(s.console.cellAt(12, 40).attr, 7);
    EXPECT_EQ(s.console.foreground(), 7);
  });
  EXPECT_EQ(status, 0);
  EXPECT_FALSE(fatal);
  EXPECT_TRUE(loopRan);
  EXPECT_EQ(run.keys.keysLeft(), 0u);
  ASSERT_EQ(run.keys.screensAtWait.size(), 2u);

  const ScreenCells& first = run.keys.screensAtWait[0];
  for (int row : {1, 2, 11, 12, 20, 21, 23, 24})
    EXPECT_EQ(textOf(first, row), std::string(80, SHADE));
  EXPECT_EQ(textOf(first, 22), std::string(37, SHADE) + " V 2.1 " + std::string(36, SHADE));
  EXPECT_EQ(textOf(first, 25), std::string(80, ' '));  // nothing scrolled
  for (int row = 3; row <= 10; ++row) {
    const std::string text = textOf(first, row);
    EXPECT_NE(text.find('\xDB'), std::string::npos) << row;
    EXPECT_EQ(text.find_first_not_of("\xB0\xDB"), std::string::npos) << row;
  }
  for (int row = 13; row <= 19; ++row) {
    const std::string text = textOf(first, row);
    EXPECT_NE(text.find('\xDF'), std::string::npos) << row;
    EXPECT_EQ(text.find_first_not_of("\xB0\xDF"), std::string::npos) << row;
  }
  for (int row = 1; row <= 24; ++row)
    EXPECT_EQ(cellOf(first, row, 1 + row % 80).attr, 9) << row;

  const ScreenCells& second = run.keys.screensAtWait[1];
  const std::string shades57(57, SHADE);
  for (int row : {7, 8, 16, 17})
    EXPECT_EQ(textOf(second, row).substr(11, 57), shades57) << row;
  for (int row = 9; row <= 15; ++row) {
    const std::string text = textOf(second, row);
    EXPECT_EQ(text.substr(0, 11), std::string(11, ' ')) << row;
    EXPECT_EQ(text.substr(11, 15), std::string(15, SHADE)) << row;
    EXPECT_EQ(text.substr(55, 13), std::string(13, SHADE)) << row;
    EXPECT_EQ(text.substr(68), std::string(12, ' ')) << row;
    const std::string area = text.substr(26, 29);
    if (row == 9 || row == 15) {
      EXPECT_EQ(area, std::string(29, ' ')) << row;
    } else {
      EXPECT_EQ(area.substr(0, 5), "     ") << row;
      EXPECT_NE(area[5], ' ') << row;
    }
  }
  EXPECT_EQ(textOf(second, 11).substr(26, 29), "     Aktiendepotverwaltung   ");
  EXPECT_EQ(cellOf(second, 7, 12).attr, 0x1A);
  EXPECT_EQ(cellOf(second, 17, 68).attr, 0x1A);
  EXPECT_EQ(cellOf(second, 12, 30).attr, 0x1A);
  EXPECT_EQ(textOf(second, 6), std::string(80, ' '));
  EXPECT_EQ(textOf(second, 18), std::string(80, ' '));
}

TEST(Startup, AFailureInTheMainLoopEndsOnTheFatalErrorScreen) {
  StartupRun run;
  run.keys.key(' ').key(' ');
  bool fatal = false;
  const int status = runApplication(run.session, fatal, [](Session& s) {
    s.console.setColor(14, 0);
    s.console.printText("halfway through a dialog", false);
    throw std::runtime_error("disk full");
  });
  EXPECT_TRUE(fatal);
  EXPECT_EQ(status, FATAL_ERROR_STATUS);
  EXPECT_EQ(run.keys.beeps(), 1);
  std::string line1(FATAL_ERROR_LINE_1);
  line1.resize(80, ' ');
  std::string line2(FATAL_ERROR_LINE_2);
  line2.resize(80, ' ');
  EXPECT_EQ(run.console.rowText(1), line1);
  EXPECT_EQ(run.console.rowText(2), line2);
  EXPECT_EQ(line1.substr(0, 44), " Es ist ein unbestimmter Fehler aufgetreten.");
  for (int row = 3; row <= 25; ++row)
    EXPECT_EQ(run.console.rowText(row), std::string(80, ' '));
  // In whatever colours were current.
  EXPECT_EQ(run.console.cellAt(1, 2).attr, 14);
}

TEST(Startup, AnExhaustedKeyScriptIsNotTakenForAFailureOfTheProgram) {
  StartupRun run;
  run.keys.key(' ');
  bool fatal = false;
  EXPECT_THROW(runApplication(run.session, fatal, idleLoop), ScriptExhausted);
  run.keys.key(' ').key(' ');
  EXPECT_THROW(runApplication(run.session, fatal, [](Session& s) { s.console.waitKey(); }),
               ScriptExhausted);
  EXPECT_FALSE(fatal);
}

TEST(Startup, TodayTextHasTwoDigitsEach) {
  EXPECT_EQ(todayText(CalendarDate{5, 3, 2001}), "05.03.01");
  EXPECT_EQ(todayText(CalendarDate{31, 12, 1999}), "31.12.99");
}

}  // namespace
}  // namespace depot
