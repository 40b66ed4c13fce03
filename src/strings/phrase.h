#pragma once
// A text the command line shows in its own language, said by a layer that does not know the
// catalogue: the English pattern, which is the catalogue's key, with %1, %2, ... standing for
// the values, and the values apart from it, so that the command line can put them into the
// German pattern as well. Patterns are written as Phrase("...") so that the catalogue's
// extraction finds them.

#include <string>
#include <string_view>
#include <vector>

namespace depot {

struct Phrase {
  // A literal: the pointer is kept, not the text.
  Phrase(const char* englishPattern = "", std::vector<std::string> values = {})
      : pattern(englishPattern), arguments(std::move(values)) {}

  const char* pattern;
  std::vector<std::string> arguments;

  std::string english() const;
};

// A message said in several phrases (a fixed start, then a part that depends on the case),
// each looked up by itself.
using Phrases = std::vector<Phrase>;
std::string english(const Phrases& phrases);

// The pattern with %1 to %9 replaced by the arguments in order; a placeholder without its
// argument, or a '%' before anything else, stays as it is.
std::string fillIn(std::string_view pattern, const std::string_view* arguments, std::size_t count);

}  // namespace depot
