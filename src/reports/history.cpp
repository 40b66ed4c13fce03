/*
 * Turns journal events into a chronological listing as a table, CSV or JSON. Events come in either
 * as a vector, which a HistorySelection filters into a list of pointers, or from a HistoryEvents,
 * which holds them packed in one byte string with repeated texts stored once. Either way the
 * events are put in date order, a row callback fills the cells through fillRow when that row is
 * wanted, and emitRows picks the format and feeds the sink. add and get share a byte layout, and
 * Column and historyColumns an order, so change each pair together.
 */
#include "reports/history.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <numeric>
#include <optional>

#include "strings/cp437.h"
#include "strings/string_helpers.h"

namespace depot {

namespace {

using Kind = ReadoutCell::Kind;

// The rate of the change to the euro has five decimals (1.95583); two would lose it.
constexpr int RATE_DECIMALS = 5;

void money(ReadoutCell& cell, double value) {
  setNumberCell(cell, value);
}

void whole(ReadoutCell& cell, double value) {
  setNumberCell(cell, value, 0);
}

// The name as a user would type it to find the holding: CP437 as the screens have it, without
// trailing blanks, in lower case; none for a name with characters CP437 lacks, which only
// matches as it is written.
std::optional<std::string> nameKey(std::string_view utf8) {
  const std::string cp437Text = cp437::fromUtf8(utf8);
  // A name that does not survive the round trip has characters CP437 lacks; without this test two
  // different names could end up with the same key.
  if (cp437::toUtf8(cp437Text) != utf8)
    return std::nullopt;
  return toLower(trimRight(cp437Text));
}

std::optional<std::chrono::year_month_day> dayOf(int year, int month, int day) {
  const std::chrono::year_month_day date{std::chrono::year{year},
                                         std::chrono::month{static_cast<unsigned>(month)},
                                         std::chrono::day{static_cast<unsigned>(day)}};
  // The calendar check depends on month and year together: 29.02.2024 passes, 29.02.2023 gives
  // none.
  if (!date.ok())
    return std::nullopt;
  return date;
}

// The digits of text[at, at + count), or -1.
int digitsAt(std::string_view text, std::size_t at, std::size_t count) {
  // The caller makes sure that at + count lies within the text. Signs and blanks count as
  // non-digits, so -1 cannot be mistaken for a parsed value.
  int value = 0;
  for (std::size_t k = at; k < at + count; ++k) {
    if (text[k] < '0' || text[k] > '9')
      return -1;
    value = value * 10 + (text[k] - '0');
  }
  return value;
}

// Positions of the cells in a row. They are tied to the headings of historyColumns by order alone,
// so a column is inserted at the same place in both.
enum Column {
  DATE,
  KIND,
  HOLDING,
  QUANTITY,
  PRICE,
  EXPENSES,
  AMOUNT,
  PAID_IN,
  TARGET,
  MONTHS,
  PURCHASE_DATE,
  NOTE,
  COLUMNS
};

// TEXT is for the program's own CP437 words and UTF8 for texts out of the journal; the wrong kind
// would garble umlauts.
void setText(ReadoutCell& cell, Kind kind, std::string_view text) {
  cell.kind = kind;
  cell.text.assign(text);
}

// YYYY-MM-DD; isoDate's ten characters fit in a string's own room, so the cell's buffer is kept
// from row to row.
void setDate(ReadoutCell& cell, std::chrono::year_month_day date) {
  cell.kind = Kind::TEXT;
  cell.text = isoDate(date);
}

// Every cell of the event's row; the row's cells are used again from row to row.
void fillRow(const JournalEvent& e, std::vector<ReadoutCell>& row) {
  // The cells still hold the previous row. Without this reset a quote after a sale would show the
  // sale's quantity and expenses; clear() empties the strings but leaves their buffers for reuse.
  for (ReadoutCell& cell : row) {
    cell.kind = Kind::NONE;
    cell.text.clear();
    cell.iso.clear();
  }
  setDate(row[DATE], e.date);
  setText(row[KIND], Kind::TEXT, kindWord(e.kind));
  if (!e.holding.empty())
    setText(row[HOLDING], Kind::UTF8, e.holding);
  if (!e.note.empty())
    setText(row[NOTE], Kind::UTF8, e.note);
  switch (e.kind) {
    case JournalKind::purchase:
      whole(row[QUANTITY], e.quantity);
      money(row[PRICE], e.price);
      money(row[EXPENSES], e.expenses);
      // For a purchase, amount is the money paid in, so it goes under PAID_IN and the AMOUNT cell
      // stays empty.
      money(row[PAID_IN], e.amount);
      money(row[TARGET], e.target);
      break;
    case JournalKind::sale:
      whole(row[QUANTITY], e.quantity);
      money(row[PRICE], e.price);
      money(row[EXPENSES], e.expenses);
      money(row[AMOUNT], e.amount);
      whole(row[MONTHS], e.monthsHeld);
      setDate(row[PURCHASE_DATE], e.purchaseDate);
      break;
    case JournalKind::dividend:
    case JournalKind::subscription:
    case JournalKind::capital:
      money(row[AMOUNT], e.amount);
      break;
    case JournalKind::quote:
      money(row[PRICE], e.price);
      break;
    case JournalKind::target:
      // A target event carries the new target in its price field, not in target, which belongs to
      // purchases.
      money(row[TARGET], e.price);
      break;
    case JournalKind::currency:
      // Replaces the note set above: the event's text comes first, then the note after a blank, so
      // "A" with the note "B" reads "A B".
      setText(row[NOTE], Kind::UTF8, e.text + (e.note.empty() ? "" : " " + e.note));
      break;
    case JournalKind::euroConversion:
      // The conversion rate travels in amount but is shown in the price column.
      setNumberCell(row[PRICE], e.amount, RATE_DECIMALS);
      break;
  }
}

std::vector<ReadoutColumn> historyColumns() {
  return {{"date", "Datum"},
          {"kind", "Art"},
          {"holding", "Aktie"},
          {"quantity", "Stk"},
          {"price", "Kurs"},
          {"expenses", "Spesen"},
          {"amount", "Betrag"},
          {"paidIn", "Einzahlung"},
          {"target", "Kursziel"},
          {"monthsHeld", "Monate"},
          {"purchaseDate", "Kaufdatum"},
          {"note", "Bemerkung"}};
}

// The selected events, oldest first (events of one day in the order they were booked).
std::vector<const JournalEvent*> selectedInOrder(const std::vector<JournalEvent>& events,
                                                 const HistoryFilter& filter) {
  // The pointers refer into events, which must stay unchanged while the result is in use.
  std::vector<const JournalEvent*> selected;
  selected.reserve(events.size());
  const HistorySelection selection(filter);
  for (const JournalEvent& event : events) {
    if (selection(event))
      selected.push_back(&event);
  }
  // Compares days alone, so events of one day count as equal and the stable sort leaves them in
  // booking order.
  const auto earlier = [](const JournalEvent* a, const JournalEvent* b) {
    return a->date < b->date;
  };
  // A journal is mostly in the order of its days already.
  if (!std::is_sorted(selected.begin(), selected.end(), earlier))
    std::stable_sort(selected.begin(), selected.end(), earlier);
  return selected;
}

}  // namespace

// The filter is kept by reference and must outlive the selection. The key stays empty both without
// a holding filter and for a name CP437 cannot write.
HistorySelection::HistorySelection(const HistoryFilter& filter)
    : filter_(filter), key_(filter.holding ? nameKey(*filter.holding) : std::nullopt) {}

bool HistorySelection::operator()(const JournalEvent& event) const {
  if (filter_.from && event.date < *filter_.from)
    return false;
  if (filter_.to && event.date > *filter_.to)
    return false;
  if (!filter_.holding)
    return true;
  // An event of the portfolio as a whole has no holding, so it drops out once a holding is asked
  // for.
  if (event.holding.empty())
    return false;
  // The exact comparison comes first: it spares the conversion and is the one way a name outside
  // CP437 can match. The test of key_ is needed because two such names both have an empty key, and
  // two empty optionals compare equal.
  return event.holding == *filter_.holding || (key_ && nameKey(event.holding) == key_);
}

bool isSelected(const JournalEvent& event, const HistoryFilter& filter) {
  return HistorySelection(filter)(event);
}

std::string_view kindWord(JournalKind kind) {
  switch (kind) {
    case JournalKind::purchase:
      return "Kauf";
    case JournalKind::sale:
      return "Verkauf";
    case JournalKind::dividend:
      return "Dividende";
    case JournalKind::subscription:
      return "Bezugsrecht";
    case JournalKind::capital:
      return "Grundkapital";
    case JournalKind::quote:
      return "Kurs";
    case JournalKind::target:
      return "Kursziel";
    case JournalKind::currency:
      // The other words are plain ASCII and read the same in either encoding; the umlaut needs the
      // _cp literal to come out as CP437.
      return "Währung"_cp;
    case JournalKind::euroConversion:
      return "Euro";
  }
  return "?";
}

std::optional<std::chrono::year_month_day> parseDateArgument(std::string_view text) {
  // Both forms are exactly ten characters long, and this check is what keeps the fixed positions
  // read below inside the text.
  if (text.size() != 10)
    return std::nullopt;
  if (text[4] == '-' && text[7] == '-') {
    const int year = digitsAt(text, 0, 4), month = digitsAt(text, 5, 2), day = digitsAt(text, 8, 2);
    if (year < 0 || month < 0 || day < 0)
      return std::nullopt;
    return dayOf(year, month, day);
  }
  // "31.12.1998" has its dots at 2 and 5, giving day 31, month 12 and year 1998. Single-digit days
  // or months need their leading zero.
  if (text[2] == '.' && text[5] == '.') {
    const int day = digitsAt(text, 0, 2), month = digitsAt(text, 3, 2), year = digitsAt(text, 6, 4);
    if (year < 0 || month < 0 || day < 0)
      return std::nullopt;
    return dayOf(year, month, day);
  }
  return std::nullopt;
}

std::string isoDate(std::chrono::year_month_day date) {
  const int year = static_cast<int>(date.year());
  // The quick way below has room for four year digits and no sign, so other years go through
  // snprintf.
  if (year < 0 || year > 9999) {
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", year, static_cast<unsigned>(date.month()),
                  static_cast<unsigned>(date.day()));
    return text;
  }
  // Written digit by digit: a long history has a date on every row.
  const auto digit = [](unsigned value) { return static_cast<char>('0' + value % 10); };
  const auto y = static_cast<unsigned>(year), m = static_cast<unsigned>(date.month()),
             d = static_cast<unsigned>(date.day());
  // digit keeps the last decimal place of its argument: for 1998 the quotients 1, 19, 199 and 1998
  // give 1, 9, 9 and 8.
  return {digit(y / 1000), digit(y / 100), digit(y / 10), digit(y),      '-',
          digit(m / 10),   digit(m),       '-',           digit(d / 10), digit(d)};
}

