#pragma once
// The dialogs that change, load and save the portfolio, one per menu item, and the pieces they
// share.

#include <cstdint>
#include <functional>
#include <string_view>

#include "portfolio/position.h"
#include "session/session.h"

namespace depot {

void buyShares(Session& session);          // "Kaufen"
void sellShares(Session& session);         // "Verkaufen"
void enterQuotes(Session& session);        // "Neue Kurse"
void bookIncome(Session& session);         // "Dividende" and "Bezugsrechte"
void changeTargetPrice(Session& session);  // "Kursziele ändern"
void changeCash(Session& session);         // "Grundkapital"
void loadPortfolio(Session& session);      // "Laden"
void savePortfolio(Session& session);      // "Speichern"

// The holding chooser of the sell, income and target-price dialogs: the chosen slot, or 0 on
// Esc. Requires holdingCount >= 1.
int chooseHolding(Session& session);

// How the form on a chosen holding ended: done (booked, or left with Esc), or not confirmed.
enum class FormEnd { DONE, CHOOSE_AGAIN };

// The income and target-price dialogs: their screen, the chooser, then form(slot) over the
// lower part of the chooser until it is done; "Es sind keine Aktien im Depot" when there is
// nothing to choose. Either way the dialog ends on a key.
void runHoldingForm(Session& session, std::string_view title, int titleCol,
                    const std::function<FormEnd(int slot)>& form);

inline constexpr int SPECULATION_MONTHS = 6;

// The sale result window; returns without waiting for a key.
void showSaleResult(Console& console, const Position& sale, std::int16_t quantitySold);

struct DateParts {
  float day = 0;
  float month = 0;
  float year = 0;
};
DateParts splitDate(std::string_view date);

struct HoldingPeriod {
  std::int16_t years = 0;
  std::int16_t months = 0;
  int total() const { return 12 * years + months; }
};
HoldingPeriod monthsHeld(std::string_view buyDate, std::string_view saleDate);

}  // namespace depot
