#pragma once
// Building expected texts: a piece repeated, a run of blanks. Header-only, so that the
// end-to-end tests can use it as well.

#include <string>
#include <string_view>

namespace depot::testing {

inline std::string times(std::string_view piece, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    text += piece;
  }
  return text;
}

inline std::string blanks(int count) {
  return std::string(static_cast<std::size_t>(count), ' ');
}

}  // namespace depot::testing
