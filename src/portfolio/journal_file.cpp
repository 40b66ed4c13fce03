// The journal file: what is in force, the save's group, the portfolio rebuilt for a first
// journal, and undo.

#include "portfolio/journal_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>

#include "portfolio/booked_events.h"
#include "portfolio/holding_period.h"
#include "portfolio/journal_internal.h"
#include "portfolio/portfolio_files.h"
#include "strings/cp437.h"
#include "strings/string_helpers.h"
#include "system/clock.h"
#include "system/dos_paths.h"
#include "system/durable_writes.h"
#include "system/failures.h"
#include "system/record_files.h"

namespace depot {

namespace {

using namespace std::chrono;

// A journal of ten years of daily quotes of 50 holdings takes a few MB; this bounds what a
// reader takes into memory.
constexpr std::size_t JOURNAL_READ_LIMIT = std::size_t{1} << 30;
constexpr std::size_t HOLDINGS_READ_LIMIT = (MAX_HOLDINGS + 1) * POSITION_SIZE;
// Past the last save line, the save looks this far back for the group of the pair it replaces
// before it gives up (a chain broken by another program's change).
constexpr std::uint64_t PARENT_SEARCH_LIMIT = std::uint64_t{1} << 20;
constexpr std::size_t TAIL_CHUNK = 1 << 16;
// A further file kept with the pair holds some settings; more than this is not one.
constexpr std::size_t COMPANION_READ_LIMIT = 1 << 16;
// A save that rewrites the transactions file keeps all of it; the rewrite refuses longer ones.
constexpr std::size_t SALES_KEEP_LIMIT = std::size_t{64} << 20;

void syncFile(int fd, const std::string& path) {
  if (::fsync(fd) != 0)
    failErrno("cannot flush " + path);
}

void lockExclusively(int fd, const std::string& path) {
  while (::flock(fd, LOCK_EX) != 0) {
    if (errno != EINTR)
      failErrno("cannot lock " + path);
  }
}

// The save is handed today as "TT.MM.JJ"; its century is the clock's.
year_month_day todayOf(std::string_view dateText) {
  const year_month_day clock = calendarDay(systemDate());
  return dateWithCentury(dateText, clock).value_or(clock);
}

// Hidden names beside the journal, cut to fit a directory entry as the save's temporaries are.
std::string besideAsHidden(const std::string& posixPath, std::string_view tag) {
  return temporaryPathFor(posixPath, tag);
}

std::string generationPath(const std::string& journalPosix, long save) {
  return besideAsHidden(journalPosix, std::to_string(save));
}

std::string undoMarkerPath(const std::string& holdingsPosix) {
  return temporaryPathFor(holdingsPosix, "undo");
}

// The journal's target, beside the holdings file and under its real name when it is new.
std::string journalTarget(std::string_view holdingsPath) {
  return trustedTarget(companionBeside(resolvePath(holdingsPath), "jnl"));
}

std::string transactionsTarget(std::string_view holdingsPath) {
  return trustedTarget(companionBeside(resolvePath(holdingsPath), "tkt"));
}

std::uint64_t recordsIn(const std::string& transactionsPosix) {
  const FileStamp stamp = stampOf(transactionsPosix);
  return stamp.exists ? stamp.size / POSITION_SIZE : 0;
}

struct PairBytes {
  std::optional<std::string> holdings;  // none: no holdings file
  std::string balances;
  bool balancesExist = false;
  std::optional<std::uint64_t> hash() const {
    if (!holdings)
      return std::nullopt;
    return pairHash(*holdings, std::string_view(balances).substr(0, BALANCES_READ_LIMIT));
  }
};

PairBytes readPair(const std::string& holdingsPosix, const std::string& balancesPosix) {
  PairBytes pair;
  pair.holdings = readIfPresent(holdingsPosix, HOLDINGS_READ_LIMIT);
  if (const auto balances = readIfPresent(balancesPosix, BALANCES_READ_LIMIT)) {
    pair.balances = *balances;
    pair.balancesExist = true;
  }
  return pair;
}

std::vector<Position> readSales(const std::string& transactionsPosix, std::uint64_t from,
                                std::uint64_t to) {
  std::vector<Position> sales;
  if (to <= from)
    return sales;
  const FileDescriptor file(openRegularFile(transactionsPosix, O_RDONLY));
  std::string bytes((to - from) * POSITION_SIZE, '\0');
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::pread(file.get(), bytes.data() + done, bytes.size() - done,
                              static_cast<off_t>(from * POSITION_SIZE + done));
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0)
      failErrno("cannot read " + transactionsPosix);
    if (n == 0)
      break;
    done += static_cast<std::size_t>(n);
  }
  for (std::size_t k = 0; k + POSITION_SIZE <= done; k += POSITION_SIZE) {
    PositionBytes record{};
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(k), POSITION_SIZE, record.begin());
    sales.push_back(decodePosition(record));
  }
  return sales;
}

// ---- reading ----------------------------------------------------------------------------

