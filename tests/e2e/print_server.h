#pragma once
// A print server of the test's own: cupsd in the foreground with its configuration, spool, logs
// and socket in a fresh directory, and one virtual PDF printer that is the default printer of
// whoever runs with environment(). The system's print server, if there is one, is never asked
// or changed. The server stops and everything it made is removed when the object goes, also
// when the test fails; cupsd also ends with the test process.
//
//   if (const std::string why = PrintServer::unavailable(); !why.empty()) GTEST_SKIP() << why;
//   PrintServer server;
//   PtyTerminal term({.env = server.environment(), .workingDirectory = dir.path()});
//   server.run({"cupsreject", PrintServer::PRINTER});

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "system/run_command.h"

namespace depot::e2e {

class PrintServer {
 public:
  static constexpr const char* PRINTER = "Depotdrucker";
  using Environment = std::vector<std::pair<std::string, std::optional<std::string>>>;

  // Why no print server can be started on this machine, or empty when one can.
  static std::string unavailable();

  // Starts cupsd and sets up the printer; throws std::runtime_error with the logs on failure.
  PrintServer();
  ~PrintServer();
  PrintServer(const PrintServer&) = delete;
  PrintServer& operator=(const PrintServer&) = delete;

  // The variables that lead lp and lpstat to this server and its default printer, and keep out
  // the user's own printer settings.
  Environment environment() const;

  // A client or admin command against this server, in the C locale; its output is kept.
  CommandResult run(const std::vector<std::string>& argv) const;

  // Stops the server; the printer's files stay until the object goes.
  void stop();

  // The lines of `lpstat -W completed -o` once `count` jobs are listed there, or the lines so
  // far when that does not happen within `timeout`.
  std::vector<std::string> waitForCompletedJobs(std::size_t count,
                                                std::chrono::milliseconds timeout) const;
  // The PDF files the virtual printer wrote.
  std::vector<std::filesystem::path> printedFiles() const;
  // One of the server's logs, whole: "error_log" (at debug level), or "page_log" with a line
  // per finished job (printer, user, job number, time, pages, ..., title).
  std::string log(const std::string& name) const;
  // The ends of the server's and the printer's logs, for a failure message.
  std::string logs() const;

 private:
  void start();
  void startDaemon();
  void cleanUp();
  std::filesystem::path socket() const;

  std::filesystem::path root_;
  std::filesystem::path backendConfig_;  // the virtual printer's settings, outside root_
  pid_t pid_ = -1;
};

}  // namespace depot::e2e
