#pragma once
// The printer: where the statement's raw printer bytes go on this machine.

#include <string_view>

#include "session/session.h"

namespace depot {

// Hands the printer byte stream to the destination (DEPOT_PRINTER, or the default) and tells the
// user on row 23 where it went, or why it could not be printed; a failure never ends the
// program. Waits for a key before it returns.
void deliverToPrinter(Session& session, std::string_view printerBytes);

}  // namespace depot