struct Transition {
  Structural line;
  bool complete = true;
};
struct EventAt {
  int group = -1;  // index of its save line in transitions, -1 outside every group
  JournalEvent event;
};
struct ParsedJournal {
  std::vector<Transition> transitions;
  std::vector<EventAt> events;
};

struct Walk {
  std::vector<bool> inForce;       // by transition
  std::vector<std::size_t> saves;  // the save groups in force, newest first
  bool headFound = false;          // a line leaves the pair on disk
};

std::optional<std::size_t> latestSave(const ParsedJournal& parsed, std::size_t before, long n) {
  for (std::size_t k = before; k-- > 0;) {
    const Structural& s = parsed.transitions[k].line;
    if (s.save && s.number == n)
      return k;
  }
  return std::nullopt;
}

Walk walkBack(const ParsedJournal& parsed, std::optional<std::uint64_t> pair) {
  Walk walk;
  walk.inForce.assign(parsed.transitions.size(), false);
  std::size_t limit = parsed.transitions.size();
  bool first = true;
  while (pair) {
    std::optional<std::size_t> found;
    for (std::size_t k = limit; k-- > 0;) {
      const Transition& t = parsed.transitions[k];
      if (t.line.target() == pair && (!t.line.save || t.complete)) {
        found = k;
        break;
      }
    }
    if (!found)
      break;
    if (first)
      walk.headFound = true;
    first = false;
    const Transition& t = parsed.transitions[*found];
    pair = t.line.parent;
    if (t.line.save) {
      walk.inForce[*found] = true;
      walk.saves.push_back(*found);
      limit = *found;
    } else {
      limit = latestSave(parsed, *found, t.line.number).value_or(*found);
    }
  }
  return walk;
}

// A line to pass over; most lines begin with a digit, and that one look says so.
bool isBlankOrComment(std::string_view line) {
  for (const char c : line) {
    if (c != ' ' && c != '\t')
      return line.front() == '#';
  }
  return true;
}

// The journal's lines one after another, blank lines and comments passed over.
class JournalLines {
 public:
  explicit JournalLines(std::string_view text) : text_(text) {}
  // The next line without its line end; whole: it had one.
  bool next(std::string_view& line, long& number, bool& whole) {
    while (start_ < text_.size()) {
      ++number_;
      const std::size_t end = text_.find('\n', start_);
      whole = end != std::string_view::npos;
      line = text_.substr(start_, (whole ? end : text_.size()) - start_);
      start_ = whole ? end + 1 : text_.size();
      if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
      if (isBlankOrComment(line))
        continue;
      number = number_;
      return true;
    }
    return false;
  }

 private:
  std::string_view text_;
  std::size_t start_ = 0;
  long number_ = 0;
};

// The groups of a journal; with events, its event lines too, each with the group it stands in
// (one that cannot be read is left out).
ParsedJournal parseJournal(std::string_view text, bool withEvents) {
  ParsedJournal parsed;
  int open = -1;  // the group still taking lines
  long remaining = 0;
  const auto closeGroup = [&] {
    if (open >= 0 && remaining > 0)
      parsed.transitions[static_cast<std::size_t>(open)].complete = false;
    open = -1;
    remaining = 0;
  };
  JournalLines lines(text);
  std::string_view line;
  long number = 0;
  bool whole = true;
  Phrase why;
  JournalFieldScratch scratch;
  while (lines.next(line, number, whole)) {
    if (isStructuralLine(line)) {
      closeGroup();
      if (!whole)
        continue;
      if (const auto s = parseStructural(line, why)) {
        parsed.transitions.push_back({*s, true});
        if (s->save && s->count > 0) {
          open = static_cast<int>(parsed.transitions.size() - 1);
          remaining = s->count;
        }
      }
      continue;
    }
    // A last line without its line end was cut short: it never counts towards a group.
    if (!whole) {
      closeGroup();
      continue;
    }
    const int group = remaining > 0 ? open : -1;
    if (remaining > 0 && --remaining == 0)
      open = -1;
    if (!withEvents)
      continue;
    JournalEvent event;
    if (parseJournalLineInto(line, event, scratch, why))
      parsed.events.push_back({group, std::move(event)});
  }
  closeGroup();
  return parsed;
}

