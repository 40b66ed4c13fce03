#pragma once
// The printer: where the statement's raw printer bytes go on this machine.

#include <string>
#include <string_view>

#include "session/session.h"

namespace depot {

// Hands the printer byte stream to the destination (DEPOT_PRINTER, or the default) and tells the
// user on row 23 where it went, or why it could not be printed; a failure never ends the
// program. Waits for a key before it returns.
void deliverToPrinter(Session& session, std::string_view printerBytes);

// The statement's PDF file name of a day: "Depotauszug-2026-12-21.pdf", from the second
// attempt on with "-2", "-3" and so on.
std::string statementFileName(const CalendarDate& date, int attempt);
// Writes the statement's PDF under the first free name of the day in the working directory
// (created exclusively, so an existing file is never touched); returns 0, or the errno of the
// failure with nothing left behind.
int saveStatementFile(const CalendarDate& date, std::string_view pdf, std::string& name);

}  // namespace depot
