#pragma once
// The print spooler: a file handed to the default printer with `lp`, and what became of it as
// `lp` and `lpstat` tell. Both run in the C locale, since their answers are read, not shown.

#include <string>
#include <string_view>

#include "system/run_command.h"

namespace depot {

enum class QueueOutcome {
  Queued,       // accepted by a printer that takes it on
  Waiting,      // accepted, but the printer is stopped: the job waits in its queue
  NoPrinter,    // no spooler on this machine, or no default printer set up
  Rejecting,    // the printer refuses new jobs
  PrinterGone,  // the default printer that the settings name is no longer there
  ServerDown,   // the print server does not run
  NoAnswer,     // lp did not finish in time and was stopped
  Failed,       // anything else lp refused
};

struct QueueReport {
  QueueOutcome outcome = QueueOutcome::Failed;
  std::string printer;  // the printer that took the job, as lp named it (UTF-8)
};

// `file` (a path lp can open from the working directory) as a job named `title`.
QueueReport printOnDefaultPrinter(const std::string& file, const std::string& title);

// How an answer of lp reads: a printer for a job accepted, otherwise the reason it gave. Whether
// the server runs is asked only where lp's words leave it open.
QueueReport readLpAnswer(const CommandResult& lp, bool serverRuns);

// Whether `lpstat -p printer` says that the printer is disabled.
bool printerIsStopped(std::string_view lpstatOutput, std::string_view printer);

}  // namespace depot
