#pragma once
// The journal's events read out for `depot history`: one row an event, oldest first, in the
// program's words, as a table, CSV or JSON by the rules of the other read-outs.

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "portfolio/journal_event.h"
#include "reports/readout.h"

namespace depot {

// Which events to show; every bound is inclusive, and an unset one lets everything through.
struct HistoryFilter {
  std::optional<std::chrono::year_month_day> from;
  std::optional<std::chrono::year_month_day> to;
  std::optional<std::string> holding;  // UTF-8; matched without regard to case or trailing blanks
};

bool isSelected(const JournalEvent& event, const HistoryFilter& filter);
// The same for many events, with the key of the filter's holding made once.
class HistorySelection {
 public:
  explicit HistorySelection(const HistoryFilter& filter);
  bool operator()(const JournalEvent& event) const;

 private:
  const HistoryFilter& filter_;
  std::optional<std::string> key_;
};

// The word of a kind as the journal and the read-out write it (CP437): "Kauf", "Währung", ...
std::string_view kindWord(JournalKind kind);

// A date as a user gives it on the command line: YYYY-MM-DD or TT.MM.JJJJ; none when it is no
// day of the calendar.
std::optional<std::chrono::year_month_day> parseDateArgument(std::string_view text);
// YYYY-MM-DD.
std::string isoDate(std::chrono::year_month_day date);

// JSON is one object {"events": [...]}.
std::string writeHistory(const std::vector<JournalEvent>& events, const HistoryFilter& filter,
                         ReadoutFormat format);
// The events of a listing, kept compactly while a journal is read (a long journal's events take a
// fraction of the room of as many JournalEvents), and given back one at a time.
class HistoryEvents {
 public:
  void add(const JournalEvent& event);
  // Room for this many events (of a price each, the most common), so that a long journal's
  // events are not copied again as they come.
  void reserve(std::size_t events);
  std::size_t size() const { return offsets_.size(); }
  // The k-th event added (0-based), into event, whose texts keep their buffers.
  void get(std::size_t k, JournalEvent& event) const;
  std::chrono::sys_days dayOf(std::size_t k) const;

 private:
  std::uint32_t textIndex(const std::string& text);
  std::string bytes_;
  std::vector<std::size_t> offsets_;
  std::deque<std::string> texts_;  // each distinct text once; a deque, for the views below
  std::unordered_map<std::string_view, std::uint32_t> textIndices_;
  std::optional<std::uint32_t> emptyText_;
};

// The same handed to emit in pieces; false once emit refuses one.
bool writeHistoryTo(const std::vector<JournalEvent>& events, const HistoryFilter& filter,
                    ReadoutFormat format, const TextSink& emit);

// Every event kept (oldest first, those of one day in the order they were added), in pieces.
bool writeHistoryTo(const HistoryEvents& events, ReadoutFormat format, const TextSink& emit);

}  // namespace depot
