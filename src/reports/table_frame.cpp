#include "reports/table_frame.h"

namespace depot {

std::string frameLine(std::string_view left, char fill, std::string_view join,
                      std::string_view right, std::initializer_list<int> groups) {
  std::string line(left);
  bool first = true;
  for (int width : groups) {
    if (!first) {
      line += join;
    }
    first = false;
    line.append(static_cast<std::size_t>(width), fill);
  }
  line += right;
  return line;
}

}  // namespace depot
