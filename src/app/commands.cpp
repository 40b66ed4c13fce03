// The subcommands: the portfolio's files read and updated with the code the screens use, with
// no terminal, so that they run from cron and in pipes.

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "analysis/daily_values.h"
#include "analysis/ledger_export.h"
#include "analysis/returns.h"
#include "analysis/value_chart.h"
#include "app/command_line.h"
#include "app/translation.h"
#include "console/number_format.h"
#include "portfolio/booked_events.h"
#include "portfolio/currency.h"
#include "portfolio/file_problems.h"
#include "portfolio/holding_names.h"
#include "portfolio/identifier_list.h"
#include "portfolio/journal_file.h"
#include "portfolio/portfolio_files.h"
#include "portfolio/quotes_file.h"
#include "reports/escp_interpreter.h"
#include "reports/history.h"
#include "reports/pdf_renderer.h"
#include "reports/performance_readout.h"
#include "reports/printer.h"
#include "reports/readout.h"
#include "reports/statement.h"
#include "reports/statement_history.h"
#include "session/session.h"
#include "strings/cp437.h"
#include "strings/string_helpers.h"
#include "system/clock.h"
#include "system/dos_paths.h"
#include "system/durable_writes.h"
#include "system/record_files.h"

namespace depot {

namespace {

// A quotes file of a few hundred holdings takes some kilobytes; anything near this is not one.
// A portal's history of decades of daily quotes takes below a megabyte.
constexpr std::size_t QUOTES_FILE_LIMIT = 8 << 20;
// CP437's arrow, shown as "→".
constexpr std::string_view ARROW = "\x1a";

void complain(std::string_view utf8Message) {
  std::cerr << "depot: " << utf8Message << '\n' << std::flush;
}

// The load and save reasons as the screens have them where the command line speaks German.
Wording reasonWording() {
  return speaksGerman() ? Wording::SCREEN : Wording::ENGLISH;
}

// A phrase of the portfolio layer whose arguments are CP437 (names from the files), in the
// command line's words, UTF-8.
std::string trCp437(const Phrases& phrases) {
  Phrases utf8 = phrases;
  for (Phrase& phrase : utf8) {
    for (std::string& argument : phrase.arguments)
      argument = cp437::toUtf8(argument);
  }
  return tr(utf8);
}

// A file's reason in the command line's words, UTF-8.
std::string reasonText(const std::exception& failure, FileUse use) {
  return cp437::toUtf8(fileProblem(failure, use, reasonWording()));
}

// Writes everything to the descriptor; 0 or the errno of the failure.
int writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return n < 0 ? errno : EIO;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

// The portfolio named on the command line, loaded as "Laden" loads it; none, with the reason
// "Laden" gives on standard error, when it cannot be.
std::optional<Portfolio> loadNamed(std::string_view argument) {
  Portfolio portfolio;
  if (const auto reason =
          loadPortfolioFilesOrReason(portfolio, dosPathForArgument(argument), reasonWording())) {
    complain(std::string(argument) + ": " + cp437::toUtf8(*reason));
    return std::nullopt;
  }
  return portfolio;
}

// Long read-outs go out in blocks of about this size: neither a write per line nor more memory
// than a block.
constexpr std::size_t BLOCK_SIZE = 1 << 16;

// Text for standard output gathered into blocks.
class BlockedOutput {
 public:
  // False once a write has failed; the failure is reported then.
  bool add(std::string_view utf8) {
    if (failed_)
      return false;
    // A piece of a block's size goes out as it is, not copied first.
    if (block_.empty() && utf8.size() >= BLOCK_SIZE) {
      failed_ = writeToStandardOutput(utf8) != 0;
      return !failed_;
    }
    block_ += utf8;
    return block_.size() < BLOCK_SIZE || flush();
  }
  bool flush() {
    if (!failed_ && writeToStandardOutput(block_) != 0)
      failed_ = true;
    block_.clear();
    return !failed_;
  }