namespace {

// Appends the value's raw bytes in the machine's own order, without padding. That suits a buffer
// read back by the same process, not a file format.
template <typename T>
void put(std::string& bytes, T value) {
  char raw[sizeof(T)];
  std::memcpy(raw, &value, sizeof(T));
  bytes.append(raw, sizeof(T));
}

// Reads at the given offset and moves it past the value. Records have odd lengths, so values may
// lie unaligned; memcpy copes with that where a pointer cast would not. The types must be asked
// for in the order they were put.
template <typename T>
T take(const std::string& bytes, std::size_t& at) {
  T value{};
  std::memcpy(&value, bytes.data() + at, sizeof(T));
  at += sizeof(T);
  return value;
}

// Days since 1970-01-01, so 1970-01-02 is 1; a date takes four bytes and compares as a plain
// number.
std::int32_t dayNumber(std::chrono::year_month_day date) {
  return static_cast<std::int32_t>(std::chrono::sys_days(date).time_since_epoch().count());
}

std::chrono::sys_days numberedDay(std::int32_t number) {
  return std::chrono::sys_days(std::chrono::days(number));
}

bool emitRows(const ReadoutRows& rows, ReadoutFormat format, const TextSink& emit) {
  switch (format) {
    case ReadoutFormat::TABLE:
      return streamTable(rows, emit);
    case ReadoutFormat::CSV:
      return streamCsv(rows, emit);
    case ReadoutFormat::JSON:
      break;
  }
  // JSON needs the array wrapped in an object. The && chain stops at the first piece refused, so
  // nothing more is sent after that.
  return emit("{\n  \"events\": ") && streamJsonArray(rows, emit) && emit("\n}\n");
}

}  // namespace

