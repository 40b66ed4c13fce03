#include "reports/print_queue.h"

#include <cerrno>
#include <chrono>
#include <vector>

namespace depot {

namespace {

// A local server answers lp and lpstat at once; a remote one that is gone makes the client
// wait for its own connection time-out first.
constexpr CommandOptions LP_PATIENCE{std::chrono::seconds(30), /*cLocale=*/true};
constexpr CommandOptions LPSTAT_PATIENCE{std::chrono::seconds(10), /*cLocale=*/true};

bool says(const CommandResult& result, std::string_view words) {
  return result.output.find(words) != std::string::npos;
}

// "request id is Buero-17 (1 file(s))": the job is the printer's name, a dash and a number.
std::string printerOfRequest(std::string_view output) {
  constexpr std::string_view MARKER = "request id is ";
  const auto at = output.find(MARKER);
  if (at == std::string_view::npos)
    return {};
  std::string_view job = output.substr(at + MARKER.size());
  job = job.substr(0, job.find_first_of(" \t\r\n"));
  const auto dash = job.rfind('-');
  if (dash == std::string_view::npos || dash == 0 || dash + 1 == job.size() ||
      job.find_first_not_of("0123456789", dash + 1) != std::string_view::npos) {
    return {};
  }
  return std::string(job.substr(0, dash));
}

bool serverRuns() {
  const CommandResult lpstat = runCommand({"lpstat", "-r"}, {}, LPSTAT_PATIENCE);
  return !says(lpstat, "not running");
}

}  // namespace

QueueReport readLpAnswer(const CommandResult& lp, bool serverRunning) {
  if (!lp.started)
    return {lp.startError == ENOENT ? QueueOutcome::NoPrinter : QueueOutcome::Failed, {}};
  if (lp.timedOut)
    return {QueueOutcome::NoAnswer, {}};
  if (lp.succeeded())
    return {QueueOutcome::Queued, printerOfRequest(lp.output)};
  if (says(lp, "not accepting jobs"))
    return {QueueOutcome::Rejecting, {}};
  // Without its server, lp takes a default printer from the user's settings for one that does
  // not exist: only the server's state tells the two apart.
  if (!serverRunning)
    return {QueueOutcome::ServerDown, {}};
  if (says(lp, "No default destination"))
    return {QueueOutcome::NoPrinter, {}};
  if (says(lp, "does not exist"))
    return {QueueOutcome::PrinterGone, {}};
  return {QueueOutcome::Failed, {}};
}

bool printerIsStopped(std::string_view lpstatOutput, std::string_view printer) {
  const std::string stopped = "printer " + std::string(printer) + " disabled";
  for (std::size_t start = 0; start < lpstatOutput.size();) {
    const auto end = lpstatOutput.find('\n', start);
    const std::string_view line = lpstatOutput.substr(start, end - start);
    if (line.starts_with(stopped))
      return true;
    if (end == std::string_view::npos)
      break;
    start = end + 1;
  }
  return false;
}

QueueReport printOnDefaultPrinter(const std::string& file, const std::string& title) {
  const CommandResult lp = runCommand({"lp", "-t", title, file}, {}, LP_PATIENCE);
  const bool failed = lp.started && !lp.timedOut && !lp.succeeded();
  QueueReport report = readLpAnswer(lp, !failed || serverRuns());
  if (report.outcome == QueueOutcome::Queued && !report.printer.empty()) {
    const CommandResult state = runCommand({"lpstat", "-p", report.printer}, {}, LPSTAT_PATIENCE);
    if (state.succeeded() && printerIsStopped(state.output, report.printer))
      report.outcome = QueueOutcome::Waiting;
  }
  return report;
}

}  // namespace depot