// A second pass over the lines, with the groups in force known from the first: every event line
// is read (a damaged one is named wherever it stands), and those in force are handed on one at a
// time, in one event whose texts keep their buffers.
JournalScan scanInForce(std::string_view text, std::string_view fileName,
                        std::optional<std::uint64_t> pair, const JournalEventSink& each) {
  const ParsedJournal structure = parseJournal(text, false);
  const Walk walk = walkBack(structure, pair);
  JournalScan scan;
  scan.exists = true;
  const auto problem = [&](long number, const Phrase& what) {
    scan.problems.push_back({std::string(fileName), number, what.english(), what});
  };
  std::size_t transitions = 0;  // structural lines read so far
  bool inForce = true;          // the group still taking lines is in force
  long remaining = 0;
  JournalLines lines(text);
  std::string_view line;
  long number = 0;
  bool whole = true;
  Phrase why;
  JournalEvent event;
  JournalFieldScratch scratch;
  while (lines.next(line, number, whole)) {
    if (isStructuralLine(line)) {
      remaining = 0;
      if (!whole) {
        problem(number, Phrase("the last line is incomplete"));
        continue;
      }
      if (const auto s = parseStructural(line, why)) {
        const std::size_t index = transitions++;
        if (s->save && s->count > 0) {
          remaining = s->count;
          inForce = walk.inForce[index];
        }
      } else {
        problem(number, why);
      }
      continue;
    }
    if (!whole) {
      remaining = 0;
      problem(number, Phrase("the last line is incomplete"));
      continue;
    }
    const bool counts = remaining > 0 ? inForce : true;
    if (remaining > 0)
      --remaining;
    if (parseJournalLineInto(line, event, scratch, why)) {
      if (counts)
        each(event);
    } else {
      problem(number, why);
    }
  }
  return scan;
}

std::string readJournalBytes(const std::string& journalPosix) {
  const FileDescriptor file(openRegularFile(journalPosix, O_RDONLY));
  return readAtMost(file.get(), JOURNAL_READ_LIMIT, journalPosix);
}

// ---- the save's group --------------------------------------------------------------------

// What a save needs of the journal, read from its end backwards: the last save's number, the
// sales count of the line that left the replaced pair, whether the last line is whole.
struct Tail {
  std::uint64_t size = 0;
  bool endsWithNewline = true;
  std::optional<long> lastSave;
  std::optional<std::uint64_t> lastSales;
  std::optional<std::uint64_t> parentSales;
};

Tail scanTail(int fd, const std::string& path, std::optional<std::uint64_t> parent) {
  Tail tail;
  tail.size = stampOfDescriptor(fd).size;
  std::uint64_t pos = tail.size;
  std::string buffer;  // the bytes [pos, pos + buffer.size()) not yet taken apart
  const auto readChunk = [&] {
    const std::uint64_t from = pos > TAIL_CHUNK ? pos - TAIL_CHUNK : 0;
    std::string chunk(pos - from, '\0');
    std::size_t done = 0;
    while (done < chunk.size()) {
      const ssize_t n =
          ::pread(fd, chunk.data() + done, chunk.size() - done, static_cast<off_t>(from + done));
      if (n < 0 && errno == EINTR)
        continue;
      if (n <= 0)
        failErrno("cannot read " + path);
      done += static_cast<std::size_t>(n);
    }
    buffer = chunk + buffer;
    pos = from;
  };
  if (tail.size == 0)
    return tail;
  readChunk();
  tail.endsWithNewline = buffer.back() == '\n';
  if (tail.endsWithNewline) {
    buffer.pop_back();
  } else {
    // A torn last line is no line of ours.
    std::size_t cut = buffer.rfind('\n');
    while (cut == std::string::npos && pos > 0) {
      readChunk();
      cut = buffer.rfind('\n');
    }
    if (cut == std::string::npos)
      return tail;
    buffer.resize(cut);
  }
  long linesAfter = 0;  // event lines between this line and the structural line after it
  std::uint64_t scannedPastLastSave = 0;
  for (;;) {
    std::size_t cut = buffer.rfind('\n');
    while (cut == std::string::npos && pos > 0) {
      readChunk();
      cut = buffer.rfind('\n');
    }
    const bool atStart = cut == std::string::npos;
    std::string line = atStart ? buffer : buffer.substr(cut + 1);
    buffer.resize(atStart ? 0 : cut);
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    if (tail.lastSave)
      scannedPastLastSave += line.size() + 1;
    if (isStructuralLine(line)) {
      Phrase why;
      if (const auto s = parseStructural(line, why)) {
        if (!tail.lastSales)
          tail.lastSales = s->sales;
        if (s->save && !tail.lastSave)
          tail.lastSave = s->number;
        const bool complete = !s->save || linesAfter >= s->count;
        if (!tail.parentSales && parent && s->target() == parent && complete)
          tail.parentSales = s->sales;
      }
      linesAfter = 0;
    } else if (!isBlankOrComment(line)) {
      ++linesAfter;
    }
    if (tail.lastSave && (tail.parentSales || !parent))
      break;
    if (scannedPastLastSave > PARENT_SEARCH_LIMIT || atStart)
      break;
  }
  return tail;
}

using Companions = std::vector<std::pair<std::string, std::optional<std::string>>>;

// The further files of KEPT_COMPANIONS as they are now, by ending.
Companions keptCompanions(std::string_view holdingsPath) {
  Companions files;
  for (const std::string_view ending : KEPT_COMPANIONS) {
    // One that cannot be read (another user's link, a FIFO) is not kept, and undo leaves it be.
    try {
      const std::string path = trustedTarget(companionBeside(resolvePath(holdingsPath), ending));
      files.emplace_back(std::string(ending), readIfPresent(path, COMPANION_READ_LIMIT));
    } catch (const std::system_error&) {
    }
  }
  return files;
}

