#include "analysis/returns.h"

#include <algorithm>
#include <boost/math/tools/toms748_solve.hpp>
#include <cmath>
#include <cstdint>
#include <map>

namespace depot {

namespace {

using std::chrono::days;
using std::chrono::sys_days;
using std::chrono::year_month_day;

constexpr double DAYS_A_YEAR = 365;
// Below half a cent a depot holds nothing: a day starting from it starts from nothing.
constexpr double NOTHING = 0.005;
// The grid on which the net present value is searched for changes of sign, in ln(1 + r).
constexpr int SCAN_STEPS = 2000;

struct Term {
  double years;
  double amount;
};

// The net present value as a function of x = ln(1 + r), scaled by a positive factor so that no
// term overflows: for x < 0 the latest payment weighs most, for x >= 0 the first.
class PresentValue {
 public:
  explicit PresentValue(std::vector<Term> terms) : terms_(std::move(terms)) {
    for (const Term& term : terms_)
      latest_ = std::max(latest_, term.years);
  }
  double shift(double x) const { return x < 0 ? x * latest_ : 0; }
  double operator()(double x) const { return at(x, shift(x)); }
  double at(double x, double shift) const {
    double sum = 0;
    for (const Term& term : terms_)
      sum += term.amount * std::exp(shift - x * term.years);
    return sum;
  }
  double slope(double x, double shift) const {
    double sum = 0;
    for (const Term& term : terms_)
      sum -= term.amount * term.years * std::exp(shift - x * term.years);
    return sum;
  }

