#pragma once
// The framed tables of the reports: a line of column groups between a left and a right frame
// character, the groups joined by a separator (all CP437).

#include <initializer_list>
#include <string>
#include <string_view>

namespace depot {

std::string frameLine(std::string_view left, char fill, std::string_view join,
                      std::string_view right, std::initializer_list<int> groups);

}  // namespace depot
