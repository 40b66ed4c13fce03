#pragma once
// A memory console that keeps the screen as it was shown at the last wait for a key, so a test
// can look at an open menu or dialog after its script has run out.

#include <string>

#include "console/console.h"
#include "console/memory_backend.h"

namespace depot::testing {

struct RecordingBackend : MemoryBackend {
  ScreenCells shown{};

  void present(const ScreenCells& cells, const CursorState& cursor) override {
    MemoryBackend::present(cells, cursor);
    shown = cells;
  }

  const Cell& shownAt(int row, int col) const {
    return shown[static_cast<std::size_t>((row - 1) * SCREEN_COLS + col - 1)];
  }
  // The characters of row `row` from column `col` on, `length` of them (CP437).
  std::string shownText(int row, int col, int length) const {
    std::string out;
    for (int c = col; c < col + length; ++c) {
      out += static_cast<char>(shownAt(row, c).ch);
    }
    return out;
  }
};

}  // namespace depot::testing