 private:
  std::vector<Term> terms_;
  double latest_ = 0;
};

// Newton's method takes the bracket's answer to the last digits. Its scale is fixed so that the
// function it sees is smooth, and it stays inside the bracket, which it narrows as it goes.
// (Written out rather than taken from the root finders' header, which brings the C++ streams and
// their start-up into every program that links it.)
double polished(const PresentValue& value, double lo, double hi) {
  const double shift = value.shift((lo + hi) / 2);
  const bool risingFromLo = value.at(lo, shift) < 0;
  double x = (lo + hi) / 2;
  for (int step = 0; step < 60; ++step) {
    const double f = value.at(x, shift);
    const double slope = value.slope(x, shift);
    if (f == 0 || slope == 0 || !std::isfinite(f) || !std::isfinite(slope))
      break;
    ((f < 0) == risingFromLo ? lo : hi) = x;
    const double next = x - f / slope;
    if (!(next > lo && next < hi))
      break;
    const bool done = std::abs(next - x) <= std::abs(next) * std::ldexp(1.0, -49);
    x = next;
    if (done)
      break;
  }
  return x;
}

RateResult none(std::string why) {
  return {std::nullopt, "nicht berechenbar: " + std::move(why)};
}

}  // namespace

RateResult internalRate(std::vector<Payment> payments) {
  std::erase_if(payments, [](const Payment& p) { return p.amount == 0; });
  if (payments.empty())
    return none("keine Zahlungen im Zeitraum");
  std::map<sys_days, double> byDay;
  for (const Payment& p : payments)
    byDay[p.day] += p.amount;
  if (byDay.size() < 2)
    return none("alle Zahlungen an einem Tag");
  const bool anyIn = std::any_of(byDay.begin(), byDay.end(), [](auto& d) { return d.second < 0; });
  const bool anyOut = std::any_of(byDay.begin(), byDay.end(), [](auto& d) { return d.second > 0; });
  if (!anyIn || !anyOut)
    return none("Zahlungen nur in eine Richtung");

  const sys_days first = byDay.begin()->first;
  std::vector<Term> terms;
  for (const auto& [day, amount] : byDay)
    terms.push_back({static_cast<double>((day - first).count()) / DAYS_A_YEAR, amount});
  const PresentValue value(std::move(terms));

  const double low = std::log1p(LOWEST_RATE);
  const double high = std::log1p(HIGHEST_RATE);
  std::vector<std::pair<double, double>> brackets;
  double x0 = low, v0 = value(low);
  for (int k = 1; k <= SCAN_STEPS; ++k) {
    const double x1 = low + (high - low) * k / SCAN_STEPS;
    const double v1 = value(x1);
    if (v0 == 0)
      brackets.emplace_back(x0, x0);
    else if ((v0 < 0) != (v1 < 0) && v1 != 0)
      brackets.emplace_back(x0, x1);
    x0 = x1;
    v0 = v1;
  }
  if (v0 == 0)
    brackets.emplace_back(x0, x0);
  if (brackets.empty())
    return none("kein Zinssatz zwischen -99,9999 % und 1.000.000 % p.a.");
  if (brackets.size() > 1)
    return none("mehrere Zinssätze gleichen die Zahlungen aus");

  auto [a, b] = brackets.front();
  double x = a;
  if (a != b) {
    std::uintmax_t iterations = 200;
    const auto [lo, hi] = boost::math::tools::toms748_solve(
        value, a, b, boost::math::tools::eps_tolerance<double>(40), iterations);
    x = lo < hi ? polished(value, lo, hi) : lo;
  }
  return {std::expm1(x), {}};
}

double timeWeightedFactor(const DailyValue* first, const DailyValue* end, double valueBefore) {
  double factor = 1;
  for (const DailyValue* day = first; day != end; ++day) {
    const double start = valueBefore + day->flowIn;
    if (start > NOTHING)
      factor *= (day->depotValue + day->flowOut) / start;
    valueBefore = day->depotValue;
  }
  return factor;
}

double perAnnum(double periodReturn, long days) {
  return std::pow(1 + periodReturn, DAYS_A_YEAR / static_cast<double>(days)) - 1;
}

PeriodFigures periodFigures(const DailySeries& series, sys_days from, sys_days to) {
  PeriodFigures f;
  f.from = from;
  f.to = to;
  f.days = (to - from).count() + 1;
  f.startValue = series.valueAt(from - days(1));
  f.endValue = series.valueAt(to);

  std::vector<Payment> payments;
  if (f.startValue != 0)
    payments.push_back({from, -f.startValue});
  const DailyValue* begin = nullptr;
  const DailyValue* end = nullptr;
  if (!series.days.empty() && to >= series.days.front().day && from <= series.days.back().day) {
    const sys_days firstDay = std::max(from, series.days.front().day);
    const sys_days lastDay = std::min(to, series.days.back().day);
    begin = series.days.data() + (firstDay - series.days.front().day).count();
    end = series.days.data() + (lastDay - series.days.front().day).count() + 1;
  }
  for (const DailyValue* day = begin; day != end; ++day) {
    f.paidIn += day->flowIn;
    f.takenOut += day->flowOut;
    f.income += day->income;
    f.expenses += day->expenses;
    if (day->flowIn != 0)
      payments.push_back({day->day, -day->flowIn});
    if (day->flowOut != 0)
      payments.push_back({day->day, day->flowOut});
  }
  payments.push_back({to, f.endValue});
  f.gain = f.endValue - f.startValue - f.paidIn + f.takenOut;
  f.internal = internalRate(std::move(payments));
  f.timeWeighted = timeWeightedFactor(begin, end, f.startValue) - 1;
  if (static_cast<double>(f.days) >= DAYS_A_YEAR)
    f.timeWeightedAnnual = perAnnum(f.timeWeighted, f.days);
  return f;
}

std::vector<PeriodFigures> periodTable(const DailySeries& series, sys_days from, sys_days to,
                                       PeriodSplit split) {
  std::vector<PeriodFigures> rows;
  if (split != PeriodSplit::NONE) {
    const int months = split == PeriodSplit::YEAR ? 12 : split == PeriodSplit::QUARTER ? 3 : 1;
    const year_month_day start{from};
    // The first period starts on the first day of the calendar period that holds `from`.
    const unsigned monthIndex = (static_cast<unsigned>(start.month()) - 1) / months * months;
    year_month_day periodStart =
        start.year() / std::chrono::month{monthIndex + 1} / std::chrono::day{1};
    while (sys_days(periodStart) <= to) {
      const year_month_day next = periodStart + std::chrono::months{months};
      const sys_days periodEnd = sys_days(next) - days(1);
      rows.push_back(
          periodFigures(series, std::max(from, sys_days(periodStart)), std::min(to, periodEnd)));
      periodStart = next;
    }
  }
  rows.push_back(periodFigures(series, from, to));
  return rows;
}

}  // namespace depot
