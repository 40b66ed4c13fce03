#include "analysis/ledger_export.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "analysis/daily_values.h"
#include "strings/string_helpers.h"

namespace depot {

namespace {

using std::chrono::year_month_day;

// YYYY-MM-DD, appended; a journal of many years has a date on every line.
void appendDate(std::string& out, year_month_day date) {
  const int year = static_cast<int>(date.year());
  const auto month = static_cast<unsigned>(date.month()), day = static_cast<unsigned>(date.day());
  if (year < 0 || year > 9999 || month > 99 || day > 99) {
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u", year, month, day);
    out += text;
    return;
  }
  const auto y = static_cast<unsigned>(year);
  const auto digit = [](unsigned value) { return static_cast<char>('0' + value % 10); };
  const char text[10] = {
      digit(y / 1000),   digit(y / 100), digit(y / 10), digit(y),        '-',
      digit(month / 10), digit(month),   '-',           digit(day / 10), digit(day)};
  out.append(text, sizeof text);
}

// Appends a number with up to `decimals` places, trailing zeros dropped down to `keep` places;
// what rounds to nothing is 0, never -0. (Written in place: a journal of many years has a price
// directive for every quote.)
void appendNumber(std::string& out, double value, int decimals, int keep) {
  char text[400];
  const char* end = fixedChars(text, text + sizeof text, value, decimals);
  if (!end)
    return;
  int length = static_cast<int>(end - text);
  const char* point =
      static_cast<const char*>(std::memchr(text, '.', static_cast<std::size_t>(length)));
  if (point) {
    const int minimum = static_cast<int>(point - text) + 1 + keep;
    while (length > minimum && text[length - 1] == '0')
      --length;
    if (text[length - 1] == '.')
      --length;
  }
  bool zero = true;
  for (int k = 0; k < length; ++k)
    zero = zero && (text[k] == '0' || text[k] == '.' || text[k] == '-');
  out.append(zero && text[0] == '-' ? text + 1 : text,
             zero && text[0] == '-' ? length - 1 : length);
}

void appendMoney(std::string& out, double value, const std::string& currency) {
  appendNumber(out, value, 2, 2);
  out += ' ';
  out += currency;
}

// A holding's name as a commodity symbol: always quoted, so that blanks, digits and signs in it
// are part of the name; a double quote cannot be, and becomes a single one.
void appendCommodity(std::string& out, std::string_view name) {
  out += '"';
  const std::size_t start = out.size();
  out += name;
  std::replace(out.begin() + static_cast<std::ptrdiff_t>(start), out.end(), '"', '\'');
  out += '"';
}

// A text in a description: no line ends, no comment sign.
void appendDescription(std::string& out, std::string_view text) {
  const std::size_t start = out.size();
  out += text;
  for (auto c = out.begin() + static_cast<std::ptrdiff_t>(start); c != out.end(); ++c) {
    if (*c == '\n' || *c == '\r' || *c == ';' || *c == '|')
      *c = ' ';
  }
}

// "    ACCOUNT" and, when amount appends anything, two blanks and the amount; then the line end.
template <typename Amount>
void appendPosting(std::string& out, std::string_view account, const Amount& amount) {
  out += "    ";
  out += account;
  out += "  ";
  amount();
  out += '\n';
}

void appendPosting(std::string& out, std::string_view account) {
  out += "    ";
  out += account;
  out += '\n';
}

}  // namespace

void LedgerWriter::survey(const JournalEvent& e) {
  if (!e.date.ok())
    return;
  if (!e.holding.empty() && (e.kind == JournalKind::purchase || e.kind == JournalKind::sale ||
                             e.kind == JournalKind::quote))
    names_.insert(e.holding);
  // The currency, as eventsInOrder takes it: the journal's last word on it.
  if (e.kind == JournalKind::currency && !e.text.empty())
    currency_ = e.text;
  else if (e.kind == JournalKind::euroConversion)
    currency_ = "EUR";
  if (e.kind == JournalKind::euroConversion && e.amount > 0)
    conversions_.push_back({surveyed_, e.amount});
  ++surveyed_;
}

void LedgerWriter::appendHeading(std::string& out, std::string_view title) const {
  out += "; ";
  out += title;
  out += ": die Geschichte des Depots, in ";
  out += currency_;
  out += "\n; Kurse netto nach ";
  appendNumber(out, (1 - NET_OF_SALE_COST) * 100, 2, 1);
  out += " % Verkaufskosten, wie die Bewertung sie zählt\n\n";
  for (const std::string_view account :
       {HOLDINGS_ACCOUNT, CASH_ACCOUNT, EQUITY_ACCOUNT, DIVIDEND_ACCOUNT, SUBSCRIPTION_ACCOUNT,
        EXPENSES_ACCOUNT}) {
    out += "account ";
    out += account;
    out += '\n';
  }
  out += "\ncommodity 1000.00 ";
  out += currency_;
  out += '\n';
  for (const std::string& name : names_) {
    out += "commodity 1000.0000 ";
    appendCommodity(out, name);
    out += '\n';
  }
  out += '\n';
}

// Every conversion to the Euro after an event divides its amounts by that conversion's rate,
// the later ones first (as eventsInOrder divides, to the last bit).
double LedgerWriter::factorOf(std::size_t dated) {
  if (!factorsKnown_) {
    double factor = 1.0;
    for (std::size_t k = conversions_.size(); k-- > 0;) {
      conversions_[k].factor = factor;
      factor /= conversions_[k].rate;
      conversions_[k].factorBefore = factor;
    }
    factorsKnown_ = true;
  }
  while (nextConversion_ < conversions_.size() && conversions_[nextConversion_].at < dated)
    ++nextConversion_;
  if (nextConversion_ == conversions_.size())
    return 1.0;
  const Conversion& next = conversions_[nextConversion_];
  return next.at == dated ? next.factor : next.factorBefore;
}

void LedgerWriter::write(const JournalEvent& e, std::string& out) {
  if (!e.date.ok())
    return;
  write(e, factorOf(written_++), out);
}

void LedgerWriter::write(const JournalEvent& e, double factor, std::string& out) {
  const double price = e.price * factor;
  const double expenses = e.expenses * factor;
  const double amount = e.amount * factor;
  const auto date = [&] { appendDate(out, e.date); };
  const auto priceDirective = [&] {
    out += "P ";
    date();
    out += ' ';
    appendCommodity(out, e.holding);
    out += ' ';
    appendNumber(out, price * NET_OF_SALE_COST, 6, 2);
    out += ' ';
    out += currency_;
    out += "  ; Kurs ";
    appendNumber(out, price, 6, 2);
    out += '\n';
  };
  const auto heading = [&](std::string_view what, bool named) {
    date();
    out += what;
    if (named)
      appendDescription(out, e.holding);
    out += '\n';
  };
  const auto shares = [&](double quantity) {
    return [&, quantity] {
      appendNumber(out, quantity, 4, 0);
      out += ' ';
      appendCommodity(out, e.holding);
      out += " @ ";
      appendNumber(out, price, 6, 2);
      out += ' ';
      out += currency_;
    };
  };
  const auto money = [&](double value) {
    return [&, value] { appendMoney(out, value, currency_); };
  };
  switch (e.kind) {
    case JournalKind::purchase: {
      const double paidIn = payForPurchase(e.quantity * price + expenses, amount, cash_);
      held_[e.holding] += e.quantity;
      priceDirective();
      heading(" Kauf ", true);
      appendPosting(out, HOLDINGS_ACCOUNT, shares(e.quantity));
      if (expenses != 0)
        appendPosting(out, EXPENSES_ACCOUNT, money(expenses));
      if (paidIn > 0)
        appendPosting(out, EQUITY_ACCOUNT, money(-paidIn));
      appendPosting(out, CASH_ACCOUNT);
      out += '\n';
      break;
    }
    case JournalKind::sale: {
      double& quantity = held_[e.holding];
      const double sold = std::min(quantity, e.quantity);
      quantity -= sold;
      cash_ += amount;
      // What is left is quoted at the sale price, as in the daily series.
      if (quantity > 0)
        priceDirective();
      heading(" Verkauf ", true);
      if (sold > 0)
        appendPosting(out, HOLDINGS_ACCOUNT, shares(-sold));
      appendPosting(out, CASH_ACCOUNT, money(amount));
      // What the sale cost beside the shares: its expenses, as the proceeds leave them.
      appendPosting(out, EXPENSES_ACCOUNT);
      out += '\n';
      break;
    }
    case JournalKind::dividend:
    case JournalKind::subscription:
      cash_ += amount;
      heading(e.kind == JournalKind::dividend ? " Dividende " : " Bezugsrecht ", true);
      appendPosting(out, CASH_ACCOUNT, money(amount));
      appendPosting(out, e.kind == JournalKind::dividend ? DIVIDEND_ACCOUNT : SUBSCRIPTION_ACCOUNT);
      out += '\n';
      break;
    case JournalKind::capital:
      cash_ += amount;
      heading(amount >= 0 ? " Einzahlung" : " Entnahme", false);
      appendPosting(out, CASH_ACCOUNT, money(amount));
      appendPosting(out, EQUITY_ACCOUNT);
      out += '\n';
      break;
    case JournalKind::quote:
      priceDirective();
      break;
    case JournalKind::target:
    case JournalKind::currency:
    case JournalKind::euroConversion:
      break;
  }
}

std::string ledgerJournal(const std::vector<JournalEvent>& events, std::string_view title) {
  LedgerWriter writer;
  for (const JournalEvent& event : events)
    writer.survey(event);
  std::string out;
  writer.appendHeading(out, title);
  // A journal written by hand may not be in the order of its days: its events are written in
  // that order, each with the factor of its place in the journal.
  std::string currency;
  const std::vector<DatedEvent> ordered = eventsInOrder(events, currency);
  out.reserve(out.size() + ordered.size() * 64);
  for (const DatedEvent& dated : ordered)
    writer.write(*dated.event, dated.factor, out);
  return out;
}

}  // namespace depot
