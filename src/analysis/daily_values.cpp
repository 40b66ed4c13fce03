#include "analysis/daily_values.h"

#include <algorithm>
#include <map>

namespace depot {

namespace {

using std::chrono::sys_days;

constexpr double HALF_CENT = 0.005;

// One purchase still held: the screens keep two purchases of one name apart, each at its own
// quote until a quote is entered for the name.
struct Lot {
  double quantity = 0;
  double quote = 0;
  std::chrono::year_month_day bought{};
};

// What the replay carries from one day to the next.
struct State {
  using Holdings = std::map<std::string, std::vector<Lot>, std::less<>>;
  Holdings holdings;
  double cash = 0;
  double paidIn = 0;
  Holdings::iterator last = holdings.end();  // the holding found last

  State() = default;
  State(const State&) = delete;  // last points into this object's own map
  State& operator=(const State&) = delete;

  // A day's quotes come in the order of the names: the holding after the last one found is
  // looked at before the whole map is searched.
  Holdings::iterator find(std::string_view name) {
    if (last != holdings.end()) {
      if (last->first == name)
        return last;
      if (const auto next = std::next(last); next != holdings.end() && next->first == name)
        return last = next;
    }
    return last = holdings.find(name);
  }
  void erase(Holdings::iterator holding) {
    holdings.erase(holding);
    last = holdings.end();
  }

  double marketValue() const {
    double value = 0;
    for (const auto& [name, lots] : holdings) {
      for (const Lot& lot : lots)
        value += lot.quantity * lot.quote * NET_OF_SALE_COST;
    }
    return value;
  }
};

// The lot a sale took its shares from: the one bought on the sale's purchase date, else the
// first.
Lot& soldLot(std::vector<Lot>& lots, std::chrono::year_month_day bought) {
  for (Lot& lot : lots) {
    if (lot.bought == bought)
      return lot;
  }
  return lots.front();
}

// The factor that brings each event's amounts into the currency of the end: every conversion
// to the Euro after an event divides its amounts by that conversion's rate.
std::vector<double> currencyFactors(const std::vector<const JournalEvent*>& events) {
  std::vector<double> factors(events.size(), 1.0);
  double factor = 1.0;
  for (std::size_t k = events.size(); k-- > 0;) {
    factors[k] = factor;
    if (events[k]->kind == JournalKind::euroConversion && events[k]->amount > 0)
      factor /= events[k]->amount;
  }
  return factors;
}

void apply(State& state, DailyValue& day, const JournalEvent& event, double factor,
           std::vector<ExternalFlow>& flows) {
  const double price = event.price * factor;
  const double expenses = event.expenses * factor;
  const double amount = event.amount * factor;
  switch (event.kind) {
    case JournalKind::purchase: {
      state.holdings[event.holding].push_back({event.quantity, price, event.date});
      const double paidIn = payForPurchase(event.quantity * price + expenses, amount, state.cash);
      state.paidIn += paidIn;
      day.expenses += expenses;
      if (paidIn > 0) {
        day.flowIn += paidIn;
        flows.push_back({day.day, paidIn});
      }
      break;
    }
    case JournalKind::sale: {
      const auto found = state.find(event.holding);
      if (found != state.holdings.end()) {
        Lot& lot = soldLot(found->second, event.purchaseDate);
        // The sale price becomes the quote of what is left, as the sale dialog books it.
        lot.quote = price;
        lot.quantity = std::max(0.0, lot.quantity - event.quantity);
        std::erase_if(found->second, [](const Lot& l) { return l.quantity == 0; });
        if (found->second.empty())
          state.erase(found);
      }
      state.cash += amount;
      day.expenses += expenses;
      break;
    }
    case JournalKind::dividend:
    case JournalKind::subscription:
      state.cash += amount;
      day.income += amount;
      break;
    case JournalKind::capital:
      state.cash += amount;
      state.paidIn += amount;
      if (amount > 0)
        day.flowIn += amount;
      else
        day.flowOut -= amount;
      if (amount != 0)
        flows.push_back({day.day, amount});
      break;
    case JournalKind::quote:
      if (const auto found = state.find(event.holding); found != state.holdings.end()) {
        for (Lot& lot : found->second)
          lot.quote = price;
      }
      break;
    case JournalKind::target:
    case JournalKind::currency:
    case JournalKind::euroConversion:
      break;
  }
}

void close(DailyValue& day, const State& state) {
  day.marketValue = state.marketValue();
  day.cash = state.cash;
  day.paidIn = state.paidIn;
  day.depotValue = day.marketValue + day.cash;
}

}  // namespace

double payForPurchase(double cost, double booked, double& cash) {
  // A shortfall below half a cent is the rounding of the stored figures, not a payment.
  const double shortfall = cost - cash;
  const double paidIn = booked > 0 ? booked : shortfall >= HALF_CENT ? shortfall : 0.0;
  cash = std::max(0.0, cash + paidIn - cost);
  return paidIn;
}

std::optional<DailyValue> DailySeries::at(sys_days day) const {
  if (days.empty() || day < days.front().day)
    return std::nullopt;
  if (day > days.back().day) {
    DailyValue last = days.back();
    last.day = day;
    last.flowIn = last.flowOut = last.income = last.expenses = 0;
    return last;
  }
  return days[static_cast<std::size_t>((day - days.front().day).count())];
}

double DailySeries::valueAt(sys_days day) const {
  const std::optional<DailyValue> value = at(day);
  return value ? value->depotValue : 0;
}

std::vector<DatedEvent> eventsInOrder(const std::vector<JournalEvent>& events,
                                      std::string& currency) {
  std::vector<const JournalEvent*> ordered;
  ordered.reserve(events.size());
  for (const JournalEvent& event : events) {
    if (event.date.ok())
      ordered.push_back(&event);
  }
  // A journal is written in the order of days; one written by hand, or a sale dated back, may
  // not be. An event is in the currency of when it was booked, which is its place in the journal,
  // not its day: the factors and the currency come from the journal's order.
  const std::vector<double> factors = currencyFactors(ordered);
  std::vector<DatedEvent> dated;
  dated.reserve(ordered.size());
  for (std::size_t k = 0; k < ordered.size(); ++k) {
    const JournalEvent* event = ordered[k];
    if (event->kind == JournalKind::currency && !event->text.empty())
      currency = event->text;
    else if (event->kind == JournalKind::euroConversion)
      currency = "EUR";
    dated.push_back({event, factors[k], sys_days(event->date)});
  }
  const auto earlierDay = [](const DatedEvent& a, const DatedEvent& b) { return a.day < b.day; };
  if (!std::is_sorted(dated.begin(), dated.end(), earlierDay))
    std::stable_sort(dated.begin(), dated.end(), earlierDay);
  return dated;
}

struct DailyReplay::Replay {
  State state;
  DailySeries series;
  std::optional<DailyValue> open;  // the day the last event fell on, not yet closed
  bool inOrder = true;

