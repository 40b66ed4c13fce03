#pragma once
// The history as a plain-text double-entry accounting journal, for a second opinion from the
// accounting programs that read that format: one commodity per holding, a price directive for
// each quote, a transaction for each purchase, sale, income and payment in or out.
//
// The depot is the accounts under DEPOT_ACCOUNTS: the holdings (each in its own commodity) and
// the cash. Money paid in and taken out is balanced against EQUITY_ACCOUNT, income and expenses
// against their own accounts, so that the depot's balance valued at the market prices is its
// "Depotwert" on every day. The prices are the quotes net of the selling costs, as the valuation
// counts them; each directive carries the quote itself in a comment.

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "portfolio/journal_event.h"

namespace depot {

inline constexpr std::string_view DEPOT_ACCOUNTS = "Depot";
inline constexpr std::string_view HOLDINGS_ACCOUNT = "Depot:Bestand";
inline constexpr std::string_view CASH_ACCOUNT = "Depot:Liquidität";
inline constexpr std::string_view EQUITY_ACCOUNT = "Eigenkapital:Einlagen";
inline constexpr std::string_view DIVIDEND_ACCOUNT = "Ertrag:Dividenden";
inline constexpr std::string_view SUBSCRIPTION_ACCOUNT = "Ertrag:Bezugsrechte";
inline constexpr std::string_view EXPENSES_ACCOUNT = "Aufwand:Spesen";

// The journal (UTF-8 text); title names the portfolio in its first comment. Amounts are in the
// currency the history ends in, as in the daily series.
std::string ledgerJournal(const std::vector<JournalEvent>& events, std::string_view title);

// The same journal made in two passes over the events, for a history too long to hold: survey()
// sees every event first (the commodities and the currency that head the journal depend on all
// of them), then the heading is written and write() appends each event's lines, the events in
// the same order both times. That order is the journal's, and it has to be the order of the
// days as well; ledgerJournal sorts the events of a journal that is not.
class LedgerWriter {
 public:
  void survey(const JournalEvent& event);
  void appendHeading(std::string& out, std::string_view title) const;
  void write(const JournalEvent& event, std::string& out);
  // An event whose amounts `factor` brings into the currency of the end (eventsInOrder's), for
  // a caller that writes the events in an order of its own.
  void write(const JournalEvent& event, double factor, std::string& out);

 private:
  double factorOf(std::size_t dated);

  std::set<std::string> names_;
  std::string currency_ = "DM";
  std::size_t surveyed_ = 0;  // events with a day
  struct Conversion {
    std::size_t at = 0;  // among the events with a day
    double rate = 1;
    double factor = 1;        // of the conversion's own amounts: the conversions after it
    double factorBefore = 1;  // of the amounts before it: this one as well
  };
  std::vector<Conversion> conversions_;
  bool factorsKnown_ = false;
  std::size_t written_ = 0;
  std::size_t nextConversion_ = 0;
  // What is held, so that a sale never sells more than there is, as in the daily series.
  std::map<std::string, double, std::less<>> held_;
  double cash_ = 0;
};

}  // namespace depot
