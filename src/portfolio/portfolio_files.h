#pragma once
// The three files of a portfolio (holdings "dpt", transactions "tkt", balances "mem") and the
// dialogs "Laden" and "Speichern".

#include <string>
#include <string_view>

#include "app/session.h"
#include "portfolio/position.h"

namespace depot {

void loadPortfolio(Session& session);  // "Laden"
void savePortfolio(Session& session);  // "Speichern"

// Appends one record to the transactions file of the portfolio (fileName becomes the default
// path first when it is empty). Throws when the file cannot be written.
void appendSale(Session& session, const Position& record);

// path with its last three characters replaced by ending ("tkt", "mem").
std::string companionPath(std::string_view path, std::string_view ending);
// "C:\" + current directory + "\Depot.dpt" (one separator at the root).
std::string defaultPortfolioPath();

}  // namespace depot
