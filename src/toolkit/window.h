#pragma once
// Framed boxes and the region stack that lets pop-ups give back the screen under them.

#include <array>
#include <vector>

#include "console/console.h"

namespace depot {

inline constexpr int FRAME_DOUBLE_SIDES = 1;
inline constexpr int FRAME_DOUBLE_TOP = 2;
inline constexpr int FRAME_SINGLE = 3;
inline constexpr int FRAME_DOUBLE = 4;

// A box with the frame characters of style 1 to 4, its inside blanked, all in attr.
// The cursor and the current colours are not touched.
void drawWindow(Console& console, int col, int row, int width, int height, int attr, int style);

// The screen-save buffer: saved regions lie one after the other in 4000 cells, at most 9 at a
// time, restored strictly last-in first-out. Going past a limit, or restoring from an empty
// stack, throws std::logic_error: it is a fault of the program, and the buffer is never
// overrun.
class RegionStack {
 public:
  static constexpr int MAX_REGIONS = 9;
  static constexpr int BUFFER_CELLS = 4000;

  void saveRegion(const Console& console, int col, int row, int width, int height);
  void restoreRegion(Console& console, int col, int row, int width, int height);

  // 1 when nothing is saved, as the numbering of the saved regions goes.
  int regionStackTop() const { return top_; }
  int cellsInUse() const { return regionStart_[static_cast<std::size_t>(top_ - 1)] - 1; }

 private:
  std::array<Cell, BUFFER_CELLS> buffer_{};
  std::array<int, MAX_REGIONS + 1> regionStart_{1};  // regionStart_[k-1] is where region k starts
  int top_ = 1;
};

}  // namespace depot