// Each event as its kind, its day, its texts by number, then only the amounts its kind has.
void HistoryEvents::add(const JournalEvent& e) {
  // Records differ in length by kind, so the start of each is noted before its bytes go in; the
  // position in offsets_ is the event's number.
  offsets_.push_back(bytes_.size());
  put(bytes_, static_cast<std::uint8_t>(e.kind));
  put(bytes_, dayNumber(e.date));
  put(bytes_, textIndex(e.holding));
  put(bytes_, textIndex(e.note));
  // Order and types here must match get exactly, since the bytes carry no field marks. A quote
  // takes 1 + 4 + 4 + 4 + 8 = 21 bytes, a purchase 13 + 5 * 8 = 53.
  switch (e.kind) {
    case JournalKind::purchase:
      for (const double amount : {e.quantity, e.price, e.expenses, e.target, e.amount})
        put(bytes_, amount);
      break;
    case JournalKind::sale:
      for (const double amount : {e.quantity, e.price, e.expenses, e.amount})
        put(bytes_, amount);
      put(bytes_, static_cast<std::int32_t>(e.monthsHeld));
      put(bytes_, dayNumber(e.purchaseDate));
      break;
    case JournalKind::dividend:
    case JournalKind::subscription:
    case JournalKind::capital:
    case JournalKind::euroConversion:
      put(bytes_, e.amount);
      break;
    case JournalKind::quote:
    case JournalKind::target:
      put(bytes_, e.price);
      break;
    case JournalKind::currency:
      put(bytes_, textIndex(e.text));
      break;
  }
}