 private:
  std::string block_;
  bool failed_ = false;
};

// The transactions file read as "Transaktionen" reads it: a missing file is no sale yet, and
// nothing is created.
std::vector<Position> salesOf(const Portfolio& portfolio) {
  std::vector<Position> sales;
  const std::unique_ptr<RecordFile> file = openSalesToRead(portfolio);
  if (!file)
    return sales;
  for (std::uint64_t k = 1; k <= file->recordCount(); ++k)
    sales.push_back(decodePosition(file->read(k)));
  return sales;
}

// An output file named by the user, with the rules of the portfolio files: replaced in one step
// (written beside it, then renamed), so that a full disk keeps the old file whole and a FIFO put
// at the name is never opened; only a regular file is replaced, never through another user's
// link or in place of another user's file in a shared directory.
int writeOutputFile(const std::string& path, std::string_view bytes) {
  try {
    replacePosixFileAtomically(path, bytes);
  } catch (const std::system_error& failure) {
    complain(path + ": " + tr("%1; nothing written", {reasonText(failure, FileUse::WRITING)}));
    return 1;
  }
  return 0;
}

// writeOutput for a text too long to be gathered first: `make` hands it to the sink in pieces
// (and stops when the sink refuses one), to standard output in blocks or into the output file's
// temporary, which replaces the file only once it is whole.
int writeOutputInPieces(const std::string& outputFile,
                        const std::function<bool(const TextSink&)>& make) {
  if (outputFile.empty()) {
    BlockedOutput output;
    const bool written = make([&](std::string_view piece) { return output.add(piece); });
    return written && output.flush() ? 0 : 1;
  }
  try {
    FileReplacement file(outputFile);
    make([&](std::string_view piece) {
      file.write(piece);
      return true;
    });
    file.commit();
  } catch (const std::system_error& failure) {
    complain(outputFile + ": " +
             tr("%1; nothing written", {reasonText(failure, FileUse::WRITING)}));
    return 1;
  }
  return 0;
}

std::optional<std::string> readQuotesBytes(const std::string& name) {
  // Another user's link on the way is not followed, as for the portfolio files; the name is
  // then opened as given, so that a pipe ("<(...)", /dev/stdin) still serves as the file.
  try {
    if (name != "-")
      (void)trustedTarget(name);
  } catch (const std::system_error& failure) {
    complain(name + ": " + cp437::toUtf8(fileProblem(failure, FileUse::READING)));
    return std::nullopt;
  }
  const int fd = name == "-" ? STDIN_FILENO : ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    complain(name + ": " + std::strerror(errno));
    return std::nullopt;
  }
  std::string bytes;
  char buffer[65536];
  int error = 0;
  while (bytes.size() <= QUOTES_FILE_LIMIT) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0)
      error = errno;
    if (n <= 0)
      break;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  if (fd != STDIN_FILENO)
    ::close(fd);
  if (error != 0) {
    complain(name + ": " + std::strerror(error));
    return std::nullopt;
  }
  if (bytes.size() > QUOTES_FILE_LIMIT) {
    complain(name + ": " + tr("larger than 8 MiB, not a file of quotes"));
    return std::nullopt;
  }
  return bytes;
}

// The identifier list's name as the user knows it: the portfolio's, ending in ids.
std::string identifierListName(const Portfolio& portfolio) {
  return cp437::toUtf8(identifierListPath(portfolio.fileName));
}

// As the screens round.
std::string amountText(float value) {
  std::string text = formatNumber("###########.##", value);
  text.erase(0, text.find_first_not_of(' '));
  return text;
}

// Saves a portfolio changed by a command as "Speichern" saves it, over the pair it loaded and no
// other: another program may have saved the pair since it was read, and its work is not
// overwritten. The save decides that under its lock, so that no save lands between the check and
// the write.
int saveFromCommand(Portfolio& portfolio, std::string_view argument, std::string_view date,
                    const std::string* newSales = nullptr) {
  try {
    savePortfolioFiles(portfolio, portfolio.fileName, date, portfolio.filesOnDisk, newSales);
  } catch (const PairChangedMeanwhile&) {
    complain(std::string(argument) + ": " +
             tr("changed by another program meanwhile; nothing was changed"));
    return 1;
  } catch (const BalancesNotSaved& partly) {
    complain(
        std::string(argument) + ": " +
        tr("holdings saved, the balances file not: %1", {reasonText(partly, FileUse::WRITING)}));
    return 1;
  } catch (const std::runtime_error& failure) {
    complain(std::string(argument) + ": " +
             tr("cannot save: %1", {reasonText(failure, FileUse::WRITING)}));
    return 1;
  }
  return 0;
}

// The width of the terminal standard output goes to, or 80 when it is none.
int outputWidth() {
  winsize size{};
  if (::isatty(STDOUT_FILENO) && ::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
    return size.ws_col;
  return 80;
}

bool colourWanted() {
  const char* noColor = std::getenv("NO_COLOR");
  return ::isatty(STDOUT_FILENO) && (noColor == nullptr || *noColor == '\0');
}

}  // namespace

