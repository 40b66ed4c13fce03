#pragma once
// The identifiers a portfolio's holdings go by in other programs' files (WKN, ISIN, ticker),
// kept beside the portfolio as "NAME.ids": UTF-8 text, one line "holding name;identifier",
// written by `depot ids` and editable by hand. Empty lines and lines starting with '#' are
// skipped. A holding may have several identifiers; an identifier belongs to one holding.

#include <string>
#include <string_view>
#include <vector>

#include "strings/phrase.h"

namespace depot {

struct IdentifierEntry {
  std::string holding;     // CP437, as stored without trailing blanks
  std::string identifier;  // as written
  bool operator==(const IdentifierEntry&) const = default;
};

struct IdentifierProblem {
  int line = 0;
  std::string message;  // English, ASCII
  Phrases phrases;      // the same for the command line's catalogue
};

struct IdentifierList {
  std::vector<IdentifierEntry> entries;
  std::vector<IdentifierProblem> problems;
};

// Identifiers compare without blanks and case: "de 0007236101" is "DE0007236101".
std::string identifierKey(std::string_view identifier);

IdentifierList parseIdentifierList(std::string_view utf8Text);
std::string formatIdentifierList(const std::vector<IdentifierEntry>& entries);

// entries with identifier given to holding: a line of another holding for the same identifier
// is replaced, one of the same holding kept once.
std::vector<IdentifierEntry> withIdentifier(std::vector<IdentifierEntry> entries,
                                            const IdentifierEntry& entry);

// The list's DOS path beside a holdings file.
std::string identifierListPath(std::string_view holdingsPath);
// The list beside the holdings file; a missing list is an empty one. Read through the guarded
// open; throws std::system_error when it exists but cannot be read.
IdentifierList readIdentifierList(std::string_view holdingsPath);
// Replaces the list beside the holdings file in one step. Throws std::system_error.
void writeIdentifierList(std::string_view holdingsPath,
                         const std::vector<IdentifierEntry>& entries);

}  // namespace depot