// The transactions file's bytes, for a save that replaces it whole (none: there was none).
struct KeptSales {
  std::optional<std::string> bytes;
};

std::string generationText(long save, std::optional<std::uint64_t> result, const PairBytes& pair,
                           const Companions& further, std::uint64_t sales,
                           const std::optional<KeptSales>& whole) {
  std::string text =
      "depot-undo 1\nsave " + std::to_string(save) + " " + pairHashText(result) + "\n";
  const auto entry = [&](std::string_view ending, const std::optional<std::string>& bytes) {
    if (!bytes) {
      text += std::string(ending) + " -\n";
      return;
    }
    text += std::string(ending) + " " + std::to_string(bytes->size()) + "\n" + *bytes + "\n";
  };
  entry("dpt", pair.holdings);
  entry("mem", pair.balancesExist ? std::optional<std::string>(pair.balances) : std::nullopt);
  for (const auto& [ending, bytes] : further)
    entry(ending, bytes);
  // Undo puts these back in place of cutting the file to its earlier length.
  if (whole)
    entry("sales", whole->bytes);
  text += "tkt " + std::to_string(sales) + "\n";
  // Written without waiting for the disk: a power cut may leave it short or empty, and the sum
  // then tells undo that this state is not kept.
  return text + "sum " + pairHashText(pairHash(text, "")) + "\n";
}

struct Generation {
  long save = 0;
  std::optional<std::uint64_t> result;
  PairBytes pair;
  Companions further;
  std::uint64_t sales = 0;
  std::optional<KeptSales> wholeSales;  // the save replaced the transactions file
};

std::optional<Generation> parseGeneration(std::string_view text) {
  Generation generation;
  std::size_t pos = 0;
  const auto nextLine = [&]() -> std::optional<std::string_view> {
    const std::size_t end = text.find('\n', pos);
    if (end == std::string_view::npos)
      return std::nullopt;
    const std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    return line;
  };
  const auto number = [](std::string_view field, std::uint64_t& value, int base = 10) {
    const auto [end, error] =
        std::from_chars(field.data(), field.data() + field.size(), value, base);
    return error == std::errc() && end == field.data() + field.size();
  };
  if (nextLine() != "depot-undo 1")
    return std::nullopt;
  const auto saveLine = nextLine();
  if (!saveLine || !saveLine->starts_with("save "))
    return std::nullopt;
  const std::string_view saveFields = saveLine->substr(5);
  const std::size_t blank = saveFields.find(' ');
  std::uint64_t value = 0;
  if (blank == std::string_view::npos || !number(saveFields.substr(0, blank), value))
    return std::nullopt;
  generation.save = static_cast<long>(value);
  if (saveFields.substr(blank + 1) != "-") {
    if (!number(saveFields.substr(blank + 1), value, 16))
      return std::nullopt;
    generation.result = value;
  }
  for (;;) {
    const auto line = nextLine();
    if (!line)
      return std::nullopt;
    const std::size_t space = line->find(' ');
    if (space == std::string_view::npos)
      return std::nullopt;
    const std::string_view ending = line->substr(0, space);
    const std::string_view size = line->substr(space + 1);
    if (ending == "tkt") {
      if (!number(size, generation.sales))
        return std::nullopt;
      const std::string_view sum = text.substr(pos);
      if (sum != "sum " + pairHashText(pairHash(text.substr(0, pos), "")) + "\n")
        return std::nullopt;
      return generation;
    }
    std::optional<std::string> bytes;
    if (size != "-") {
      if (!number(size, value) || pos + value + 1 > text.size() || text[pos + value] != '\n')
        return std::nullopt;
      bytes = std::string(text.substr(pos, value));
      pos += value + 1;
    }
    if (ending == "dpt") {
      generation.pair.holdings = bytes;
    } else if (ending == "mem") {
      generation.pair.balancesExist = bytes.has_value();
      generation.pair.balances = bytes.value_or("");
    } else if (ending == "sales") {
      generation.wholeSales = KeptSales{bytes};
    } else {
      generation.further.emplace_back(std::string(ending), bytes);
    }
  }
}

std::string groupText(const Structural& line, const std::vector<JournalEvent>& events) {
  std::string text = formatStructural(line) + "\n";
  for (const JournalEvent& event : events)
    text += formatJournalLine(event) + "\n";
  return text;
}

}  // namespace

std::optional<std::string> readIfPresent(const std::string& posixPath, std::size_t limit) {
  int fd = -1;
  try {
    fd = openRegularFile(posixPath, O_RDONLY);
  } catch (const std::system_error& failure) {
    if (failure.code() == std::errc::no_such_file_or_directory)
      return std::nullopt;
    throw;
  }
  const FileDescriptor file(fd);
  return readAtMost(file.get(), limit, posixPath);
}

// ---- the rebuilt journal ----------------------------------------------------------------

