#include "portfolio/identifier_list.h"

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "portfolio/portfolio_files.h"
#include "strings/cp437.h"
#include "strings/string_helpers.h"
#include "system/dos_paths.h"
#include "system/durable_writes.h"
#include "system/record_files.h"

namespace depot {

namespace {

// A list of a few hundred lines is some kilobytes.
constexpr std::size_t LIST_LIMIT = 1 << 20;
constexpr std::string_view UTF8_BOM = "\xEF\xBB\xBF";

std::string trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
    text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
    text.remove_suffix(1);
  return std::string(text);
}

IdentifierProblem lineProblem(int line, const Phrase& what) {
  Phrases said{Phrase("line %1: ", {std::to_string(line)}), what};
  std::string message = english(said);
  return {line, std::move(message), std::move(said)};
}

}  // namespace

std::string identifierKey(std::string_view identifier) {
  std::string key;
  for (char c : identifier) {
    if (c == ' ' || c == '\t')
      continue;
    key += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
  }
  return key;
}

IdentifierList parseIdentifierList(std::string_view text) {
  if (text.starts_with(UTF8_BOM))
    text.remove_prefix(UTF8_BOM.size());
  IdentifierList list;
  int line = 0;
  while (!text.empty()) {
    ++line;
    const std::size_t end = text.find('\n');
    const std::string content = trimmed(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (content.empty() || content.front() == '#')
      continue;
    // An identifier never holds ';', a name might.
    const std::size_t separator = content.rfind(';');
    if (separator == std::string::npos) {
      list.problems.push_back(
          lineProblem(line, Phrase("no ';' between the holding's name and the identifier")));
      continue;
    }
    IdentifierEntry entry{trimRight(cp437::fromUtf8(trimmed(content.substr(0, separator)))),
                          trimmed(content.substr(separator + 1))};
    if (entry.holding.empty() || identifierKey(entry.identifier).empty()) {
      list.problems.push_back(lineProblem(line, Phrase("the name or the identifier is empty")));
      continue;
    }
    list.entries.push_back(std::move(entry));
  }
  return list;
}

std::string formatIdentifierList(const std::vector<IdentifierEntry>& entries) {
  std::string text;
  for (const IdentifierEntry& entry : entries)
    text += cp437::toUtf8(entry.holding) + ";" + entry.identifier + "\n";
  return text;
}

std::vector<IdentifierEntry> withIdentifier(std::vector<IdentifierEntry> entries,
                                            const IdentifierEntry& entry) {
  const std::string key = identifierKey(entry.identifier);
  std::erase_if(entries,
                [&](const IdentifierEntry& e) { return identifierKey(e.identifier) == key; });
  entries.push_back(entry);
  return entries;
}

std::string identifierListPath(std::string_view holdingsPath) {
  return companionPath(holdingsPath, "ids");
}

IdentifierList readIdentifierList(std::string_view holdingsPath) {
  // Anything at the name that is no regular file is refused by the read, not taken as no list.
  // Most portfolios have no list: that is told without listing the directory.
  if (!pathExists(companionBeside(resolvePath(holdingsPath), "ids")))
    return {};
  return parseIdentifierList(readWholeFile(identifierListPath(holdingsPath), LIST_LIMIT));
}

void writeIdentifierList(std::string_view holdingsPath,
                         const std::vector<IdentifierEntry>& entries) {
  replaceFileAtomically(identifierListPath(holdingsPath), formatIdentifierList(entries));
}

}  // namespace depot
