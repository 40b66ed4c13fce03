#pragma once
// The portfolio's history as a series of days: the events of the journal replayed in order, each
// day valued as "Neu berechnen" values the portfolio (every holding at its last known quote on or
// before the day, net of the selling costs, plus the cash), with the money that crossed the
// depot's boundary on that day. The returns, the value listings, the charts and the ledger export
// all start from this one replay.

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "portfolio/journal_event.h"

namespace depot {

// One day at its end, after every event of the day.
struct DailyValue {
  std::chrono::sys_days day{};
  double depotValue = 0;   // "Depotwert": marketValue + cash
  double marketValue = 0;  // "Kurswert": the holdings net of the selling costs
  double cash = 0;         // "Liquidität"
  double paidIn = 0;       // "Eingezahltes Kapital"
  // What crossed the boundary during the day: money paid in (capital, and the part of a purchase
  // that the cash did not cover) and money taken out, each >= 0.
  double flowIn = 0;
  double flowOut = 0;
  // What moved inside the depot: dividends and subscription rights, the expenses of purchases
  // and sales.
  double income = 0;
  double expenses = 0;
};

// One payment across the boundary: > 0 paid in, < 0 taken out.
struct ExternalFlow {
  std::chrono::sys_days day{};
  double amount = 0;
};

struct DailySeries {
  std::vector<DailyValue> days;     // every calendar day from the first event to the last, or to
                                    // the end asked for; empty without events
  std::vector<ExternalFlow> flows;  // in the order booked
  // The currency of the amounts: the last one the journal set ("DM" when it never set one).
  // Amounts before a conversion to the Euro are converted at its rate, so that one series never
  // mixes two currencies.
  std::string currency = "DM";

  // The day's entry; none before the first day. A day after the last is the last day's values
  // with no movement in it.
  std::optional<DailyValue> at(std::chrono::sys_days day) const;
  // The value at the end of the day; 0 before the first day.
  double valueAt(std::chrono::sys_days day) const;
};

// The factor "Neu berechnen" applies to a quote: a holding is worth what its sale would bring.
inline constexpr double NET_OF_SALE_COST = 0.985;

// A purchase of `cost` paid from `cash`: it pays in what the cash does not cover, as the booking
// did, unless the journal has its own figure for that (booked > 0), which is the one in force.
// Returns what it paid in across the boundary; cash is what is left.
double payForPurchase(double cost, double booked, double& cash);

// An event that counts, with the factor that brings its amounts into the series' currency.
struct DatedEvent {
  const JournalEvent* event = nullptr;
  double factor = 1;
  std::chrono::sys_days day{};
};
// The events with a valid date, in the order of their days (those of one day as given), and
// the currency they end in.
std::vector<DatedEvent> eventsInOrder(const std::vector<JournalEvent>& events,
                                      std::string& currency);

// Replays the events (oldest first; those of one day in their order) into the daily series.
// The series runs to the last event's day, or to `through` when that is later. A sale of more
// than is held, or of a holding not held, sells what there is.
DailySeries replayDaily(const std::vector<JournalEvent>& events,
                        std::optional<std::chrono::sys_days> through = std::nullopt);

// The same replay fed one event at a time, for a reader that streams the journal instead of
// holding all of it: the events in the order of days (one of an earlier day than the last counts
// on the last one's day). A conversion to the Euro converts what came before it at its rate.
class DailyReplay {
 public:
  DailyReplay();
  ~DailyReplay();
  DailyReplay(const DailyReplay&) = delete;
  DailyReplay& operator=(const DailyReplay&) = delete;

  // `factor` brings the event's amounts into the currency the replay is in at its day (an event
  // booked in EUR but dated before the change to the euro is replayed in DM).
  void add(const JournalEvent& event, double factor = 1.0);
  // Every event so far came on or after the day of the one before it; when not, only a replay
  // of all of them sorted (replayDaily) puts each on its own day.
  bool inOrder() const;
  // The series, running on to `through` when that is later than the last event; the replay is
  // empty again afterwards.
  DailySeries finish(std::optional<std::chrono::sys_days> through = std::nullopt);

 private:
  struct Replay;
  std::unique_ptr<Replay> replay_;
};

}  // namespace depot
