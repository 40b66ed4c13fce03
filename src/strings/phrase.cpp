#include "strings/phrase.h"

namespace depot {

std::string fillIn(std::string_view pattern, const std::string_view* arguments, std::size_t count) {
  std::string text;
  text.reserve(pattern.size());
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    const char next = i + 1 < pattern.size() ? pattern[i + 1] : '\0';
    if (pattern[i] == '%' && next >= '1' && next <= '9' &&
        static_cast<std::size_t>(next - '1') < count) {
      text += arguments[next - '1'];
      ++i;
    } else {
      text += pattern[i];
    }
  }
  return text;
}

std::string Phrase::english() const {
  std::vector<std::string_view> values(arguments.begin(), arguments.end());
  return fillIn(pattern, values.data(), values.size());
}

std::string english(const Phrases& phrases) {
  std::string text;
  for (const Phrase& phrase : phrases)
    text += phrase.english();
  return text;
}

}  // namespace depot
