#pragma once
// The journal file "NAME.jnl" beside a portfolio's pair: reading the events in force, the lines
// one at a time, the save's append, and undo of the last saves. The line format is that of
// journal_event.h; what follows refines its structural lines.
//
//   save;N;PARENT;RESULT;SALES;COUNT
//   undo;N;PARENT;RESULT;SALES
//
// PARENT and RESULT are the pair before and after the save, each as the 16 hex digits of a
// 64-bit hash of the holdings bytes and the balances bytes (pairHash below); "-" for a pair that
// did not exist. SALES is the transactions file's record count once the save (or the undo) is
// done. COUNT is the number of event lines of the group, which follow the save line at once: a
// group with fewer whole lines was cut short by a kill and never counts, and lines after the
// COUNT-th stand outside any group.
//
// The events in force are found from the pair on disk backwards: the last structural line whose
// resulting pair is the one on disk (a save's RESULT, an undo's PARENT) is the head. A save group
// puts its events in force and the walk goes on from its PARENT, among the lines before it; an
// undo line of save N goes on from its PARENT among the lines before save N's group, so that the
// save it took back drops out. Groups of saves that were killed before their commit point name a
// RESULT that was never on disk and drop out the same way. Event lines outside every group (a
// journal written by hand, or lines added after a group) are always in force.
//
// The previous states that undo puts back are kept beside the pair as hidden generation files,
// one per save (".NAME.jnl.N", see undoLastSave); the newest UNDO_DEPTH of them are kept.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "portfolio/journal_event.h"
#include "portfolio/portfolio.h"
#include "strings/phrase.h"

namespace depot {

inline constexpr int UNDO_DEPTH = 40;
// Further small files beside the pair (by the ending that companionPath gives them) that each
// save keeps with the pair it replaces, and undo puts back as they were, or removes when there
// was none: the currency file.
inline constexpr std::array<std::string_view, 1> KEPT_COMPANIONS = {"cur"};
inline constexpr std::string_view JOURNAL_HEADER = "# depot-journal 1";
inline constexpr std::string_view RECONSTRUCTED_NOTE = "rekonstruiert";

struct JournalProblem {
  std::string file;  // the journal's path as given (UTF-8)
  long line = 0;     // 1-based
  std::string what;  // English, for the commands' standard error
  Phrase said;       // the same for the command line's catalogue (its arguments UTF-8)
};

struct JournalRead {
  bool exists = false;               // there is a journal at all
  std::vector<JournalEvent> events;  // the events in force, in the order of the file
  std::vector<JournalProblem> problems;
};

// The journal's path beside a holdings file (DOS path, as Portfolio::fileName).
std::string journalPathFor(std::string_view holdingsPath);

// The events in force for the pair now on disk at holdingsPath (DOS path). A missing journal is
// no event; a line that cannot be read is left out and named in problems. Throws
// std::system_error only when the journal exists but cannot be opened or read.
JournalRead readJournal(std::string_view holdingsPath);
// The same over a journal's text; pair is the hash of the pair on disk (none: no pair, so only
// lines outside groups count). fileName only names the problems.
JournalRead readJournalText(std::string_view text, std::string_view fileName,
                            std::optional<std::uint64_t> pair);

// The same, streamed: each event in force handed to `each` in the order of the file and not
// kept (the event handed on is used again for the next one; copy what is to be kept). The file
// is read in two passes over its text: the structural lines first, to know the groups in force,
// then the event lines. Problems and exists as readJournal has them.
struct JournalScan {
  bool exists = false;
  std::vector<JournalProblem> problems;
};
using JournalEventSink = std::function<void(const JournalEvent&)>;
JournalScan forEachEventInForce(std::string_view holdingsPath, const JournalEventSink& each);
JournalScan forEachEventInForceText(std::string_view text, std::string_view fileName,
                                    std::optional<std::uint64_t> pair,
                                    const JournalEventSink& each);
// The journal as forEachEventInForce reads it, kept, for a reader that goes over the events in
// force more than once: forEachEventInForceText(text, path, pair, ...) hands over the same
// events each time, whatever a save appends meanwhile.
struct JournalInForce {
  bool exists = false;
  std::string path;  // the journal's POSIX path, as its problems name it
  std::string text;
  std::optional<std::uint64_t> pair;  // the pair on disk when it was read
};
JournalInForce readJournalInForce(std::string_view holdingsPath);
JournalScan forEachEventInForce(const JournalInForce& journal, const JournalEventSink& each);

// One event as its line, without the line end. Fields that need it are quoted; a newline or
// other control character in a text becomes a blank.
std::string formatJournalLine(const JournalEvent& event);
// One line (without its line end) as an event, or none with why set (English).
std::optional<JournalEvent> parseJournalLine(std::string_view line, std::string& why);

// The hash of a pair as RESULT and PARENT spell it: the holdings bytes, then the balances bytes.
std::uint64_t pairHash(std::string_view holdingsBytes, std::string_view balancesBytes);
std::string pairHashText(std::optional<std::uint64_t> hash);

// The century of a "TT.MM.JJ" date by the holding-period rule, from today: a year not after
// today's two digits lies in today's century, a later one in the century before. None when the
// text is no date.
std::optional<std::chrono::year_month_day> dateWithCentury(std::string_view ttmmjj,
                                                           std::chrono::year_month_day today);

// undo could not take a save back; nothing was changed. what() says why, in English, as the
// commands' messages do; said is the same for the command line's catalogue.
struct UndoRefused : std::runtime_error {
  explicit UndoRefused(const Phrase& why) : std::runtime_error(why.english()), said(why) {}
  Phrase said;
};
struct UndoneSave {
  long save = 0;                     // N of the save taken back
  std::vector<JournalEvent> events;  // its events, in the order of the file
  std::uint64_t salesRemoved = 0;    // records cut from the transactions file
};
// Takes back the last save of the pair at holdingsPath (DOS path): the holdings, balances and
// transactions files put back as they were before it, and an undo line appended. dryRun changes
// nothing. Throws UndoRefused, or std::system_error when a file cannot be used.
UndoneSave undoLastSave(std::string_view holdingsPath, bool dryRun);

}  // namespace depot
