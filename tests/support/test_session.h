#pragma once
// A whole session on the memory console with a fixed clock (20.12.93), for dialog tests.

#include <string>

#include "console/console.h"
#include "console/memory_backend.h"
#include "portfolio/portfolio.h"
#include "session/session.h"

namespace depot::testing {

struct TestSession {
  MemoryBackend keys;
  Console console{keys};
  Portfolio portfolio;
  Session session{console, portfolio};

  TestSession() {
    console.initConsole();
    session.clock = [] { return CalendarDate{20, 12, 1993}; };
    portfolio.baselineDate = "20.12.93";
  }

  // The characters of row `row` from column `col` on, `length` of them (CP437).
  std::string textAt(int row, int col, int length) const {
    return console.rowText(row).substr(static_cast<std::size_t>(col - 1),
                                       static_cast<std::size_t>(length));
  }
  int attrAt(int row, int col) const { return console.cellAt(row, col).attr; }

  // Runs screen(session) with `spaces` more presses of the space bar scripted. False when they
  // ran out first: the screen then stays as it was at that wait.
  bool runWithSpaces(void (*screen)(Session&), int spaces);
};

// A holding as the purchase dialog makes it.
Position makeHolding(std::string_view name, int quantity, float price, float expenses = 0,
                     std::string_view buyDate = "01.02.93", float target = 0);

// The bytes of a record as a holdings or transactions file holds them.
std::string recordBytes(const Position& p);
// The bytes of the holdings file of `portfolio`: its holdings' records in order.
std::string holdingsBytes(const Portfolio& portfolio);
// count records whose every byte is known, with the reserved offsets 57-58 set and a zero byte
// in each name, as a holdings file holds them.
std::string fixtureRecords(int count);

}  // namespace depot::testing