  void closeOpen() {
    close(*open, state);
    series.days.push_back(*open);
  }
  // Quiet days are worth what the day before was.
  void quietDaysUntil(sys_days day) {
    for (sys_days quiet = series.days.back().day + std::chrono::days(1); quiet < day;
         quiet += std::chrono::days(1)) {
      DailyValue value = series.days.back();
      value.day = quiet;
      value.flowIn = value.flowOut = value.income = value.expenses = 0;
      series.days.push_back(value);
    }
  }
  // Everything so far, in the currency that the conversion replaces.
  void convert(double rate) {
    const auto scale = [rate](DailyValue& d) {
      for (double* amount : {&d.depotValue, &d.marketValue, &d.cash, &d.paidIn, &d.flowIn,
                             &d.flowOut, &d.income, &d.expenses})
        *amount /= rate;
    };
    for (DailyValue& d : series.days)
      scale(d);
    scale(*open);
    for (ExternalFlow& flow : series.flows)
      flow.amount /= rate;
    state.cash /= rate;
    state.paidIn /= rate;
    for (auto& [name, lots] : state.holdings) {
      for (Lot& lot : lots)
        lot.quote /= rate;
    }
  }
};

DailyReplay::DailyReplay() : replay_(std::make_unique<Replay>()) {}
DailyReplay::~DailyReplay() = default;

void DailyReplay::add(const JournalEvent& event, double factor) {
  if (!event.date.ok())
    return;
  Replay& r = *replay_;
  const sys_days day(event.date);
  if (!r.open) {
    r.open = DailyValue{};
    r.open->day = day;
  } else if (day < r.open->day) {
    r.inOrder = false;
  } else if (day > r.open->day) {
    r.closeOpen();
    r.quietDaysUntil(day);
    r.open = DailyValue{};
    r.open->day = day;
  }
  apply(r.state, *r.open, event, factor, r.series.flows);
  if (event.kind == JournalKind::currency && !event.text.empty()) {
    r.series.currency = event.text;
  } else if (event.kind == JournalKind::euroConversion) {
    r.series.currency = "EUR";
    if (event.amount > 0)
      r.convert(event.amount);
  }
}

bool DailyReplay::inOrder() const {
  return replay_->inOrder;
}

DailySeries DailyReplay::finish(std::optional<sys_days> through) {
  Replay& r = *replay_;
  if (r.open) {
    r.closeOpen();
    if (through && *through > r.series.days.back().day)
      r.quietDaysUntil(*through + std::chrono::days(1));
  }
  DailySeries series = std::move(r.series);
  replay_ = std::make_unique<Replay>();
  return series;
}

DailySeries replayDaily(const std::vector<JournalEvent>& events, std::optional<sys_days> through) {
  DailyReplay replay;
  const auto earlier = [](const JournalEvent& a, const JournalEvent& b) { return a.date < b.date; };
  // A journal is written in the order of days; one written by hand may not be.
  if (std::is_sorted(events.begin(), events.end(), earlier)) {
    for (const JournalEvent& event : events)
      replay.add(event);
  } else {
    std::vector<const JournalEvent*> ordered;
    ordered.reserve(events.size());
    for (const JournalEvent& event : events)
      ordered.push_back(&event);
    // Each event's amounts are in the currency of its place in the journal; the replay converts
    // what it holds at each change to the euro in the order of days. An event on the other side
    // of a conversion in the one order than in the other is brought over by that rate.
    std::vector<std::pair<const JournalEvent*, double>> booked;  // with the rates before it
    booked.reserve(events.size());
    double ratesBefore = 1.0;
    for (const JournalEvent& event : events) {
      booked.emplace_back(&event, ratesBefore);
      if (event.kind == JournalKind::euroConversion && event.amount > 0)
        ratesBefore *= event.amount;
    }
    std::stable_sort(booked.begin(), booked.end(),
                     [&](const auto& a, const auto& b) { return earlier(*a.first, *b.first); });
    double ratesApplied = 1.0;
    for (const auto& [event, rates] : booked) {
      replay.add(*event, rates / ratesApplied);
      if (event->kind == JournalKind::euroConversion && event->amount > 0)
        ratesApplied *= event->amount;
    }
  }
  return replay.finish(through);
}

}  // namespace depot