JournalEvent saleEvent(const Position& record, year_month_day today) {
  JournalEvent event;
  event.kind = JournalKind::sale;
  event.holding = cp437::toUtf8(trimRight(fieldText(record.name)));
  event.date = dateWithCentury(fieldText(record.saleDate), today).value_or(today);
  // As the holding period counts it: the purchase lies before the sale, not merely before today.
  event.purchaseDate = dateWithCentury(fieldText(record.buyDate), event.date).value_or(event.date);
  event.quantity = record.quantity;
  event.price = record.currentQuote;
  event.expenses = record.saleExpenses;
  event.amount = static_cast<float>(record.quantity * static_cast<double>(record.currentQuote) -
                                    static_cast<double>(record.saleExpenses));
  event.monthsHeld = monthsHeld(fieldText(record.buyDate), fieldText(record.saleDate)).total();
  return event;
}

std::vector<JournalEvent> reconstructEvents(std::string_view holdingsBytes,
                                            std::string_view balancesBytes,
                                            const std::vector<Position>& sales,
                                            year_month_day today) {
  const Balances balances = parseBalancesLine(balancesBytes);
  const year_month_day balancesDate = dateWithCentury(balances.date, today).value_or(today);
  std::vector<Position> holdings;
  for (std::size_t k = 0; k + POSITION_SIZE <= holdingsBytes.size(); k += POSITION_SIZE) {
    PositionBytes record{};
    std::copy_n(holdingsBytes.begin() + static_cast<std::ptrdiff_t>(k), POSITION_SIZE,
                record.begin());
    holdings.push_back(decodePosition(record));
  }
  std::vector<JournalEvent> events;
  year_month_day earliest = balancesDate;
  const auto seen = [&](year_month_day date) { earliest = std::min(earliest, date); };
  for (const Position& holding : holdings) {
    JournalEvent event;
    event.kind = JournalKind::purchase;
    event.holding = cp437::toUtf8(trimRight(fieldText(holding.name)));
    event.date = dateWithCentury(fieldText(holding.buyDate), today).value_or(balancesDate);
    event.quantity = holding.quantity;
    event.price = holding.buyPrice;
    event.expenses = holding.buyExpenses;
    event.target = holding.targetPrice;
    seen(event.date);
    events.push_back(event);
  }
  for (const Position& record : sales) {
    events.push_back(saleEvent(record, today));
    seen(events.back().date);
    seen(events.back().purchaseDate);
  }
  for (const Position& holding : holdings) {
    JournalEvent event;
    event.kind = JournalKind::quote;
    event.holding = cp437::toUtf8(trimRight(fieldText(holding.name)));
    event.date = balancesDate;
    event.price = holding.currentQuote;
    events.push_back(event);
  }
  std::stable_sort(events.begin(), events.end(),
                   [](const JournalEvent& a, const JournalEvent& b) { return a.date < b.date; });
  if (balances.paidInCapital != 0) {
    JournalEvent capital;
    capital.kind = JournalKind::capital;
    capital.date = earliest;
    capital.amount = balances.paidInCapital;
    events.insert(events.begin(), capital);
  }
  for (JournalEvent& event : events)
    event.note = std::string(RECONSTRUCTED_NOTE);
  return events;
}

// ---- public ------------------------------------------------------------------------------

std::string journalPathFor(std::string_view holdingsPath) {
  return journalTarget(holdingsPath);
}

JournalScan forEachEventInForceText(std::string_view text, std::string_view fileName,
                                    std::optional<std::uint64_t> pair,
                                    const JournalEventSink& each) {
  return scanInForce(text, fileName, pair, each);
}

JournalInForce readJournalInForce(std::string_view holdingsPath) {
  finishInterruptedSave(holdingsPath);
  JournalInForce journal;
  journal.path = journalTarget(holdingsPath);
  try {
    journal.text = readJournalBytes(journal.path);
  } catch (const std::system_error& failure) {
    if (failure.code() == std::errc::no_such_file_or_directory)
      return {};
    throw;
  }
  journal.exists = true;
  const std::string holdingsPosix = trustedTarget(resolvePath(holdingsPath));
  const std::string balancesPosix = trustedTarget(resolvePath(companionPath(holdingsPath, "mem")));
  journal.pair = readPair(holdingsPosix, balancesPosix).hash();
  return journal;
}

JournalScan forEachEventInForce(const JournalInForce& journal, const JournalEventSink& each) {
  if (!journal.exists)
    return {};
  return scanInForce(journal.text, journal.path, journal.pair, each);
}

JournalScan forEachEventInForce(std::string_view holdingsPath, const JournalEventSink& each) {
  return forEachEventInForce(readJournalInForce(holdingsPath), each);
}

JournalRead readJournalText(std::string_view text, std::string_view fileName,
                            std::optional<std::uint64_t> pair) {
  JournalRead read;
  JournalScan scan = scanInForce(text, fileName, pair,
                                 [&](const JournalEvent& event) { read.events.push_back(event); });
  read.exists = scan.exists;
  read.problems = std::move(scan.problems);
  return read;
}

