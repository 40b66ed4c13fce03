#pragma once
// Screens as the program showed them: a memory console that keeps the screen of the last wait
// for a key, so a test can look at an open menu or dialog after its script has run out, one that
// keeps every screen, the reading of such a snapshot, and a screen to draw over.

#include <string>
#include <vector>

#include "console/console.h"
#include "console/memory_backend.h"

namespace depot::testing {

// A cell of a snapshot, rows and columns from 1.
inline const Cell& cellOf(const ScreenCells& cells, int row, int col) {
  return cells[static_cast<std::size_t>((row - 1) * SCREEN_COLS + col - 1)];
}

// The characters of row `row` of a snapshot from column `col` on, `length` of them (CP437).
inline std::string textOf(const ScreenCells& cells, int row, int col = 1,
                          int length = SCREEN_COLS) {
  std::string out;
  for (int c = col; c < col + length; ++c) {
    out += static_cast<char>(cellOf(cells, row, c).ch);
  }
  return out;
}

// Fills the screen so that every cell differs from its neighbours in character and attribute:
// whatever a window fails to give back afterwards shows.
inline void fillWithDistinctCells(Console& console) {
  for (int row = 1; row <= SCREEN_ROWS; ++row) {
    for (int col = 1; col <= SCREEN_COLS; ++col) {
      console.printAt(col, row, std::string(1, static_cast<char>('a' + (row + col) % 26)),
                      (row * 7 + col) % 128);
    }
  }
}

struct RecordingBackend : MemoryBackend {
  ScreenCells shown{};

  void present(const ScreenCells& cells, const CursorState& cursor) override {
    MemoryBackend::present(cells, cursor);
    shown = cells;
  }

  const Cell& shownAt(int row, int col) const { return cellOf(shown, row, col); }
  std::string shownText(int row, int col, int length) const {
    return textOf(shown, row, col, length);
  }
};

// Every screen presented, in order, while `recording` is on: the pages of a report, say.
struct ScreenLogBackend : MemoryBackend {
  bool recording = true;
  std::vector<ScreenCells> screens;

  void present(const ScreenCells& cells, const CursorState& cursor) override {
    MemoryBackend::present(cells, cursor);
    if (recording)
      screens.push_back(cells);
  }
};

}  // namespace depot::testing
