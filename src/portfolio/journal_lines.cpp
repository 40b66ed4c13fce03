// The journal's lines one at a time: events, structural lines, numbers, dates and the century
// rule. The file itself (reading what is in force, the save's append, undo) is journal_file.cpp.

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "portfolio/journal_file.h"
#include "portfolio/journal_internal.h"
#include "strings/string_helpers.h"
#include "strings/utf8.h"

namespace depot {

namespace {

using namespace std::chrono;

// Ties a kind to the word in a line's second field and to the number of fields that follow the
// name. The formatter writes by it and the parser checks by it, so a row's amounts must match both
// the add calls in formatJournalLine and the field indexes in parseJournalLineInto; a changed word
// makes lines already written unreadable.
struct KindWord {
  JournalKind kind;
  std::string_view word;
  int amounts;  // fixed fields after DATE;KIND;HOLDING
};
// The order counts: the "Kurs" row must stay at index 5, which wordOf and the parser's shortcut
// for quotes address directly. The six of "Verkauf" include the months held and the purchase date,
// not only sums of money.
constexpr std::array<KindWord, 9> KIND_WORDS{{
    {JournalKind::purchase, "Kauf", 5},
    {JournalKind::sale, "Verkauf", 6},
    {JournalKind::dividend, "Dividende", 1},
    {JournalKind::subscription, "Bezugsrecht", 1},
    {JournalKind::capital, "Grundkapital", 1},
    {JournalKind::quote, "Kurs", 1},
    {JournalKind::target, "Kursziel", 1},
    {JournalKind::currency, "W\u00e4hrung", 1},
    {JournalKind::euroConversion, "Euro", 1},
}};

// Linear search by kind. The reference points into the constant table, so it stays valid for the
// whole run.
const KindWord& wordOf(JournalKind kind) {
  for (const KindWord& word : KIND_WORDS) {
    if (word.kind == kind)
      return word;
  }
  // Reached only for a kind without a row, which is then written under the word of a quote.
  return KIND_WORDS[5];
}

// The cast matters where char is signed: without it the bytes of a UTF-8 letter such as "ä" would
// be negative, count as below 0x20 and be blanked.
bool isControl(char c) {
  return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
}

// Replaces byte for byte, so the length stays the same. A newline left in a name or note would
// break one event into two lines.
std::string withoutControls(std::string_view text) {
  std::string clean;
  for (const char c : text)
    clean += isControl(c) ? ' ' : c;
  return clean;
}

// Puts a text into the form that splitJournalFields undoes: A;B "C" becomes "A;B ""C""", with the
// inner quotes doubled. A text without separator, quote or outer blank goes out bare, which lets
// fieldViews read the line without copying.
std::string quoted(std::string_view text) {
  const std::string clean = withoutControls(text);
  // The test for empty comes before front() and back(), which must not be called on an empty
  // string.
  const bool needsQuotes = clean.find_first_of(";\"") != std::string::npos ||
                           (!clean.empty() && (clean.front() == ' ' || clean.back() == ' '));
  if (!needsQuotes)
    return clean;
  std::string out = "\"";
  for (const char c : clean) {
    if (c == '"')
      out += '"';
    out += c;
  }
  return out + "\"";
}

// This set has no letters but e and E, which keeps "inf" and "nan" away from from_chars, as it
// would accept both.
bool isNumberCharacter(char c) {
  return (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E';
}

// What from_chars gives for a plain decimal of at most 15 digits ("-123.45"): both the digits
// as a whole number and the power of ten are exact doubles, and one division rounds correctly.
// False for any other form, which from_chars reads.
bool plainDecimal(std::string_view field, double& value) {
  // Indexed by the number of decimals, which the check on count keeps at 15 or less.
  constexpr double POWERS[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                               1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  // Only a minus is skipped here; a field with a leading plus fails in the loop and is left to the
  // slower path.
  std::size_t i = field.empty() || field.front() != '-' ? 0 : 1;
  const bool negative = i == 1;
  std::uint64_t digits = 0;
  int count = 0, decimals = 0;
  bool point = false;
  for (; i < field.size(); ++i) {
    const char c = field[i];
    if (c >= '0' && c <= '9') {
      // A very long field can wrap this unsigned sum, but the wrapped value is never used: count
      // is then above 15 and the field is refused below.
      digits = digits * 10 + static_cast<std::uint64_t>(c - '0');
      ++count;
      decimals += point ? 1 : 0;
    } else if (c == '.' && !point && count > 0) {
      point = true;
    } else {
      return false;
    }
  }
  // Leading zeros count as digits too. Fifteen digits stay below 2^53, so the conversion to double
  // is exact. "5." is turned away here and ".5" already in the loop; from_chars then reads both.
  if (count == 0 || count > 15 || (point && decimals == 0))
    return false;
  // For "-123.45" digits is 12345 and decimals is 2, so 12345 / 100 gives 123.45 and the sign is
  // put on last.
  const double magnitude = static_cast<double>(digits) / POWERS[decimals];
  value = negative ? -magnitude : magnitude;
  return true;
}

// Tries the quick form first, then from_chars for exponents, long numbers and the rest. The caller
// may use value only after true.
bool parseNumberField(std::string_view field, double& value) {
  if (plainDecimal(field, value))
    return true;
  if (field.empty() || !std::all_of(field.begin(), field.end(), isNumberCharacter))
    return false;
  // from_chars knows no leading plus.
  if (field.front() == '+')
    field.remove_prefix(1);
  const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
  // The end must be reached because from_chars stops at the first character it can't use: "1.2.3"
  // has only allowed characters but would otherwise pass as 1.2. A number out of range, such as
  // 1e999, comes back as an error.
  return error == std::errc() && end == field.data() + field.size() && std::isfinite(value);
}

// Takes a leading minus but no plus and no blanks, so callers that need a number of zero or more
// test the sign themselves. "12x" fails because the end isn't reached, and a number too large for
// long fails with an error.
bool parseWholeField(std::string_view field, long& value) {
  if (field.empty())
    return false;
  const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
  return error == std::errc() && end == field.data() + field.size();
}

}  // namespace

// Gives the shortest digits that read back as the same number, without an exponent and with a
// point in any locale. Negative zero compares equal to 0 and becomes "0" as well.
std::string journalNumber(double value) {
  if (value == 0)
    return "0";
  char buffer[64];
  // The amounts come from the records' single-precision numbers: as such they print as typed.
  const auto single = static_cast<float>(value);
  // A single-precision 0.1 held in a double is 0.10000000149...; printed as a float it is "0.1",
  // printed as a double it would show the long tail. Reading "0.1" back gives the nearest double,
  // which equals the old value again once it is narrowed to float. A value that no float holds
  // exactly takes the double form.
  const auto [end, error] =
      static_cast<double>(single) == value
          ? std::to_chars(buffer, buffer + sizeof buffer, single, std::chars_format::fixed)
          : std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  if (error != std::errc())
    return "0";
  return std::string(buffer, end);
}

// Zero padding keeps year, month and day at the fixed positions that parseJournalDate looks at: 5
// March 2024 gives "2024-03-05".
std::string journalDate(year_month_day date) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02u", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
  return buffer;
}

// The length is tested first, so the fixed positions can be indexed without further checks.
std::optional<year_month_day> parseJournalDate(std::string_view text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-')
    return std::nullopt;
  // Digits alone, as the journal's own lines have them, are read without from_chars: a long
  // journal has a date on every line.
  const auto digit = [&](std::size_t k) { return static_cast<unsigned>(text[k] - '0'); };
  // One comparison covers both sides of the range: a character below '0' turns into a huge
  // unsigned number, so it fails "< 10" just as a letter does.
  if (digit(0) < 10 && digit(1) < 10 && digit(2) < 10 && digit(3) < 10 && digit(5) < 10 &&
      digit(6) < 10 && digit(8) < 10 && digit(9) < 10) {
    const year_month_day date{
        year{static_cast<int>(digit(0) * 1000 + digit(1) * 100 + digit(2) * 10 + digit(3))},
        month{digit(5) * 10 + digit(6)}, day{digit(8) * 10 + digit(9)}};
    // Digits alone make no date: 2023-02-30 gets this far and is refused here.
    if (!date.ok())
      return std::nullopt;
    return date;
  }
  // Reached only when some position holds no digit. parseWholeField still takes a minus, so
  // "-044-03-15" is read as a day in the year -44, while a letter or a blank fails.
  long y = 0, m = 0, d = 0;
  if (!parseWholeField(text.substr(0, 4), y) || !parseWholeField(text.substr(5, 2), m) ||
      !parseWholeField(text.substr(8, 2), d))
    return std::nullopt;
  const year_month_day date{year{static_cast<int>(y)}, month{static_cast<unsigned>(m)},
                            day{static_cast<unsigned>(d)}};
  if (!date.ok())
    return std::nullopt;
  return date;
}

// Splits with quotes taken into account. An empty line gives one empty field, and a separator at
// the end gives an empty last field, so "a;" has two. When it fails, fields holds only what was
// split before the bad spot.
bool splitJournalFields(std::string_view line, std::vector<std::string>& fields, Phrase& why) {
  fields.clear();
  std::size_t i = 0;
  for (;;) {
    std::string field;
    // A quote opens a quoted field only as its first character; further in, as in a"b, it is an
    // ordinary character.
    if (i < line.size() && line[i] == '"') {
      ++i;
      for (;;) {
        if (i >= line.size()) {
          why = Phrase("a quoted field is not closed");
          return false;
        }
        if (line[i] == '"') {
          // A doubled quote stands for one quote inside the field and must be tested before the
          // closing quote, or the field would end at its first inner quote.
          if (i + 1 < line.size() && line[i + 1] == '"') {
            field += '"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        field += line[i++];
      }
      // After the closing quote only a separator or the end of the line may follow.
      if (i < line.size() && line[i] != ';') {
        why = Phrase("text after a closing quote");
        return false;
      }
    } else {
      // Without a further separator find gives npos, which min turns into the end of the line.
      const std::size_t end = std::min(line.find(';', i), line.size());
      field = std::string(line.substr(i, end - i));
      i = end;
    }
    fields.push_back(std::move(field));
    if (i >= line.size())
      return true;
    ++i;  // the ';'
  }
}

// Writes the fields in the order in which parseJournalLineInto reads them by index, so a change to
// one switch needs the same change in the other.
std::string formatJournalLine(const JournalEvent& event) {
  const KindWord& word = wordOf(event.kind);
  // Control characters are blanked before the trim, so that a newline at the end of the name goes
  // away with the trailing blanks. The parser drops trailing blanks too, and the name thus reads
  // back as it was written.
  std::string line = journalDate(event.date) + ";" + std::string(word.word) + ";" +
                     quoted(trimRight(withoutControls(event.holding)));
  const auto add = [&](const std::string& field) { line += ";" + field; };
  switch (event.kind) {
    // The target stands before the amount here; the parser reads them as fields 6 and 7, counted
    // from 0.
    case JournalKind::purchase:
      add(journalNumber(event.quantity));
      add(journalNumber(event.price));
      add(journalNumber(event.expenses));
      add(journalNumber(event.target));
      add(journalNumber(event.amount));
      break;
    case JournalKind::sale:
      add(journalNumber(event.quantity));
      add(journalNumber(event.price));
      add(journalNumber(event.expenses));
      add(journalNumber(event.amount));
      add(std::to_string(event.monthsHeld));
      add(journalDate(event.purchaseDate));
      break;
    case JournalKind::dividend:
    case JournalKind::subscription:
    case JournalKind::capital:
    case JournalKind::euroConversion:
      add(journalNumber(event.amount));
      break;
    case JournalKind::quote:
    case JournalKind::target:
      add(journalNumber(event.price));
      break;
    case JournalKind::currency:
      add(quoted(event.text));
      break;
  }
  // The note has no mark of its own: the parser knows it by the line having one field more than
  // the kind requires. An empty note is therefore left out altogether.
  if (!event.note.empty())
    add(quoted(event.note));
  return line;
}

namespace {

// The fields of a line as views, into the line itself when no field is quoted (the journal's
// own lines, almost always), else into the unquoted copies in scratch; false with why set when
// the line is not UTF-8, holds a control character or cannot be split. One look at each byte
// does all of it for a line of ASCII: a journal has a hundred thousand short lines, where a
// search for each separator costs more than the bytes.
bool fieldViews(std::string_view line, JournalFieldScratch& scratch, Phrase& why) {
  // What a byte tells beyond being part of a field.
  enum : unsigned char { SEPARATOR = 1, QUOTE = 2, CONTROL = 4, BEYOND_ASCII = 8 };
  // Built at compile time. A byte has at most one of these bits, and 0 marks the ordinary bytes
  // that the loop passes over.
  static constexpr auto BYTES = [] {
    std::array<unsigned char, 256> bytes{};
    for (int code = 0; code < 256; ++code) {
      bytes[code] = code == ';'                   ? SEPARATOR
                    : code == '"'                 ? QUOTE
                    : code < 0x20 || code == 0x7F ? CONTROL
                    : code >= 0x80                ? BEYOND_ASCII
                                                  : 0;
    }
    return bytes;
  }();
  scratch.views.clear();
  unsigned seen = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const unsigned char what = BYTES[static_cast<unsigned char>(line[i])];
    if (what == 0)
      continue;
    seen |= what;
    if (what == SEPARATOR) {
      // Split as if there were no quotes. If one turns up anywhere in the line, these views are
      // thrown away below.
      scratch.views.push_back(line.substr(start, i - start));
      start = i + 1;
    }
  }
  scratch.views.push_back(line.substr(start));
  // Bytes below 0x80 are well formed by themselves, so a pure ASCII line skips the check.
  if ((seen & BEYOND_ASCII) != 0 && !utf8::isWellFormed(line)) {
    why = Phrase("not UTF-8");
    return false;
  }
  if ((seen & CONTROL) != 0) {
    why = Phrase("a control character in the line");
    return false;
  }
  if ((seen & QUOTE) == 0)
    return true;
  // A separator inside quotes has been taken for a field's end above, so the whole line is split
  // again.
  scratch.views.clear();
  if (!splitJournalFields(line, scratch.copies, why))
    return false;
  // These views point into scratch.copies and hold only until the scratch is used for another
  // line. The views of an unquoted line depend on the line's own text instead.
  for (const std::string& field : scratch.copies)
    scratch.views.emplace_back(field);
  return true;
}

std::string_view withoutTrailingBlanks(std::string_view text) {
  const std::size_t end = text.find_last_not_of(' ');
  return end == std::string_view::npos ? std::string_view() : text.substr(0, end + 1);
}

}  // namespace

// Checks from the outside in: the split, the date, the kind, the number of fields, then each
// amount. On false the event may already be partly overwritten, so it must not be used.
bool parseJournalLineInto(std::string_view line, JournalEvent& event, JournalFieldScratch& scratch,
                          Phrase& why) {
  if (!fieldViews(line, scratch, why))
    return false;
  const std::vector<std::string_view>& fields = scratch.views;
  // Date, kind, name and one amount are the least that any kind has; the check also covers the
  // fixed indexes 0 to 2 used below.
  if (fields.size() < 4) {
    why = Phrase("too few fields");
    return false;
  }
  // Every field set again, the texts into the buffers they had: one event is read after another.
  event.quantity = event.price = event.expenses = event.amount = event.target = 0;
  event.monthsHeld = 0;
  event.purchaseDate = {};
  event.text.clear();
  event.note.clear();
  const std::optional<year_month_day> date = parseJournalDate(fields[0]);
  if (!date) {
    why = Phrase("no date (YYYY-MM-DD): \"%1\"", {std::string(fields[0])});
    return false;
  }
  event.date = *date;
  // Most lines are quotes; the word of a quote is looked at first.
  const auto word = fields[1] == "Kurs"
                        ? KIND_WORDS.begin() + 5
                        : std::find_if(KIND_WORDS.begin(), KIND_WORDS.end(),
                                       [&](const KindWord& w) { return w.word == fields[1]; });
  if (word == KIND_WORDS.end()) {
    why = Phrase("unknown kind \"%1\"", {std::string(fields[1])});
    return false;
  }
  event.kind = word->kind;
  event.holding.assign(withoutTrailingBlanks(fields[2]));
  // A "Kurs" line has 3 + 1 = 4 fields, or 5 with a note; a "Verkauf" line has 9 or 10. Once this
  // has passed, the indexes in the switch below are within range.
  const std::size_t fixed = 3 + static_cast<std::size_t>(word->amounts);
  if (fields.size() != fixed && fields.size() != fixed + 1) {
    why = Phrase(
        "%1 takes %2 amounts, the line has %3 fields after the name",
        {std::string(fields[1]), std::to_string(word->amounts), std::to_string(fields.size() - 3)});
    return false;
  }
  if (fields.size() == fixed + 1)
    event.note.assign(fields[fixed]);
  // k counts from 0, the message from 1: a bad price in a purchase is index 4 and is reported as
  // field 5.
  const auto number = [&](std::size_t k, double& value) {
    if (parseNumberField(fields[k], value))
      return true;
    why = Phrase("field %1 is no amount: \"%2\"", {std::to_string(k + 1), std::string(fields[k])});
    return false;
  };
  switch (event.kind) {
    case JournalKind::purchase:
      // The chain stops at the first bad field, so why names that one.
      return number(3, event.quantity) && number(4, event.price) && number(5, event.expenses) &&
             number(6, event.target) && number(7, event.amount);
    case JournalKind::sale: {
      long months = 0;
      if (!number(3, event.quantity) || !number(4, event.price) || !number(5, event.expenses) ||
          !number(6, event.amount))
        return false;
      if (!parseWholeField(fields[7], months)) {
        why = Phrase("field 8 is no number of months: \"%1\"", {std::string(fields[7])});
        return false;
      }
      event.monthsHeld = static_cast<int>(months);
      const std::optional<year_month_day> bought = parseJournalDate(fields[8]);
      if (!bought) {
        why = Phrase("field 9 is no date (YYYY-MM-DD): \"%1\"", {std::string(fields[8])});
        return false;
      }
      event.purchaseDate = *bought;
      return true;
    }
    case JournalKind::dividend:
    case JournalKind::subscription:
    case JournalKind::capital:
    case JournalKind::euroConversion:
      return number(3, event.amount);
    case JournalKind::quote:
    case JournalKind::target:
      return number(3, event.price);
    case JournalKind::currency:
      event.text.assign(fields[3]);
      return true;
  }
  return true;
}

// For a single line: it sets up its own scratch on each call, where a reader of many lines keeps
// one and calls parseJournalLineInto. why is left alone on success.
std::optional<JournalEvent> parseJournalLine(std::string_view line, std::string& why) {
  JournalFieldScratch scratch;
  JournalEvent event;
  Phrase said;
  if (!parseJournalLineInto(line, event, scratch, said)) {
    why = said.english();
    return std::nullopt;
  }
  return event;
}

// Reads both structural forms; count keeps its 0 for an undo line.
std::optional<Structural> parseStructural(std::string_view line, Phrase& why) {
  std::vector<std::string> copies;
  std::vector<std::string_view> fields;
  // The program writes these lines without quotes; they are split in place then.
  if (line.find('"') == std::string_view::npos) {
    for (std::size_t start = 0;;) {
      const std::size_t end = std::min(line.find(';', start), line.size());
      fields.push_back(line.substr(start, end - start));
      if (end == line.size())
        break;
      start = end + 1;
    }
  } else {
    if (!splitJournalFields(line, copies, why))
      return std::nullopt;
    // The views point into copies, which therefore has to live until the function returns.
    fields.assign(copies.begin(), copies.end());
  }
  Structural s;
  // Any first word other than "save" is treated as an undo, so a line should have passed
  // isStructuralLine before it comes here.
  s.save = fields[0] == "save";
  const std::size_t want = s.save ? 6 : 5;
  if (fields.size() != want) {
    why = Phrase("%1 line with %2 fields, not %3",
                 {std::string(fields[0]), std::to_string(fields.size()), std::to_string(want)});
    return std::nullopt;
  }
  // "-" counts as read and leaves the value empty, which stands for no pair.
  const auto hash = [&](std::string_view text, std::optional<std::uint64_t>& value) {
    if (text == "-")
      return true;
    std::uint64_t parsed = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed, 16);
    // The length is checked as well because from_chars would accept a shorter hash, such as one
    // cut off in the middle.
    if (text.size() != 16 || error != std::errc() || end != text.data() + text.size())
      return false;
    value = parsed;
    return true;
  };
  // Read as a signed number first, so that a negative count is refused instead of turning into a
  // huge unsigned one.
  long sales = 0;
  // The sixth field is looked at only for a save, as an undo line has just five.
  if (!parseWholeField(fields[1], s.number) || !hash(fields[2], s.parent) ||
      !hash(fields[3], s.result) || !parseWholeField(fields[4], sales) || sales < 0 ||
      (s.save && (!parseWholeField(fields[5], s.count) || s.count < 0))) {
    why = Phrase("a %1 line that cannot be read", {std::string(fields[0])});
    return std::nullopt;
  }
  s.sales = static_cast<std::uint64_t>(sales);
  return s;
}

// The counterpart of parseStructural: save 3 with 12 sales and 2 events ends in ";12;2", the undo
// of it has no count.
std::string formatStructural(const Structural& s) {
  std::string line = std::string(s.save ? "save;" : "undo;") + std::to_string(s.number) + ";" +
                     pairHashText(s.parent) + ";" + pairHashText(s.result) + ";" +
                     std::to_string(s.sales);
  if (s.save)
    line += ";" + std::to_string(s.count);
  return line;
}

// Looks at the start only and says nothing about the rest of the line. An event begins with its
// date, so the two can't be mixed up.
bool isStructuralLine(std::string_view line) {
  return line.starts_with("save;") || line.starts_with("undo;");
}

// The second argument carries the hash on from the part before. Holdings "ab" with balances "c"
// are hashed as "ab2|c", holdings "a" with "bc" as "a1|bc"; simply joined, both would be "abc".
std::uint64_t pairHash(std::string_view holdingsBytes, std::string_view balancesBytes) {
  // FNV-1a, with the holdings' length in between so that the split between the files counts.
  const std::uint64_t hash =
      fnv1a(std::to_string(holdingsBytes.size()) + "|", fnv1a(holdingsBytes));
  return fnv1a(balancesBytes, hash);
}

std::string pairHashText(std::optional<std::uint64_t> hash) {
  if (!hash)
    return "-";
  char buffer[20];
  // Padded with zeros to 16 digits, because parseStructural refuses any other length.
  std::snprintf(buffer, sizeof buffer, "%016llx", static_cast<unsigned long long>(*hash));
  return buffer;
}

// Trailing blanks are allowed, but the rest must have exactly the form "05.03.24".
std::optional<year_month_day> dateWithCentury(std::string_view ttmmjj, year_month_day today) {
  const std::string text = trimRight(ttmmjj);
  if (text.size() != 8 || text[2] != '.' || text[5] != '.')
    return std::nullopt;
  long d = 0, m = 0, yy = 0;
  if (!parseWholeField(std::string_view(text).substr(0, 2), d) ||
      !parseWholeField(std::string_view(text).substr(3, 2), m) ||
      !parseWholeField(std::string_view(text).substr(6, 2), yy) || yy < 0)
    return std::nullopt;
  const int todayYear = static_cast<int>(today.year());
  // With today in 2024, "24" gives 2024 and stays, while "25" gives 2025, lies after this year and
  // becomes 1925. Only years are compared, so a day later in the current year stays in this
  // century.
  int fullYear = todayYear - todayYear % 100 + static_cast<int>(yy);
  if (fullYear > todayYear)
    fullYear -= 100;
  const year_month_day date{year{fullYear}, month{static_cast<unsigned>(m)},
                            day{static_cast<unsigned>(d)}};
  // Refuses days that don't exist in the year just found, such as 29.02.23; the test must follow
  // the choice of century, since leap years depend on the full year.
  if (!date.ok())
    return std::nullopt;
  return date;
}

}  // namespace depot
