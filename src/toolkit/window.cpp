#include "toolkit/window.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "strings/cp437.h"

namespace depot {

namespace {

// Top-left, top-right, bottom-left, bottom-right, horizontal, vertical.
constexpr std::array<std::string_view, 4> FRAME_STYLES = {
    "╓╖╙╜─║"_cp,
    "╒╕╘╛═│"_cp,
    "┌┐└┘─│"_cp,
    "╔╗╚╝═║"_cp,
};

}  // namespace

void drawWindow(Console& console, int col, int row, int width, int height, int attr, int style) {
  if (width < 2 || height < 2)
    return;
  const std::string_view frame =
      FRAME_STYLES[static_cast<std::size_t>(std::clamp(style, 1, 4) - 1)];
  const auto inner = static_cast<std::size_t>(width - 2);
  console.printAt(col, row, std::string(1, frame[0]) + std::string(inner, frame[4]) + frame[1],
                  attr);
  const std::string middle = std::string(1, frame[5]) + std::string(inner, ' ') + frame[5];
  for (int k = 1; k <= height - 2; ++k)
    console.printAt(col, row + k, middle, attr);
  console.printAt(col, row + height - 1,
                  std::string(1, frame[2]) + std::string(inner, frame[4]) + frame[3], attr);
}

void RegionStack::saveRegion(const Console& console, int col, int row, int width, int height) {
  if (top_ > MAX_REGIONS)
    throw std::logic_error("region stack: more than 9 regions saved");
  const int start = regionStart_[static_cast<std::size_t>(top_ - 1)];
  const int size = width * height;
  if (size < 0 || start - 1 + size > BUFFER_CELLS) {
    throw std::logic_error("region stack: screen-save buffer full");
  }
  const std::vector<Cell> cells = console.readRect(col, row, width, height);
  std::copy(cells.begin(), cells.end(), buffer_.begin() + (start - 1));
  regionStart_[static_cast<std::size_t>(top_)] = start + size;
  ++top_;
}

void RegionStack::restoreRegion(Console& console, int col, int row, int width, int height) {
  if (top_ <= 1)
    throw std::logic_error("region stack: nothing saved to restore");
  --top_;
  const int start = regionStart_[static_cast<std::size_t>(top_ - 1)];
  const int saved = regionStart_[static_cast<std::size_t>(top_)] - start;
  const auto count = static_cast<std::size_t>(std::min(saved, std::max(0, width * height)));
  console.writeRect(col, row, width, height,
                    std::span<const Cell>(buffer_.data() + (start - 1), count));
}

}  // namespace depot