void HistoryEvents::reserve(std::size_t events) {
  offsets_.reserve(events);
  // Comes to 21 bytes an event, the size of a record with one amount; longer records merely make
  // the string grow.
  bytes_.reserve(events * (sizeof(std::uint8_t) + sizeof(std::int32_t) + 2 * sizeof(std::uint32_t) +
                           sizeof(double)));
}

void HistoryEvents::get(std::size_t k, JournalEvent& e) const {
  // k must be below size().
  std::size_t at = offsets_[k];
  e.kind = static_cast<JournalKind>(take<std::uint8_t>(bytes_, at));
  e.date = std::chrono::year_month_day(numberedDay(take<std::int32_t>(bytes_, at)));
  e.holding = texts_[take<std::uint32_t>(bytes_, at)];
  e.note = texts_[take<std::uint32_t>(bytes_, at)];
  // The caller may pass the same event again and again, so fields this kind does not store are
  // reset; otherwise they would keep the values of the event read before.
  e.quantity = e.price = e.expenses = e.amount = e.target = 0;
  e.monthsHeld = 0;
  e.purchaseDate = {};
  e.text.clear();
  switch (e.kind) {
    case JournalKind::purchase:
      for (double* amount : {&e.quantity, &e.price, &e.expenses, &e.target, &e.amount})
        *amount = take<double>(bytes_, at);
      break;
    case JournalKind::sale:
      for (double* amount : {&e.quantity, &e.price, &e.expenses, &e.amount})
        *amount = take<double>(bytes_, at);
      e.monthsHeld = take<std::int32_t>(bytes_, at);
      e.purchaseDate = std::chrono::year_month_day(numberedDay(take<std::int32_t>(bytes_, at)));
      break;
    case JournalKind::dividend:
    case JournalKind::subscription:
    case JournalKind::capital:
    case JournalKind::euroConversion:
      e.amount = take<double>(bytes_, at);
      break;
    case JournalKind::quote:
    case JournalKind::target:
      e.price = take<double>(bytes_, at);
      break;
    case JournalKind::currency:
      e.text = texts_[take<std::uint32_t>(bytes_, at)];
      break;
  }
}