JournalRead readJournal(std::string_view holdingsPath) {
  JournalRead read;
  const JournalInForce journal = readJournalInForce(holdingsPath);
  // Room for a line's event on every line: the events of a long journal are not moved again
  // and again as they come.
  read.events.reserve(
      static_cast<std::size_t>(std::count(journal.text.begin(), journal.text.end(), '\n')) + 1);
  JournalScan scan = forEachEventInForce(
      journal, [&](const JournalEvent& event) { read.events.push_back(event); });
  read.exists = scan.exists;
  read.problems = std::move(scan.problems);
  return read;
}

std::unique_ptr<JournalLock> journalBeforeCommit(
    const Portfolio& portfolio, std::string_view holdingsPath, const std::string& holdingsPosix,
    const std::string& balancesPosix, std::string_view newHoldings, std::string_view newBalances,
    std::string_view dateText, bool replacesSales) {
  const year_month_day today = todayOf(dateText);
  const std::string journal = journalTarget(holdingsPath);
  const std::string transactions = transactionsTarget(holdingsPath);
  const PairBytes old = readPair(holdingsPosix, balancesPosix);
  const std::uint64_t salesNow = recordsIn(transactions);
  const std::optional<std::uint64_t> result = pairHash(
      newHoldings, newBalances.substr(0, std::min(newBalances.size(), BALANCES_READ_LIMIT)));
  // The save goes on from the pair this portfolio was read from, when it is this pair; a pair
  // that another program wrote meanwhile is overwritten, and its line is not the parent.
  std::optional<std::uint64_t> parent = old.hash();
  if (portfolio.filesOnDisk && portfolio.filesOnDisk->contents &&
      portfolio.filesOnDisk->holdingsTarget == placeOf(holdingsPosix))
    parent = portfolio.filesOnDisk->contents;

  std::unique_ptr<JournalLock> lock;
  std::string text;
  long save = 1;
  std::uint64_t baseline = 0;
  int fd = -1;
  try {
    fd = openRegularFile(journal, O_RDWR | O_APPEND);
  } catch (const std::system_error& failure) {
    if (failure.code() != std::errc::no_such_file_or_directory)
      throw;
  }
  if (fd >= 0) {
    lock = std::make_unique<JournalLock>(fd);
    lockExclusively(fd, journal);
    const Tail tail = scanTail(fd, journal, parent);
    if (tail.size == 0)
      text = std::string(JOURNAL_HEADER) + "\n";
    else if (!tail.endsWithNewline)
      text = "\n";
    save = tail.lastSave.value_or(0) + 1;
    baseline = tail.parentSales.value_or(tail.lastSales.value_or(0));
  } else {
    // A first journal: opened with what the files know, so that its history starts where the
    // portfolio stands.
    text = std::string(JOURNAL_HEADER) + "\n";
    if (old.holdings) {
      const std::vector<JournalEvent> rebuilt = reconstructEvents(
          *old.holdings, old.balances, readSales(transactions, 0, salesNow), today);
      Structural opening;
      opening.number = 0;
      opening.result = old.hash();
      opening.sales = salesNow;
      opening.count = static_cast<long>(rebuilt.size());
      text += groupText(opening, rebuilt);
      baseline = salesNow;
      parent = old.hash();
    }
  }
  // Saved under a new name, the portfolio's history stays with the pair it was read from or
  // saved as; the bookings since then alone would tell the new journal a story that never
  // happened (holdings never bought, a purchase paid in that the cash covered). It opens with
  // what the pair being written holds instead.
  const bool savedAsNewName = fd < 0 && !old.holdings && portfolio.filesOnDisk &&
                              portfolio.filesOnDisk->holdingsTarget != placeOf(holdingsPosix);

  std::vector<JournalEvent> events;
  if (savedAsNewName) {
    events =
        reconstructEvents(newHoldings, newBalances, readSales(transactions, 0, salesNow), today);
  } else {
    // The transactions file is the record of every sale: each one appended since the last
    // save is written from it, and none twice.
    for (const Position& record : readSales(transactions, baseline, salesNow))
      events.push_back(saleEvent(record, today));
    for (const JournalEvent& event : portfolio.unsavedEvents) {
      if (event.kind != JournalKind::sale)
        events.push_back(event);
    }
  }
  Structural line;
  line.number = save;
  line.parent = parent;
  line.result = result;
  line.sales = salesNow;
  line.count = static_cast<long>(events.size());
  text += groupText(line, events);

  // The pair now on disk, for undo; a leftover of a save that never wrote its group goes.
  const std::string generation = generationPath(journal, save);
  if (isOwnLeftover(generation))
    removeIfPresent(generation);
  if (old.holdings) {
    // Only for undo: it does not wait for the disk, and a state a power cut took is refused.
    std::optional<KeptSales> whole;
    if (replacesSales) {
      whole.emplace();
      whole->bytes = readIfPresent(transactions, SALES_KEEP_LIMIT + 1);
      if (whole->bytes && whole->bytes->size() > SALES_KEEP_LIMIT)
        throw std::system_error(std::make_error_code(std::errc::file_too_large), transactions);
    }
    FileDescriptor file(createExclusively(generation));
    writeAll(file.get(),
             generationText(save, result, old, keptCompanions(holdingsPath), baseline, whole),
             generation);
    file.close(generation);
  }
  if (save > UNDO_DEPTH) {
    const std::string oldest = generationPath(journal, save - UNDO_DEPTH);
    if (isOwnLeftover(oldest))
      removeIfPresent(oldest);
  }

  if (lock) {
    writeAll(lock->file.get(), text, journal);
    syncFile(lock->file.get(), journal);
  } else {
    // Created whole under a hidden name and linked into place, which fails when anything is
    // there: a kill never leaves a journal without its opening lines.
    const std::string fresh = besideAsHidden(journal, "new");
    if (isOwnLeftover(fresh))
      removeIfPresent(fresh);
    writeFileDurably(fresh, text, holdingsPosix);
    if (::link(fresh.c_str(), journal.c_str()) != 0) {
      const int error = errno;
      ::unlink(fresh.c_str());
      throw std::system_error(error, std::generic_category(), "cannot create " + journal);
    }
    ::unlink(fresh.c_str());
    lock = std::make_unique<JournalLock>(openRegularFile(journal, O_RDWR | O_APPEND));
    lockExclusively(lock->file.get(), journal);
    syncDirectoryOf(journal);
  }
  return lock;
}

