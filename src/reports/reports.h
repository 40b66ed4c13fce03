#pragma once

#include "session/session.h"

namespace depot {

void showValuation(Session& session);     // "Neu berechnen"
void showTransactions(Session& session);  // "Transaktionen"
void printStatement(Session& session);    // "Drucken"

}  // namespace depot