std::chrono::sys_days HistoryEvents::dayOf(std::size_t k) const {
  // Skips the one byte of the kind and reads just the day, so sorting need not unpack whole
  // events.
  std::size_t at = offsets_[k] + 1;
  return numberedDay(take<std::int32_t>(bytes_, at));
}

std::uint32_t HistoryEvents::textIndex(const std::string& text) {
  // Most events have no note, and the portfolio's own no holding: the empty text is not looked
  // up each time.
  if (text.empty() && emptyText_)
    return *emptyText_;
  if (const auto found = textIndices_.find(text); found != textIndices_.end())
    return found->second;
  // The number is taken before the text is added, so it equals the index the text gets below.
  if (text.empty())
    emptyText_ = static_cast<std::uint32_t>(texts_.size());
  const auto index = static_cast<std::uint32_t>(texts_.size());
  texts_.push_back(text);
  // The key is a view of the stored copy, not of the argument, which may be gone after the call.
  // push_back on a deque leaves existing elements where they are, so earlier views stay good.
  textIndices_.emplace(texts_.back(), index);
  return index;
}

bool writeHistoryTo(const HistoryEvents& events, ReadoutFormat format, const TextSink& emit) {
  // Sorts numbers instead of events: the packed records stay in place, and order[row] tells which
  // one belongs in a row.
  std::vector<std::uint32_t> order(events.size());
  std::iota(order.begin(), order.end(), 0u);
  const auto earlier = [&](std::uint32_t a, std::uint32_t b) {
    return events.dayOf(a) < events.dayOf(b);
  };
  // A journal is mostly in the order of its days already.
  if (!std::is_sorted(order.begin(), order.end(), earlier))
    std::stable_sort(order.begin(), order.end(), earlier);
  // One event serves all rows, so its strings' buffers are reused; the callback refers to it and
  // to order, which both live until emitRows returns.
  JournalEvent event;
  const ReadoutRows rows{historyColumns(), order.size(),
                         [&](std::size_t row, std::vector<ReadoutCell>& cells) {
                           events.get(order[row], event);
                           fillRow(event, cells);
                         }};
  return emitRows(rows, format, emit);
}

std::string writeHistory(const std::vector<JournalEvent>& events, const HistoryFilter& filter,
                         ReadoutFormat format) {
  std::string out;
  writeHistoryTo(events, filter, format, [&](std::string_view piece) {
    out += piece;
    // Collecting into a string refuses no piece, so the listing runs to its end.
    return true;
  });
  return out;
}

bool writeHistoryTo(const std::vector<JournalEvent>& events, const HistoryFilter& filter,
                    ReadoutFormat format, const TextSink& emit) {
  // A journal of years of daily quotes has a hundred thousand events: each row is made when it
  // is written, not kept, and goes out in pieces.
  const std::vector<const JournalEvent*> selected = selectedInOrder(events, filter);
  const ReadoutRows rows{
      historyColumns(), selected.size(),
      [&](std::size_t row, std::vector<ReadoutCell>& cells) { fillRow(*selected[row], cells); }};
  return emitRows(rows, format, emit);
}

}  // namespace depot