namespace {

// A further file put back as it was before the save taken back, or removed when there was none.
void restoreCompanion(const std::string& path, const std::optional<std::string>& bytes) {
  if (!bytes) {
    removeIfPresent(path);
    syncDirectoryOf(path);
    return;
  }
  requireReplaceable(path);
  const std::string temporary = temporaryPathFor(path, "undo");
  if (isOwnLeftover(temporary))
    removeIfPresent(temporary);
  writeFileDurably(temporary, *bytes, path);
  renameDurably(temporary, path);
}

// The marker of an undo past its commit point: "HASH RECORDS", the transactions file, the kept
// state, then "ENDING PATH" for each further file to put back; "sales PATH" when the
// transactions file is put back whole instead of cut.
std::string undoMarkerText(std::uint64_t hash, std::uint64_t records,
                           const std::string& transactions, const std::string& generation,
                           const Companions& further, bool wholeSales,
                           std::string_view holdingsPath) {
  std::string text = pairHashText(hash) + " " + std::to_string(records) + "\n" + transactions +
                     "\n" + generation + "\n";
  if (wholeSales)
    text += "sales " + transactions + "\n";
  for (const auto& [ending, bytes] : further) {
    if (std::find(KEPT_COMPANIONS.begin(), KEPT_COMPANIONS.end(), ending) != KEPT_COMPANIONS.end())
      text += ending + " " + trustedTarget(resolvePath(companionPath(holdingsPath, ending))) + "\n";
  }
  return text;
}

}  // namespace

void finishInterruptedUndo(const std::string& holdingsPosix, const std::string& balancesPosix) {
  const std::string marker = undoMarkerPath(holdingsPosix);
  if (!isOwnLeftover(marker))
    return;
  const std::optional<std::string> text = readIfPresent(marker, 1 << 16);
  if (!text)
    return;
  std::vector<std::string> lines;
  for (std::size_t start = 0; start < text->size();) {
    const std::size_t end = std::min(text->find('\n', start), text->size());
    lines.push_back(text->substr(start, end - start));
    start = end + 1;
  }
  std::uint64_t hash = 0, records = 0;
  const std::size_t blank = lines.empty() ? std::string::npos : lines[0].find(' ');
  const bool readable =
      lines.size() >= 3 && blank != std::string::npos &&
      std::from_chars(lines[0].data(), lines[0].data() + blank, hash, 16).ec == std::errc() &&
      std::from_chars(lines[0].data() + blank + 1, lines[0].data() + lines[0].size(), records).ec ==
          std::errc();
  // Only an undo that reached its commit point is finished; one that did not changed nothing.
  if (readable && readPair(holdingsPosix, balancesPosix).hash() == hash) {
    const std::string& transactions = lines[1];
    std::optional<Generation> generation;
    if (isOwnLeftover(lines[2])) {
      if (const auto bytes = readIfPresent(lines[2], JOURNAL_READ_LIMIT))
        generation = parseGeneration(*bytes);
    }
    const bool wholeSales =
        std::find(lines.begin() + 3, lines.end(), "sales " + transactions) != lines.end();
    if (wholeSales) {
      // The save taken back rewrote every record (the change to euro): cutting would leave its
      // records beside the pair before it.
      if (generation && generation->wholeSales)
        restoreCompanion(transactions, generation->wholeSales->bytes);
    } else if (stampOf(transactions).size > records * POSITION_SIZE) {
      const FileDescriptor file(openRegularFile(transactions, O_WRONLY));
      if (::ftruncate(file.get(), static_cast<off_t>(records * POSITION_SIZE)) != 0)
        failErrno("cannot cut " + transactions);
      syncFile(file.get(), transactions);
    }
    for (std::size_t k = 3; generation && k < lines.size(); ++k) {
      const std::size_t space = lines[k].find(' ');
      if (space == std::string::npos)
        continue;
      const std::string ending = lines[k].substr(0, space);
      for (const auto& [kept, bytes] : generation->further) {
        if (kept == ending)
          restoreCompanion(lines[k].substr(space + 1), bytes);
      }
    }
  }
  removeIfPresent(marker);
}