std::string nearestName(std::string_view typed, const std::vector<std::string>& names) {
  // Levenshtein's distance, with a swap of two neighbours as one edit: "shwo" is "show".
  const auto distance = [](std::string_view a, std::string_view b) {
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    for (std::size_t i = 0; i <= a.size(); ++i)
      d[i][0] = i;
    for (std::size_t j = 0; j <= b.size(); ++j)
      d[0][j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i)
      for (std::size_t j = 1; j <= b.size(); ++j) {
        d[i][j] = std::min(
            {d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
        if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
          d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
      }
    return d[a.size()][b.size()];
  };
  std::string best;
  std::size_t bestDistance = 3;
  for (const std::string& name : names) {
    const std::size_t d = distance(typed, name);
    if (d < bestDistance) {
      bestDistance = d;
      best = name;
    }
  }
  return best;
}

bool namesACompanionFile(std::string_view name) {
  const auto dot = name.find_last_of('.');
  if (dot == std::string_view::npos || name.find_first_of("/\\", dot) != std::string_view::npos)
    return false;
  std::string extension(name.substr(dot + 1));
  for (char& c : extension)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return extension == "mem" || extension == "tkt" || extension == "jnl" || extension == "ids" ||
         extension == "cur";
}

int writeToStandardOutput(std::string_view utf8) {
  if (const int error = writeAll(STDOUT_FILENO, utf8); error != 0) {
    complain(tr("cannot write to standard output: %1", {std::strerror(error)}));
    return 1;
  }
  return 0;
}

int writeOutput(const std::string& outputFile, std::string_view utf8) {
  return outputFile.empty() ? writeToStandardOutput(utf8) : writeOutputFile(outputFile, utf8);
}

int showCommand(std::string_view portfolio, ReadoutFormat format, bool balance,
                const std::string& outputFile) {
  std::optional<Portfolio> loaded = loadNamed(portfolio);
  if (!loaded)
    return 1;
  const CalendarDate today = systemDate();
  return writeOutput(outputFile, balance ? writeBalance(*loaded, format, today)
                                         : writeValuation(*loaded, format, today));
}

int salesCommand(std::string_view portfolio, ReadoutFormat format, const std::string& outputFile) {
  const std::optional<Portfolio> loaded = loadNamed(portfolio);
  if (!loaded)
    return 1;
  // Read as "Transaktionen" reads it, a record at a time: a missing file is no sale yet, and
  // nothing is created. Sales appended meanwhile wait for the next read-out. An output file is
  // replaced whole, so its text is gathered first; standard output takes it block by block.
  BlockedOutput output;
  std::string gathered;
  try {
    const std::unique_ptr<RecordFile> file = openSalesToRead(*loaded);
    const std::uint64_t count = file ? file->recordCount() : 0;
    const bool written = streamSales(
        count, [&](std::uint64_t k) { return decodePosition(file->read(k)); }, format,
        currencyName(*loaded), systemDate(),
        [&](std::string_view piece) {
          if (!outputFile.empty()) {
            gathered += piece;
            return true;
          }
          return output.add(piece);
        });
    if (!outputFile.empty())
      return writeOutput(outputFile, gathered);
    return written && output.flush() ? 0 : 1;
  } catch (const std::system_error& failure) {
    output.flush();
    complain(std::string(portfolio) + ": " +
             tr("cannot read the transactions file: %1", {reasonText(failure, FileUse::READING)}));
    return 1;
  }
}

int statementCommand(std::string_view portfolio, const std::string& outputFile, bool raw) {
  std::optional<Portfolio> loaded = loadNamed(portfolio);
  if (!loaded)
    return 1;
  if (loaded->holdingCount == 0) {
    complain(std::string(portfolio) + ": " + tr("no holdings, nothing to print"));
    return 1;
  }
  const CalendarDate today = systemDate();
  const std::string printerBytes = buildStatement(*loaded, todayText(today));
  if (raw) {
    return outputFile.empty() ? writeToStandardOutput(printerBytes)
                              : writeOutputFile(outputFile, printerBytes);
  }
  std::string pdf;
  try {
    const std::optional<HistoryPage> history = statementHistoryIfAny(*loaded, today);
    pdf = renderPdf(escp::interpret(printerBytes), paperSizeFromEnvironment(),
                    history ? &*history : nullptr);
  } catch (const std::exception& failure) {
    complain(tr("the statement cannot be made: %1", {failure.what()}));
    return 1;
  }
  if (!outputFile.empty())
    return writeOutputFile(outputFile, pdf);
  std::string name;
  if (const int error = saveStatementFile(today, pdf, name); error != 0) {
    complain(tr("the statement cannot be saved: %1", {std::strerror(error)}));
    return 1;
  }
  // The name the day's statement got, for a script to pass on (to lp, say).
  return writeToStandardOutput(name + "\n");
}

int quotesCommand(std::string_view portfolio, const std::string& quotesFile,
                  const QuotesCommandOptions& options) {
  std::optional<Portfolio> loaded = loadNamed(portfolio);
  if (!loaded)
    return 1;
  if (clashesWithCompanion(loaded->fileName)) {
    complain(std::string(portfolio) + ": " +
             tr("a portfolio's name must not end in mem, tkt or cur"));
    return 1;
  }
  const std::optional<std::string> bytes = readQuotesBytes(quotesFile);
  if (!bytes)
    return 1;
  const std::chrono::year_month_day today = calendarDay(systemDate());
  ImportOptions importOptions;
  importOptions.holding = cp437::fromUtf8(options.holding);
  importOptions.acceptJumps = options.acceptJumps;
  importOptions.today = today;
  try {
    const IdentifierList ids = readIdentifierList(loaded->fileName);
    for (const IdentifierProblem& problem : ids.problems)
      complain(identifierListName(*loaded) + ": " + tr(problem.phrases) + " " +
               tr("(the line is left out)"));
    importOptions.identifiers = ids.entries;
  } catch (const std::system_error& failure) {
    complain(identifierListName(*loaded) + ": " + reasonText(failure, FileUse::READING));
    return 1;
  }
  QuotesFileOptions fileOptions{options.nameColumn, options.quoteColumn, options.dateColumn,
                                !options.holding.empty(), today};
  const QuotesFile file = readQuotesFile(*bytes, fileOptions);
  // A dated quote becomes current only when it is newer than the holding's last quote, which the
  // journal knows; a file without dates needs no look at the history.
  if (std::any_of(file.rows.begin(), file.rows.end(),
                  [](const QuoteRow& row) { return row.date; })) {
    try {
      importOptions.knownEvents = readJournal(loaded->fileName).events;
    } catch (const std::system_error& failure) {
      complain(cp437::toUtf8(journalPathFor(loaded->fileName)) + ": " +
               reasonText(failure, FileUse::READING));
      return 1;
    }
  }
  const QuoteImport import = importQuotes(*loaded, file, importOptions);
  if (import.problems.empty() && import.changes.empty() && import.history.empty()) {
    complain(quotesFile + ": " + tr("no quotes in it; nothing was changed"));
    return 1;
  }
  if (!import.problems.empty()) {
    for (const QuoteProblem& problem : import.problems)
      complain(quotesFile + ": " + trCp437(problem.phrases));
    complain(tr("nothing was changed"));
    return 1;
  }
  if (options.dryRun) {
    std::string report;
    for (const QuoteChange& change : import.changes) {
      const std::string line =
          change.name + ": " + amountText(change.oldQuote) + " " + std::string(ARROW) + " " +
          amountText(change.newQuote) +
          (change.dated ? " " + tr("of %1", {dayText(change.date)}) : std::string()) + ", " +
          tr("stop-loss") + " " + amountText(change.oldStopLoss) + " " + std::string(ARROW) + " " +
          amountText(change.newStopLoss);
      report += cp437::toUtf8(line) + "\n";
    }
    for (const HistoryOnly& history : import.history) {
      report +=
          cp437::toUtf8(history.name) + ": " +
          (history.count == 1 ? tr("1 quote for the history only, %1", {dayText(history.first)})
                              : tr("%1 quotes for the history only, %2 to %3",
                                   {std::to_string(history.count), dayText(history.first),
                                    dayText(history.last)})) +
          "\n";
    }
    return writeToStandardOutput(report);
  }
  return saveFromCommand(*loaded, portfolio, todayText(systemDate()));
}

namespace {

// One of the portfolio's own events (no holding), dated today.
JournalEvent portfolioEvent(JournalKind kind) {
  JournalEvent event;
  event.date = calendarDay(systemDate());
  event.kind = kind;
  return event;
}

JournalEvent currencyEvent(const std::string& code) {
  JournalEvent event = portfolioEvent(JournalKind::currency);
  event.text = code;
  return event;
}

// A stored single as short as it reads back the same, with at least the two decimals of a
// cent, so that a DM price of 391.166 is not shown as 391.17 before its conversion.
std::string exactAmount(float value) {
  char text[64];
  const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed);
  std::string written(text, result.ptr);
  const std::size_t point = written.find('.');
  if (point == std::string::npos)
    return written + ".00";
  while (written.size() - point < 3)
    written += '0';
  return written;
}

std::string conversionTable(const std::vector<ConvertedAmount>& changes,
                            const std::string& holdingsName) {
  const auto fileName = [&](const std::string& ending) {
    return companionPath(holdingsName, ending);
  };
  ReadoutTable table;
  table.columns = {
      {"file", "Datei"}, {"entry", "Eintrag"}, {"field", "Feld"}, {"dm", "DM"}, {"eur", "EUR"}};
  for (const ConvertedAmount& change : changes) {
    table.rows.push_back({{ReadoutCell::Kind::TEXT, fileName(change.file)},
                          {ReadoutCell::Kind::TEXT, change.entry},
                          {ReadoutCell::Kind::TEXT, change.field},
                          {ReadoutCell::Kind::NUMBER, exactAmount(change.before)},
                          {ReadoutCell::Kind::NUMBER, exactAmount(change.after)}});
  }
  return tableText(table);
}

std::string baseName(std::string_view dosPath) {
  const std::size_t separator = dosPath.find_last_of("\\:");
  return std::string(separator == std::string_view::npos ? dosPath : dosPath.substr(separator + 1));
}

}  // namespace

int currencyCommand(std::string_view portfolio, const std::string& code) {
  const std::string path = dosPathForArgument(portfolio);
  if (clashesWithCompanion(path)) {
    complain(std::string(portfolio) + ": " +
             tr("a portfolio's name must not end in mem, tkt or cur"));
    return 1;
  }
  // A portfolio that is not there yet is begun, empty, in that currency.
  if (!code.empty() && !fileExists(path) && !fileExists(companionPath(path, "mem"))) {
    Portfolio fresh;
    fresh.fileName = path;
    fresh.baselineDate = todayText(systemDate());
    fresh.currency = code;
    fresh.unsavedEvents.push_back(currencyEvent(code));
    return saveFromCommand(fresh, portfolio, fresh.baselineDate);
  }
  std::optional<Portfolio> loaded = loadNamed(portfolio);
  if (!loaded)
    return 1;
  if (code.empty())
    return writeToStandardOutput(std::string(currencyName(*loaded)) + "\n");
  if (loaded->currency == code)
    return 0;
  // Only the unit changes here, never an amount: a portfolio that holds amounts keeps their
  // currency (DM ones are changed by "depot euro"); an empty one may take either.
  std::vector<Position> sales;
  try {
    sales = salesOf(*loaded);
  } catch (const std::system_error& failure) {
    complain(std::string(portfolio) + ": " +
             tr("cannot read the transactions file: %1", {reasonText(failure, FileUse::READING)}));
    return 1;
  }
  const bool empty =
      loaded->holdingCount == 0 && sales.empty() && loaded->cash == 0 && loaded->paidInCapital == 0;
  if (currencyName(*loaded) != code && !empty) {
    complain(std::string(portfolio) + ": " +
             (code == "EUR" ? tr("its amounts are in %1; \"depot euro\" converts them; nothing "
                                 "was changed",
                                 {currencyName(*loaded)})
                            : tr("its amounts are in %1; they stay so; nothing was changed",
                                 {currencyName(*loaded)})));
    return 1;
  }
  loaded->currency = code;
  loaded->unsavedEvents.push_back(currencyEvent(code));
  // What changed is the unit of the amounts, not the day they stand for.
  return saveFromCommand(*loaded, portfolio, loaded->baselineDate);
}

int euroCommand(std::string_view portfolio, bool dryRun) {
  std::optional<Portfolio> loaded = loadNamed(portfolio);
  if (!loaded)
    return 1;
  if (clashesWithCompanion(loaded->fileName)) {
    complain(std::string(portfolio) + ": " +
             tr("a portfolio's name must not end in mem, tkt or cur"));
    return 1;
  }
  if (inEuro(*loaded)) {
    complain(std::string(portfolio) + ": " + tr("already in EUR; nothing was changed"));
    return 1;
  }
  std::vector<Position> sales;
  bool salesFile = false;
  try {
    // Bytes after the last whole record cannot be converted, and rewriting the file without
    // them would lose them: such a file is left to be looked at first.
    if (const std::unique_ptr<RecordFile> file = openSalesToRead(*loaded)) {
      salesFile = true;
      if (file->length() % POSITION_SIZE != 0) {
        complain(std::string(portfolio) + ": " +
                 tr("the transactions file ends in part of a record; nothing was changed"));
        return 1;
      }
    }
    sales = salesOf(*loaded);
  } catch (const std::system_error& failure) {
    complain(std::string(portfolio) + ": " +
             tr("cannot read the transactions file: %1", {reasonText(failure, FileUse::READING)}));
    return 1;
  }
  const std::vector<ConvertedAmount> changes = convertToEuro(*loaded, sales);
  const std::string table =
      "1 EUR = 1.95583 DM\n" + conversionTable(changes, baseName(loaded->fileName));
  if (dryRun)
    return writeToStandardOutput(table);
  std::string salesBytes;
  for (const Position& sale : sales) {
    const PositionBytes record = encodePosition(sale);
    salesBytes.append(record.begin(), record.end());
  }
  JournalEvent conversion = portfolioEvent(JournalKind::euroConversion);
  conversion.amount = DM_PER_EURO;
  loaded->unsavedEvents.push_back(conversion);
  if (const int status = saveFromCommand(*loaded, portfolio, loaded->baselineDate,
                                         salesFile ? &salesBytes : nullptr);
      status != 0)
    return status;
  return writeToStandardOutput(table);
}

int idsCommand(std::string_view portfolio, const std::string& name, const std::string& identifier) {
  std::optional<Portfolio> loaded = loadNamed(portfolio);
  if (!loaded)
    return 1;
  // The list's name is the portfolio's with its last three letters replaced, found whatever
  // their case: a name ending in "Ids" names the holdings file itself.
  if (clashesWithCompanion(loaded->fileName) || toLower(loaded->fileName).ends_with("ids")) {
    complain(std::string(portfolio) + ": " +
             tr("a portfolio's name must not end in mem, tkt or ids"));
    return 1;
  }
  IdentifierList list;
  try {
    list = readIdentifierList(loaded->fileName);
  } catch (const std::system_error& failure) {
    complain(identifierListName(*loaded) + ": " + reasonText(failure, FileUse::READING));
    return 1;
  }
  std::string holding;
  if (!name.empty()) {
    const HoldingMatch match = matchHolding(*loaded, cp437::fromUtf8(name));
    if (match.slots.size() != 1) {
      std::string message = std::string(portfolio) + ": " +
                            (match.slots.empty() ? tr("no holding is named \"%1\"", {name})
                                                 : tr("%1 holdings fit \"%2\"",
                                                      {std::to_string(match.slots.size()), name}));
      const std::vector<std::string> near = nearestNames(*loaded, cp437::fromUtf8(name));
      for (std::size_t i = 0; match.slots.empty() && i < near.size(); ++i)
        message += (i == 0 ? "; " + tr("nearest: \"%1\"", {cp437::toUtf8(near[i])})
                           : ", \"" + cp437::toUtf8(near[i]) + "\"");
      complain(message);
      return 1;
    }
    holding = storedName(loaded->holding(match.slots.front()));
  }
  if (identifier.empty()) {
    std::vector<IdentifierEntry> shown;
    for (const IdentifierEntry& entry : list.entries) {
      if (holding.empty() || foldedName(entry.holding) == foldedName(holding))
        shown.push_back(entry);
    }
    return writeToStandardOutput(formatIdentifierList(shown));
  }
  if (identifier.find_first_of(";\r\n") != std::string::npos || identifierKey(identifier).empty()) {
    complain(tr("\"%1\" cannot be an identifier", {identifier}));
    return 1;
  }
  for (const IdentifierProblem& problem : list.problems) {
    complain(identifierListName(*loaded) + ": " + tr(problem.phrases) + "; " +
             tr("correct it by hand first, nothing was changed"));
  }
  if (!list.problems.empty())
    return 1;
  try {
    writeIdentifierList(loaded->fileName, withIdentifier(list.entries, {holding, identifier}));
  } catch (const std::system_error& failure) {
    complain(identifierListName(*loaded) + ": " + reasonText(failure, FileUse::WRITING));
    return 1;
  }
  return 0;
}

namespace {

// A day as a script or a German user writes it: YYYY-MM-DD or TT.MM.JJJJ.
std::optional<std::chrono::sys_days> parseDay(const std::string& text) {
  const auto day = parseDateArgument(text);
  if (!day || !day->ok())
    return std::nullopt;
  return std::chrono::sys_days(*day);
}

// The days of the history of the portfolio named on the command line and the span asked for,
// checked; none after a message (status in `status`). The events in force go to `each` while the
// journal is read, and are not kept here.
struct HistoryDays {
  std::chrono::sys_days from{}, to{};
  bool inOrder = true;   // each event's day is not before the one of the event before it
  std::string fileName;  // the portfolio's holdings file (DOS path)
};

// kept, when given, keeps the journal as read, for another pass over the same events.
std::optional<HistoryDays> streamHistory(std::string_view portfolio, const HistorySpan& span,
                                         int& status, const JournalEventSink& each,
                                         JournalInForce* kept = nullptr) {
  status = 2;
  std::optional<std::chrono::sys_days> from, to;
  if (!span.from.empty() && !(from = parseDay(span.from))) {
    complain("--from " + span.from + ": " + tr("not a day (YYYY-MM-DD or TT.MM.JJJJ)"));
    return std::nullopt;
  }
  if (!span.to.empty() && !(to = parseDay(span.to))) {
    complain("--to " + span.to + ": " + tr("not a day (YYYY-MM-DD or TT.MM.JJJJ)"));
    return std::nullopt;
  }
  status = 1;
  const std::optional<Portfolio> loaded = loadNamed(portfolio);
  if (!loaded)
    return std::nullopt;
  HistoryDays days;
  days.fileName = loaded->fileName;
  std::optional<std::chrono::sys_days> first, last, previous;
  JournalScan scan;
  try {
    JournalInForce journal = readJournalInForce(loaded->fileName);
    scan = forEachEventInForce(journal, [&](const JournalEvent& e) {
      if (!e.date.ok())
        return;
      const std::chrono::sys_days day(e.date);
      if (previous && day < *previous)
        days.inOrder = false;
      previous = day;
      first = first ? std::min(*first, day) : day;
      last = last ? std::max(*last, day) : day;
      each(e);
    });
    if (kept)
      *kept = std::move(journal);
  } catch (const std::system_error& failure) {
    complain(std::string(portfolio) + ": " +
             tr("cannot read the journal: %1", {reasonText(failure, FileUse::READING)}));
    return std::nullopt;
  }
  for (const JournalProblem& problem : scan.problems)
    complain(problem.file + ":" + std::to_string(problem.line) + ": " + tr(problem.said) + "; " +
             tr("line left out"));
  if (!first) {
    complain(std::string(portfolio) + ": " +
             (scan.exists ? tr("no history yet (no events in its journal)")
                          : tr("no history yet (no journal beside it)")));
    return std::nullopt;
  }
  days.from = from.value_or(*first);
  days.to = to.value_or(*last);
  if (days.from > days.to) {
    if (!from)
      complain(
          tr("--to %1 is before the history's first day, %2", {isoDate(days.to), isoDate(*first)}));
    else if (!to)
      complain(tr("--from %1 is after the history's last day, %2",
                  {isoDate(days.from), isoDate(*last)}));
    else
      complain(tr("--from %1 is after --to %2", {isoDate(days.from), isoDate(days.to)}));
    status = 2;
    return std::nullopt;
  }
  status = 0;
  return days;
}

// The history replayed day by day as the journal is read; none of its events is kept.
struct ReplayedHistory {
  DailySeries series;
  std::chrono::sys_days from{}, to{};
};

std::optional<ReplayedHistory> replayedHistory(std::string_view portfolio, const HistorySpan& span,
                                               int& status) {
  DailyReplay replay;
  const std::optional<HistoryDays> days =
      streamHistory(portfolio, span, status, [&](const JournalEvent& e) { replay.add(e); });
  if (!days)
    return std::nullopt;
  ReplayedHistory history{{}, days->from, days->to};
  if (days->inOrder) {
    history.series = replay.finish(days->to);
    return history;
  }
  // A journal written by hand, not in the order of its days: its events are replayed sorted,
  // which needs all of them at once (read again, without naming its problems twice).
  JournalRead read;
  try {
    read = readJournal(days->fileName);
  } catch (const std::system_error& failure) {
    complain(std::string(portfolio) + ": " +
             tr("cannot read the journal: %1", {reasonText(failure, FileUse::READING)}));
    status = 1;
    return std::nullopt;
  }
  std::erase_if(read.events, [](const JournalEvent& e) { return !e.date.ok(); });
  history.series = replayDaily(read.events, days->to);
  return history;
}

}  // namespace

int performanceCommand(std::string_view portfolio, const HistorySpan& span, PeriodSplit split,
                       ReadoutFormat format, const std::string& outputFile) {
  int status = 0;
  const std::optional<ReplayedHistory> history = replayedHistory(portfolio, span, status);
  if (!history)
    return status;
  const DailySeries& series = history->series;
  const std::vector<PeriodFigures> rows = periodTable(series, history->from, history->to, split);
  return writeOutput(outputFile, writePerformance(rows, split, series.currency, format));
}

int valuesCommand(std::string_view portfolio, const HistorySpan& span, ReadoutFormat format,
                  const std::string& outputFile) {
  int status = 0;
  const std::optional<ReplayedHistory> history = replayedHistory(portfolio, span, status);
  if (!history)
    return status;
  const DailySeries& series = history->series;
  return writeOutput(outputFile, writeDailyValues(series, history->from, history->to, format));
}

int exportCommand(std::string_view portfolio, const std::string& outputFile) {
  // The portfolio's name, without its folder and extension, heads the journal.
  std::string title(portfolio);
  title.erase(0, title.find_last_of("/\\") + 1);
  if (const std::size_t dot = title.rfind('.'); dot != std::string::npos && dot > 0)
    title.erase(dot);
  // The events go through twice, the journal read once: its head names every commodity and the
  // currency the history ends in, before the first event is written.
  int status = 0;
  LedgerWriter writer;
  JournalInForce journal;
  const std::optional<HistoryDays> days = streamHistory(
      portfolio, {}, status, [&](const JournalEvent& e) { writer.survey(e); }, &journal);
  if (!days)
    return status;
  if (!days->inOrder) {
    // A journal written by hand, not in the order of its days: its events are written sorted,
    // which needs all of them at once.
    std::vector<JournalEvent> events;
    forEachEventInForce(journal, [&](const JournalEvent& e) { events.push_back(e); });
    return writeOutput(outputFile, ledgerJournal(events, title));
  }
  return writeOutputInPieces(outputFile, [&](const TextSink& emit) {
    std::string block;
    writer.appendHeading(block, title);
    bool taken = true;
    forEachEventInForce(journal, [&](const JournalEvent& e) {
      writer.write(e, block);
      if (taken && block.size() >= BLOCK_SIZE) {
        taken = emit(block);
        block.clear();
      }
    });
    return taken && emit(block);
  });
}

int historyCommand(std::string_view portfolio, const std::string& from, const std::string& to,
                   const std::optional<std::string>& holding, ReadoutFormat format,
                   const std::string& outputFile) {
  HistoryFilter filter;
  for (const auto& [text, bound] : {std::pair{&from, &filter.from}, std::pair{&to, &filter.to}}) {
    if (text->empty())
      continue;
    *bound = parseDateArgument(*text);
    if (!*bound) {
      complain(*text + ": " + tr("not a date (YYYY-MM-DD or TT.MM.JJJJ)"));
      return 2;
    }
  }
  filter.holding = holding;
  const std::optional<Portfolio> loaded = loadNamed(portfolio);
  if (!loaded)
    return 1;
  // Only the events the listing shows are kept, and those compactly.
  HistoryEvents shown;
  JournalScan journal;
  try {
    const HistorySelection selected(filter);
    const JournalInForce text = readJournalInForce(loaded->fileName);
    // Room for an event on every line when all of them are shown.
    if (!filter.from && !filter.to && !filter.holding)
      shown.reserve(static_cast<std::size_t>(std::count(text.text.begin(), text.text.end(), '\n')));
    journal = forEachEventInForce(text, [&](const JournalEvent& event) {
      if (selected(event))
        shown.add(event);
    });
  } catch (const std::system_error& failure) {
    complain(std::string(portfolio) + ": " +
             tr("cannot read the journal: %1", {reasonText(failure, FileUse::READING)}));
    return 1;
  }
  for (const JournalProblem& problem : journal.problems)
    complain(problem.file + ":" + std::to_string(problem.line) + ": " + tr(problem.said));
  if (!journal.exists)
    complain(std::string(portfolio) + ": " + tr("no journal yet; it begins with the next save"));
  // Out as it is made: the listing of a long journal is larger than its events.
  return writeOutputInPieces(
      outputFile, [&](const TextSink& emit) { return writeHistoryTo(shown, format, emit); });
}

int undoCommand(std::string_view portfolio, bool dryRun) {
  UndoneSave undone;
  try {
    undone = undoLastSave(dosPathForArgument(portfolio), dryRun);
  } catch (const UndoRefused& refused) {
    complain(std::string(portfolio) + ": " + tr(refused.said));
    return 1;
  } catch (const std::system_error& failure) {
    complain(std::string(portfolio) + ": " +
             tr("cannot undo: %1", {reasonText(failure, FileUse::WRITING)}));
    return 1;
  }
  std::string report;
  for (const JournalEvent& event : undone.events)
    report += formatJournalLine(event) + "\n";
  return writeToStandardOutput(report);
}

int chartCommand(std::string_view portfolio, const ChartRequest& request) {
  int status = 0;
  const std::optional<ReplayedHistory> history =
      replayedHistory(portfolio, {request.from, request.to}, status);
  if (!history)
    return status;
  const DailySeries& series = history->series;
  std::vector<ChartPoint> points;
  for (const DailyValue& day : series.days)
    if (day.day >= history->from && day.day <= history->to)
      points.push_back({day.day, day.depotValue, day.paidIn});
  ChartOptions options;
  options.width = request.width > 0 ? request.width : outputWidth();
  options.height = request.height > 0 ? request.height : 20;
  options.colour = request.outputFile.empty() && colourWanted();
  options.currency = series.currency;
  return writeOutput(request.outputFile, drawValueChart(points, options));
}

}  // namespace depot