UndoneSave undoLastSave(std::string_view holdingsPath, bool dryRun) {
  finishInterruptedSave(holdingsPath);
  const std::string journal = journalTarget(holdingsPath);
  int fd = -1;
  try {
    fd = openRegularFile(journal, O_RDWR | O_APPEND);
  } catch (const std::system_error& failure) {
    if (failure.code() == std::errc::no_such_file_or_directory)
      throw UndoRefused("there is no journal, so no save to take back");
    throw;
  }
  // The journal is read here without its lock, and the pair without the pair's lock: the
  // restore below writes only over the pair as stamped here, and appends only to the journal
  // as long as it was read here, both decided under the locks, in the order the save takes them.
  const FileDescriptor file(fd);
  const std::string holdingsPosix = trustedTarget(resolvePath(holdingsPath));
  const std::string balancesPosix = trustedTarget(resolvePath(companionPath(holdingsPath, "mem")));
  const std::string transactions = transactionsTarget(holdingsPath);

  const std::optional<PairStamp> seen = pairOnDisk(holdingsPath);
  const std::string text = readAtMost(fd, JOURNAL_READ_LIMIT, journal);
  const ParsedJournal parsed = parseJournal(text, true);
  const PairBytes now = readPair(holdingsPosix, balancesPosix);
  // A history entered by hand has no save yet, so nothing on disk can be matched to one.
  if (parsed.transitions.empty())
    throw UndoRefused("no save to take back: the journal records none yet");
  const Walk walk = walkBack(parsed, now.hash());
  if (!walk.headFound)
    throw UndoRefused(
        "the files are not those of the last save (another program changed them since); "
        "nothing was changed");
  if (walk.saves.empty())
    throw UndoRefused("no save left to take back");
  const std::size_t head = walk.saves.front();
  const Transition& last = parsed.transitions[head];
  if (last.line.number == 0 || !last.line.parent)
    throw UndoRefused("no save left to take back: the journal begins here");
  const std::uint64_t salesNow = recordsIn(transactions);
  if (salesNow != last.line.sales)
    throw UndoRefused(
        "sales were booked since the last save and are not saved yet; nothing was changed");

  const std::string generationFile = generationPath(journal, last.line.number);
  std::optional<std::string> generationBytes;
  if (isOwnLeftover(generationFile))
    generationBytes = readIfPresent(generationFile, JOURNAL_READ_LIMIT);
  const std::optional<Generation> generation =
      generationBytes ? parseGeneration(*generationBytes) : std::nullopt;
  if (!generation || generation->save != last.line.number || generation->result != last.line.result)
    throw UndoRefused(Phrase("the state before save %1 is no longer kept; nothing was changed",
                             {std::to_string(last.line.number)}));
  if (!generation->pair.holdings || !generation->pair.balancesExist)
    throw UndoRefused(Phrase("the portfolio did not exist before save %1; nothing was changed",
                             {std::to_string(last.line.number)}));

  UndoneSave undone;
  undone.save = last.line.number;
  for (const EventAt& at : parsed.events) {
    if (at.group == static_cast<int>(head))
      undone.events.push_back(at.event);
  }
  undone.salesRemoved = salesNow > generation->sales ? salesNow - generation->sales : 0;
  if (dryRun)
    return undone;

  Structural line;
  line.save = false;
  line.number = last.line.number;
  line.parent = generation->pair.hash();
  line.result = last.line.result;
  line.sales = std::min(salesNow, generation->sales);
  const std::string marker = undoMarkerPath(holdingsPosix);
  const auto beforeCommit = [&](const std::string&, const std::string&) {
    lockExclusively(fd, journal);
    if (stampOfDescriptor(fd).size != text.size() || recordsIn(transactions) != salesNow)
      throw UndoRefused("the portfolio was saved meanwhile; nothing was changed");
    if (isOwnLeftover(marker))
      removeIfPresent(marker);
    writeFileDurably(
        marker,
        undoMarkerText(*line.parent, line.sales, transactions, generationFile, generation->further,
                       generation->wholeSales.has_value(), holdingsPath),
        holdingsPosix);
    writeAll(fd, formatStructural(line) + "\n", journal);
    syncFile(fd, journal);
  };
  try {
    writePairBytes(holdingsPath, *generation->pair.holdings, generation->pair.balances,
                   beforeCommit, seen);
  } catch (const PairChangedMeanwhile&) {
    throw UndoRefused("the files were changed meanwhile; nothing was changed");
  }
  // Past the commit point: the transactions file is cut back (or put back whole) and the further
  // files put back as the marker says.
  finishInterruptedSave(holdingsPath);
  return undone;
}

}  // namespace depot
