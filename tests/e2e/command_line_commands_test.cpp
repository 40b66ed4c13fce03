// The subcommands through the real binary, on fixture portfolios, against what the screens show
// for the same portfolio on the memory console: "Neu berechnen" for show, "Transaktionen" for
// sales, "Neue Kurse" for quotes, "Drucken" for statement.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <regex>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"
#include "e2e/pty_terminal.h"
#include "operations/operations.h"
#include "portfolio/currency.h"
#include "portfolio/portfolio_files.h"
#include "reports/reports.h"
#include "session/session.h"
#include "strings/cp437.h"
#include "support/recording_backend.h"
#include "support/test_session.h"
#include "system/dos_paths.h"

namespace depot::e2e {
namespace {

namespace fs = std::filesystem;

// The locale as a user sets it: LANG alone, everything else unset.
EnvironmentChanges localeOf(const char* lang) {
  return {{"LANG", lang},
          {"LC_ALL", std::nullopt},
          {"LC_MESSAGES", std::nullopt},
          {"LANGUAGE", std::nullopt}};
}

std::string record(std::string_view name, std::string_view buyDate, int quantity, float buyPrice,
                   float expenses, float previous, float current, float income, float target,
                   float stopLoss, std::string_view saleDate = "", float saleExpenses = 0) {
  Position p;
  setField(p.name, cp437::fromUtf8(name));
  setField(p.buyDate, buyDate);
  setField(p.saleDate, saleDate);
  p.quantity = static_cast<std::int16_t>(quantity);
  p.buyPrice = buyPrice;
  p.buyExpenses = expenses;
  p.previousQuote = previous;
  p.currentQuote = current;
  p.income = income;
  p.targetPrice = target;
  p.stopLoss = stopLoss;
  p.saleExpenses = saleExpenses;
  const PositionBytes bytes = encodePosition(p);
  return std::string(bytes.begin(), bytes.end());
}

// Three holdings: one plain, one at its stop-loss with income, one past its target; a balance
// with a baseline; two closed sales, a gain and a loss.
struct Fixture {
  TempDir dir;
  std::string holdings =
      record("Siemens", "01.02.93", 10, 500, 25, 500, 551, 0, 600, 445) +
      record("Bayer München", "15.03.92", 20, 120.5f, 12, 130, 118, 30, 200, 118) +
      record("BASF", "01.06.93", 5, 200, 10, 210, 231, 0, 220, 178);
  std::string balances = " 2500          10000         7000         -500          01.12.93\r\n";
  std::string sales =
      record("Daimler", "01.02.92", 4, 600, 8, 600, 700, 12, 0, 534, "10.11.93", 7) +
      record("VW", "05.05.93", 10, 300, 15, 300, 281, 0, 0, 267, "01.10.93", 5);

  Fixture() {
    writeFile(dir.file("Depot.dpt"), holdings);
    writeFile(dir.file("Depot.mem"), balances);
    writeFile(dir.file("Depot.tkt"), sales);
  }
  std::string dosPath() const { return dosPathForArgument(dir.file("Depot.dpt").string()); }
  // Every file of the directory with its bytes, to show that nothing was written.
  std::map<std::string, std::string> files() const {
    std::map<std::string, std::string> all;
    for (const auto& entry : fs::directory_iterator(dir.path()))
      all[entry.path().filename().string()] = readFile(entry.path());
    return all;
  }
};

// The rows of a read-out, each a map from the column's key to its text, in every format.
using Row = std::map<std::string, std::string>;

std::vector<std::string> splitOn(const std::string& text, const std::regex& separator) {
  std::vector<std::string> parts;
  std::sregex_token_iterator it(text.begin(), text.end(), separator, -1), end;
  for (; it != end; ++it)
    parts.push_back(*it);
  return parts;
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// A CSV section (the fixture has no quoted fields) or an aligned table: a header line, then rows
// up to an empty line. The table's headings stand for the keys, in the same order.
std::vector<Row> parseSection(const std::vector<std::string>& lines, std::size_t& at,
                              const std::regex& separator,
                              const std::vector<std::string>& keys = {}) {
  std::vector<Row> rows;
  std::vector<std::string> header = splitOn(lines.at(at++), separator);
  if (!keys.empty()) {
    EXPECT_EQ(header.size(), keys.size()) << lines[at - 1];
    header = keys;
  }
  for (; at < lines.size() && !lines[at].empty(); ++at) {
    const std::vector<std::string> cells = splitOn(lines[at], separator);
    Row row;
    for (std::size_t c = 0; c < header.size(); ++c)
      row[header[c]] = c < cells.size() ? cells[c] : "";
    rows.push_back(row);
  }
  ++at;
  return rows;
}

// The objects of a JSON array as this program writes them: one object a line.
std::vector<Row> parseJsonObjects(const std::string& text, const std::string& key) {
  std::vector<Row> rows;
  const std::size_t start = text.find("\"" + key + "\": [");
  const std::size_t end = text.find("]", start);
  EXPECT_NE(start, std::string::npos) << text;
  const std::regex pair("\"([A-Za-z]+)\": (\"[^\"]*\"|[-0-9.]+|null)");
  for (const std::string& line : linesOf(text.substr(start, end - start))) {
    if (line.find('{') == std::string::npos)
      continue;
    Row row;
    for (std::sregex_iterator it(line.begin(), line.end(), pair), stop; it != stop; ++it) {
      std::string value = (*it)[2];
      if (value.front() == '"')
        value = value.substr(1, value.size() - 2);
      row[(*it)[1]] = value;
    }
    rows.push_back(row);
  }
  return rows;
}

double number(const std::string& text) {
  return std::stod(text);
}

// A figure of the read-out against the screen's cell, which shows it with fewer decimals.
void expectSameFigure(const std::string& readout, const std::string& screenCell, double step,
                      const std::string& what) {
  ASSERT_FALSE(readout.empty()) << what;
  EXPECT_NEAR(number(readout), number(screenCell), step / 2 + 1e-6)
      << what << ": read-out " << readout << ", screen \"" << screenCell << "\"";
}

const std::vector<std::string> HOLDING_KEYS{
    "name",         "buyDate",       "quantity",    "buyPrice",    "buyExpenses",
    "currentQuote", "previousQuote", "income",      "marketValue", "gain",
    "gainPercent",  "stopLoss",      "targetPrice", "marks"};
const std::vector<std::string> SALE_KEYS{"name",          "buyDate",   "saleDate", "quantity",
                                         "purchaseValue", "proceeds",  "income",   "gain",
                                         "gainPercent",   "monthsHeld"};
const std::vector<std::string> BALANCE_KEYS{"paidInCapital", "marketValue", "cash",
                                            "depotValue",    "gainLoss",    "gainPercent"};

struct ShowReadout {
  std::vector<Row> holdings;
  std::vector<std::string> current, change;  // in the order of the balance window
};

// "TT.MM.JJ" of the fixture's last century as CSV and JSON carry it.
std::string isoOf(const std::string& ttmmjj) {
  return "19" + ttmmjj.substr(6, 2) + "-" + ttmmjj.substr(3, 2) + "-" + ttmmjj.substr(0, 2);
}

// `show` and `show --balance` in one format; CSV gives one table a stream.
ShowReadout parseShow(const std::string& output, const std::string& balanceOutput,
                      const std::string& format) {
  ShowReadout readout;
  if (format == "json") {
    readout.holdings = parseJsonObjects(output, "holdings");
    const std::size_t balance = output.find("\"balance\"");
    const std::size_t change = output.find("\"change\"", balance);
    for (const std::string& key : BALANCE_KEYS) {
      const std::regex value("\"" + key + "\": ([-0-9.]+|null)");
      std::smatch m;
      const std::string before = output.substr(balance, change - balance);
      const std::string after = output.substr(change);
      readout.current.push_back(std::regex_search(before, m, value) ? m[1].str() : "?");
      readout.change.push_back(std::regex_search(after, m, value) ? m[1].str() : "?");
    }
    return readout;
  }
  const std::vector<std::string> lines = linesOf(output);
  const std::regex separator(format == "csv" ? "," : " {2,}");
  std::size_t at = 0;
  readout.holdings = parseSection(lines, at, separator,
                                  format == "csv" ? std::vector<std::string>{} : HOLDING_KEYS);
  std::vector<std::string> balanceLines = linesOf(balanceOutput);
  std::size_t balanceAt = 0;
  if (format == "csv") {
    EXPECT_EQ(at, lines.size() + 1) << "a second table in the CSV of the holdings";
  }
  for (const Row& line :
       format == "csv"
           ? parseSection(balanceLines, balanceAt, separator, {"item", "current", "change"})
           : parseSection(lines, at, separator, {"item", "current", "change"})) {
    readout.current.push_back(line.at("current"));
    readout.change.push_back(line.at("change"));
  }
  return readout;
}

std::string trimmed(const std::string& cp437Text) {
  const std::string utf8 = cp437::toUtf8(cp437Text);
  const auto first = utf8.find_first_not_of(' ');
  const auto last = utf8.find_last_not_of(' ');
  return first == std::string::npos ? "" : utf8.substr(first, last - first + 1);
}

TEST(CommandLineShow, EveryFormatCarriesTheFiguresOfTheValuationScreen) {
  Fixture fixture;
  // The screen: "Neu berechnen" on the memory console, every screen kept.
  testing::ScreenLogBackend screen;
  Console console(screen);
  console.initConsole();
  Portfolio portfolio;
  Session session{console, portfolio};
  loadPortfolioFiles(portfolio, fixture.dosPath());
  for (int i = 0; i < 3; ++i)
    screen.key(' ');
  showValuation(session);
  ASSERT_GE(screen.screens.size(), 3u);
  const ScreenCells& table = screen.screens[0];
  const ScreenCells* balance = nullptr;
  const ScreenCells* change = nullptr;
  for (const ScreenCells& cells : screen.screens) {
    if (testing::textOf(cells, 7).find("Depotbilanz:") != std::string::npos)
      balance = &cells;
    if (testing::textOf(cells, 7).find("nderung seit Berechnung am 01.12.93") != std::string::npos)
      change = &cells;
  }
  ASSERT_NE(balance, nullptr);
  ASSERT_NE(change, nullptr);

  for (const std::string format : {"table", "csv", "json"}) {
    SCOPED_TRACE(format);
    const std::map<std::string, std::string> before = fixture.files();
    const DepotRun run = runDepot(fixture.dir.path(), {"show", "depot.dpt", "--format", format});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const DepotRun balanceRun =
        runDepot(fixture.dir.path(), {"show", "depot.dpt", "--balance", "--format", format});
    ASSERT_EQ(balanceRun.status, 0) << balanceRun.err;
    EXPECT_EQ(balanceRun.out.find("Siemens"), std::string::npos) << "holdings with --balance";
    EXPECT_EQ(fixture.files(), before) << "show wrote to the portfolio's files";
    const ShowReadout readout = parseShow(run.out, balanceRun.out, format);
    ASSERT_EQ(readout.holdings.size(), 3u) << run.out;
    for (int k = 0; k < 3; ++k) {
      const Row& row = readout.holdings[static_cast<std::size_t>(k)];
      const int r = 8 + k;
      const auto cell = [&](int col, int width) {
        return trimmed(testing::textOf(table, r, col, width));
      };
      EXPECT_EQ(row.at("name"), cell(3, 15));
      // The marks follow the name on the screen; the second stands on the frame's line.
      const std::string second = cell(19, 1) == "?" ? "?" : "";
      EXPECT_EQ(row.at("marks"), cell(18, 1) + second) << row.at("name");
      EXPECT_EQ(row.at("quantity"), cell(21, 3));
      expectSameFigure(row.at("buyPrice"), cell(27, 7), 0.1, "Kaufkurs");
      // Tables keep the screen's dates; CSV and JSON give them their century.
      EXPECT_EQ(row.at("buyDate"), format == "table" ? cell(37, 8) : isoOf(cell(37, 8)));
      expectSameFigure(row.at("currentQuote"), cell(47, 7), 0.1, "Akt.Kurs");
      expectSameFigure(row.at("income"), cell(57, 6), 0.1, "Divid.");
      expectSameFigure(row.at("gain"), cell(65, 8), 0.01, "Gewinn");
      expectSameFigure(row.at("gainPercent"), cell(75, 4), 1, "%");
    }
    // The figures the screen does not show, against the file: what the valuation used.
    EXPECT_EQ(readout.holdings[1].at("previousQuote"), "130.00");
    EXPECT_EQ(readout.holdings[1].at("stopLoss"), "118.00");
    EXPECT_EQ(readout.holdings[0].at("marketValue"), "5427.35");  // 10 * 551 * 0.985
    for (std::size_t line = 0; line < 6; ++line) {
      const int r = 9 + static_cast<int>(line);
      expectSameFigure(readout.current[line], trimmed(testing::textOf(*balance, r, 45, 11)), 0.01,
                       "Depotbilanz " + BALANCE_KEYS[line]);
      expectSameFigure(readout.change[line], trimmed(testing::textOf(*change, r, 45, 11)), 0.01,
                       "Änderung " + BALANCE_KEYS[line]);
    }
  }
}

TEST(CommandLineSales, EveryFormatCarriesTheFiguresOfTheTransactionsView) {
  Fixture fixture;
  testing::TestSession screen;
  loadPortfolioFiles(screen.portfolio, fixture.dosPath());
  screen.keys.key(' ');
  showTransactions(screen.session);

  for (const std::string format : {"table", "csv", "json"}) {
    SCOPED_TRACE(format);
    // An absolute path, as a crontab line would give it.
    const DepotRun run = runDepot(fixture.dir.path(),
                                  {"sales", fixture.dir.file("Depot.dpt").string(), "-f", format});
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<Row> rows;
    if (format == "json") {
      rows = parseJsonObjects(run.out, "sales");
    } else {
      const std::vector<std::string> lines = linesOf(run.out);
      std::size_t at = 0;
      rows = parseSection(lines, at, std::regex(format == "csv" ? "," : " {2,}"),
                          format == "csv" ? std::vector<std::string>{} : SALE_KEYS);
    }
    ASSERT_EQ(rows.size(), 2u) << run.out;
    for (int k = 0; k < 2; ++k) {
      const Row& row = rows[static_cast<std::size_t>(k)];
      const int r = 8 + k;
      const auto cell = [&](int col, int width) { return trimmed(screen.textAt(r, col, width)); };
      EXPECT_EQ(row.at("name"), cell(7, 15));
      EXPECT_EQ(row.at("quantity"), cell(25, 3));
      expectSameFigure(row.at("purchaseValue"), cell(31, 8), 0.01, "Kaufwert");
      expectSameFigure(row.at("proceeds"), cell(42, 8), 0.01, "Verkauf");
      expectSameFigure(row.at("income"), cell(53, 6), 0.01, "Divid.");
      expectSameFigure(row.at("gain"), cell(61, 8), 0.01, "Gewinn");
      expectSameFigure(row.at("gainPercent"), cell(71, 4), 1, "%");
    }
    // The months held as the sale result counts them.
    EXPECT_EQ(rows[0].at("saleDate"), format == "table" ? "10.11.93" : "1993-11-10");
    EXPECT_EQ(rows[0].at("monthsHeld"), std::to_string(monthsHeld("01.02.92", "10.11.93").total()));
    EXPECT_EQ(rows[1].at("monthsHeld"), "4");  // 05.05.93 to 01.10.93: the fifth month not full
  }
}

TEST(CommandLineShow, OutputThatCannotBeWrittenIsStatusOne) {
  Fixture fixture;
  const std::string command = "cd '" + fixture.dir.path() + "' && '" + depotBinary() +
                              "' show Depot.dpt >/dev/full 2>err.txt";
  const int raw = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(raw));
  EXPECT_EQ(WEXITSTATUS(raw), 1);
  EXPECT_EQ(readFile(fixture.dir.file("err.txt")),
            "depot: cannot write to standard output: No space left on device\n");
}

TEST(CommandLineSales, APortfolioWithoutSalesGivesTheHeaderAlone) {
  Fixture fixture;
  fs::remove(fixture.dir.file("Depot.tkt"));
  const DepotRun run = runDepot(fixture.dir.path(), {"sales", "Depot.dpt", "--format", "csv"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(linesOf(run.out).size(), 1u) << run.out;
  EXPECT_FALSE(fs::exists(fixture.dir.file("Depot.tkt"))) << "the transactions file was created";
}

struct StreamedRun {
  int status = -1;
  std::uint64_t lines = 0;
  std::string firstLines, lastLine;  // the first two lines; the last one
  long peakKilobytes = 0;            // the child's peak resident memory
};

// `depot sales` with its output counted as it comes, never held, and the child's peak memory.
// The sanitizers of a test build keep freed memory for a while; their quarantine is switched
// off, so that the peak is the program's own.
StreamedRun runSalesCounted(const std::string& directory, const std::string& format) {
  int out[2];
  if (pipe(out) != 0)
    throw std::runtime_error("pipe failed");
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    close(out[0]);
    close(out[1]);
    const char* previous = std::getenv("ASAN_OPTIONS");
    const std::string options = std::string(previous ? previous : "") + ":quarantine_size_mb=0";
    setenv("ASAN_OPTIONS", options.c_str(), 1);
    if (chdir(directory.c_str()) != 0)
      _exit(126);
    execl(depotBinary(), depotBinary(), "sales", "Depot.dpt", "-f", format.c_str(), nullptr);
    _exit(127);
  }
  close(out[1]);
  StreamedRun run;
  std::string partial;
  char buffer[65536];
  for (;;) {
    const ssize_t n = read(out[0], buffer, sizeof buffer);
    if (n <= 0)
      break;
    for (const char c : std::string_view(buffer, static_cast<std::size_t>(n))) {
      if (c != '\n') {
        partial += c;
        continue;
      }
      if (++run.lines <= 2)
        run.firstLines += partial + "\n";
      run.lastLine = partial;
      partial.clear();
    }
  }
  close(out[0]);
  int raw = 0;
  rusage usage{};
  wait4(pid, &raw, 0, &usage);
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  run.peakKilobytes = usage.ru_maxrss;
  return run;
}

// A transactions file of 50,000 records (a sparse file: empty sales between a real first and
// last one) is read out a record at a time: the peak memory of the run stays within a few MB of
// that of a file of two sales (holding the read-out took some 7 MB for CSV and 12 MB for the
// table, growing with the file), and every record is there, the last one last.
TEST(CommandLineSales, AHugeTransactionsFileIsStreamedInBoundedMemory) {
  Fixture small;
  const StreamedRun base = runSalesCounted(small.dir.path(), "csv");
  ASSERT_EQ(base.status, 0);
  ASSERT_EQ(base.lines, 3u);

  Fixture huge;
  constexpr std::uint64_t RECORDS = 50000;
  const std::string first = huge.sales.substr(0, POSITION_SIZE);
  const std::string last = huge.sales.substr(POSITION_SIZE);
  {
    const int fd = open(huge.dir.file("Depot.tkt").c_str(), O_WRONLY | O_TRUNC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(pwrite(fd, first.data(), first.size(), 0), static_cast<ssize_t>(first.size()));
    const auto at = static_cast<off_t>((RECORDS - 1) * POSITION_SIZE);
    ASSERT_EQ(pwrite(fd, last.data(), last.size(), at), static_cast<ssize_t>(last.size()));
    close(fd);
  }
  for (const std::string format : {"csv", "table"}) {
    SCOPED_TRACE(format);
    const StreamedRun run = runSalesCounted(huge.dir.path(), format);
    ASSERT_EQ(run.status, 0);
    EXPECT_EQ(run.lines, RECORDS + 1);
    EXPECT_NE(run.firstLines.find("Daimler"), std::string::npos) << run.firstLines;
    EXPECT_TRUE(run.lastLine.starts_with("VW")) << run.lastLine;
    EXPECT_LT(run.peakKilobytes - base.peakKilobytes, 5 * 1024)
        << "kilobytes more at the peak than for two sales";
  }
}

// What the pair holds after "Neue Kurse" on the screen with these quotes typed, one for each
// holding in list order, and "Speichern" today.
std::pair<std::string, std::string> pairAfterQuoteEntry(const Fixture& fixture,
                                                        const std::vector<std::string>& typed) {
  testing::TestSession screen;
  loadPortfolioFiles(screen.portfolio, fixture.dosPath());
  for (const std::string& quote : typed)
    screen.keys.type(quote).enter();
  screen.keys.key(' ');
  enterQuotes(screen.session);
  EXPECT_EQ(screen.keys.keysLeft(), 0u);
  return {testing::holdingsBytes(screen.portfolio),
          balancesLine(screen.portfolio, todayText(systemDate()))};
}

TEST(CommandLineQuotes, AGermanAndAnInternationalFileGiveWhatTheQuoteEntryGives) {
  const struct {
    const char* form;
    std::string file;
    std::vector<std::string> typed;
    bool jumps;  // BASF's quotes of 1234.5 and 0.5 are far from its 231
  } cases[] = {
      {"German spreadsheet, UTF-8 with BOM",
       "\xEF\xBB\xBFName;Kurs\r\nSiemens;612,50\r\n\"Bayer München\";125,00\r\nBASF;231\r\n",
       {"612.50", "125", "231"},
       false},
      {"international, quoted thousands",
       "name,quote\nBASF,\"1,234.5\"\nSiemens,440.25\n\"Bayer München\",119.5\n",
       {"440.25", "119.5", "1234.5"},
       true},
      {"Windows-1252, no header",
       "Bayer M\xFCnchen;119,5\nBASF;0,5\nSiemens;551\n",
       {"551", "119.5", "0.5"},
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.form);
    Fixture fixture;
    writeFile(fixture.dir.file("kurse.csv"), c.file);
    const auto [holdings, balances] = pairAfterQuoteEntry(fixture, c.typed);
    std::vector<std::string> args{"quotes", "Depot.dpt", "kurse.csv"};
    if (c.jumps)
      args.push_back("--accept-jumps");
    const DepotRun run = runDepot(fixture.dir.path(), args);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(readFile(fixture.dir.file("Depot.dpt")), holdings);
    EXPECT_EQ(readFile(fixture.dir.file("Depot.mem")), balances);
    EXPECT_EQ(readFile(fixture.dir.file("Depot.tkt")), fixture.sales);
  }
}

TEST(CommandLineQuotes, StandardInputServesAsTheFile) {
  Fixture fixture;
  const auto [holdings, balances] = pairAfterQuoteEntry(fixture, {"600", "118", "231"});
  const DepotRun run = runDepot(fixture.dir.path(), {"quotes", "DEPOT.DPT", "-"}, "Siemens;600\n");
  ASSERT_EQ(run.status, 0) << run.err;
  // Only the holding named takes a quote; the others keep both of theirs.
  const std::string written = readFile(fixture.dir.file("Depot.dpt"));
  EXPECT_EQ(written.substr(0, POSITION_SIZE), holdings.substr(0, POSITION_SIZE));
  EXPECT_EQ(written.substr(POSITION_SIZE), fixture.holdings.substr(POSITION_SIZE));
}

TEST(CommandLineQuotes, AWrongNameOrQuoteWritesNothingAndNamesEveryLine) {
  Fixture fixture;
  writeFile(fixture.dir.file("kurse.csv"), "Name;Kurs\nSiemens;612,50\nSiemes;1\nBASF;2,5x\n");
  const auto before = fixture.files();
  const DepotRun run = runDepot(fixture.dir.path(), {"quotes", "Depot.dpt", "kurse.csv"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_NE(run.err.find("kurse.csv: line 3: no holding is named \"Siemes\""), std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("kurse.csv: line 4: \"2,5x\" is not a quote"), std::string::npos)
      << run.err;
  EXPECT_EQ(run.err.find("line 2"), std::string::npos) << run.err;
  EXPECT_EQ(fixture.files(), before);
}

TEST(CommandLineQuotes, DryRunShowsTheChangesAndWritesNothing) {
  Fixture fixture;
  writeFile(fixture.dir.file("kurse.csv"), "Siemens;612,50\n\"Bayer München\";125\n");
  const auto before = fixture.files();
  const DepotRun run =
      runDepot(fixture.dir.path(), {"quotes", "Depot.dpt", "kurse.csv", "--dry-run"});
  ASSERT_EQ(run.status, 0) << run.err;
  // 612.5 * 0.89 raises the stop-loss; 125 * 0.89 is below 118 and leaves it.
  EXPECT_EQ(run.out,
            "Siemens: 551.00 → 612.50, stop-loss 445.00 → 545.13\n"
            "Bayer München: 118.00 → 125.00, stop-loss 118.00 → 118.00\n");
  EXPECT_EQ(fixture.files(), before);
}

TEST(CommandLineDamagedInput, IsRefusedByEveryCommandAndNothingIsWritten) {
  const struct {
    const char* damage;
    std::function<void(Fixture&)> apply;
    std::string message;
  } cases[] = {
      {"51 holdings",
       [](Fixture& f) {
         std::string many;
         for (int i = 0; i < 51; ++i)
           many += record("Aktie " + std::to_string(i), "01.02.93", 1, 10, 0, 10, 10, 0, 20, 8.9f);
         writeFile(f.dir.file("Depot.dpt"), many);
       },
       "mehr als 50 Aktien"},
      {"no balances file", [](Fixture& f) { fs::remove(f.dir.file("Depot.mem")); },
       "Laden nicht möglich: Bilanzdatei nicht gefunden"},
      {"no such portfolio", [](Fixture& f) { fs::remove(f.dir.file("Depot.dpt")); },
       "Laden nicht möglich: Datei nicht gefunden"},
      {"a currency file naming no currency",
       [](Fixture& f) { writeFile(f.dir.file("Depot.cur"), "currency=USD\n"); },
       "Laden nicht möglich: Währungsdatei ungültig"},
  };
  for (const auto& c : cases) {
    Fixture fixture;
    c.apply(fixture);
    writeFile(fixture.dir.file("kurse.csv"), "Siemens;612,50\n");
    const auto before = fixture.files();
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"show", "Depot.dpt"},
                                               {"sales", "Depot.dpt"},
                                               {"statement", "Depot.dpt", "--raw"},
                                               {"quotes", "Depot.dpt", "kurse.csv"},
                                               {"euro", "Depot.dpt"}}) {
      SCOPED_TRACE(std::string(c.damage) + ", " + args[0]);
      // In German, the command line gives the reasons of "Laden".
      const DepotRun run = runDepot(fixture.dir.path(), args, "", localeOf("de_DE.UTF-8"));
      EXPECT_EQ(run.status, 1);
      EXPECT_EQ(run.out, "");
      EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
      EXPECT_EQ(fixture.files(), before);
    }
  }
}

TEST(CommandLineStatement, RawIsWhatDruckenSendsToThePrinter) {
  Fixture fixture;
  const fs::path printed = fixture.dir.file("lpt1.prn");
  {
    PtyTerminal term({.args = {"depot.dpt"},
                      .env = {{"DEPOT_PRINTER", printed.string()}},
                      .workingDirectory = fixture.dir.path()});
    startAtMenu(term);
    term.send(keys::RIGHT);
    term.send(keys::RIGHT);
    term.send("d");
    ASSERT_TRUE(term.waitForText("Depotauszug gesendet an")) << term.screenText();
  }
  const std::string fromScreen = readFile(printed);
  ASSERT_GT(fromScreen.size(), 1000u);
  fs::remove(printed);

  const DepotRun toOutput = runDepot(fixture.dir.path(), {"statement", "Depot.dpt", "--raw"});
  ASSERT_EQ(toOutput.status, 0) << toOutput.err;
  EXPECT_EQ(toOutput.out, fromScreen);
  const DepotRun toFile =
      runDepot(fixture.dir.path(), {"statement", "Depot.dpt", "--raw", "-o", "raw.prn"});
  ASSERT_EQ(toFile.status, 0) << toFile.err;
  EXPECT_EQ(readFile(fixture.dir.file("raw.prn")), fromScreen);
  EXPECT_EQ(readFile(fixture.dir.file("Depot.mem")), fixture.balances) << "nothing is saved";
}

TEST(CommandLineStatement, ThePdfTakesTheDaysNameAsDruckenGivesIt) {
  Fixture fixture;
  const std::string name = localDate("Depotauszug-%Y-%m-%d");
  const DepotRun first = runDepot(fixture.dir.path(), {"statement", "Depot.dpt"});
  ASSERT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(first.out, name + ".pdf\n");
  EXPECT_EQ(readFile(fixture.dir.file(name + ".pdf")).substr(0, 5), "%PDF-");
  // An existing statement is never replaced.
  const DepotRun second = runDepot(fixture.dir.path(), {"statement", "Depot.dpt"});
  ASSERT_EQ(second.status, 0) << second.err;
  EXPECT_EQ(second.out, name + "-2.pdf\n");

  const DepotRun named = runDepot(fixture.dir.path(), {"statement", "Depot.dpt", "-o", "a.pdf"});
  ASSERT_EQ(named.status, 0) << named.err;
  EXPECT_EQ(named.out, "");
  EXPECT_EQ(readFile(fixture.dir.file("a.pdf")).substr(0, 5), "%PDF-");
}

Position positionAt(const std::string& bytes, std::size_t k) {
  const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data()) + (k - 1) * POSITION_SIZE;
  return decodePosition(std::span<const std::uint8_t, POSITION_SIZE>(data, POSITION_SIZE));
}

// Every amount of a record, in the order of the record.
std::vector<float> amountsOf(const Position& p) {
  return {p.buyPrice,     p.buyExpenses, p.previousQuote, p.currentQuote,
          p.saleExpenses, p.income,      p.targetPrice,   p.stopLoss};
}

TEST(CommandLineEuro, ConvertsEveryAmountOfTheThreeFilesAsOneSave) {
  Fixture fixture;
  const auto before = fixture.files();

  const DepotRun dry = runDepot(fixture.dir.path(), {"euro", "Depot.dpt", "--dry-run"});
  ASSERT_EQ(dry.status, 0) << dry.err;
  EXPECT_EQ(fixture.files(), before);
  EXPECT_EQ(dry.out.rfind("1 EUR = 1.95583 DM\n", 0), 0u) << dry.out;
  // A row for every amount changed, of each of the three files; a zero stays and has none.
  for (const char* row : {"Depot\\.dpt +Siemens +buyPrice +500\\.00 +255\\.65\n",
                          "Depot\\.dpt +Bayer München +income +30\\.00 +15\\.34\n",
                          "Depot\\.mem +Depotbilanz +gainLoss +-500\\.00 +-255\\.65\n",
                          "Depot\\.tkt +VW +saleExpenses +5\\.00 +2\\.56\n"}) {
    EXPECT_TRUE(std::regex_search(dry.out, std::regex(row))) << row << "\n" << dry.out;
  }
  EXPECT_FALSE(std::regex_search(dry.out, std::regex("Siemens +income"))) << dry.out;

  const DepotRun run = runDepot(fixture.dir.path(), {"euro", "Depot.dpt"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, dry.out);
  // Each amount as its DM figure divided by the rate, rounded to the cent; names, dates and
  // quantities as they were; the balances line keeps its date.
  const std::string holdings = readFile(fixture.dir.file("Depot.dpt"));
  const std::string sales = readFile(fixture.dir.file("Depot.tkt"));
  ASSERT_EQ(holdings.size(), fixture.holdings.size());
  ASSERT_EQ(sales.size(), fixture.sales.size());
  for (const auto& [after, original] :
       {std::pair{&holdings, &fixture.holdings}, std::pair{&sales, &fixture.sales}}) {
    for (std::size_t k = 1; k <= after->size() / POSITION_SIZE; ++k) {
      const Position was = positionAt(*original, k);
      const std::vector<float> dm = amountsOf(was);
      const std::vector<float> euro = amountsOf(positionAt(*after, k));
      for (std::size_t i = 0; i < dm.size(); ++i) {
        EXPECT_EQ(euro[i], static_cast<float>(std::round(dm[i] / 1.95583 * 100) / 100))
            << k << ", amount " << i;
      }
      EXPECT_EQ(positionAt(*after, k).name, was.name);
      EXPECT_EQ(positionAt(*after, k).quantity, was.quantity);
      EXPECT_EQ(positionAt(*after, k).saleDate, was.saleDate);
    }
  }
  const Balances balances = parseBalancesLine(readFile(fixture.dir.file("Depot.mem")));
  EXPECT_EQ(balances.cash, 1278.23f);
  EXPECT_EQ(balances.paidInCapital, 5112.92f);
  EXPECT_EQ(balances.marketValue, 3579.04f);
  EXPECT_EQ(balances.gainLoss, -255.65f);
  EXPECT_EQ(balances.date, "01.12.93");
  EXPECT_EQ(runDepot(fixture.dir.path(), {"currency", "Depot.dpt"}).out, "EUR\n");
  EXPECT_EQ(runDepot(fixture.dir.path(), {"show", "Depot.dpt"}).out.rfind("Aktie (EUR)  ", 0), 0u);
  EXPECT_NE(runDepot(fixture.dir.path(), {"sales", "Depot.dpt", "--format", "json"})
                .out.find("\"currency\": \"EUR\""),
            std::string::npos);
  // No temporary is left beside the files.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(fixture.dir.path()))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  // Beside the files: the journal, and the state before the save that undo puts back.
  EXPECT_EQ(names, (std::vector<std::string>{".Depot.jnl.1", "Depot.cur", "Depot.dpt", "Depot.jnl",
                                             "Depot.mem", "Depot.tkt"}));

  // Once in EUR, never again.
  const auto converted = fixture.files();
  const DepotRun again = runDepot(fixture.dir.path(), {"euro", "Depot.dpt"});
  EXPECT_EQ(again.status, 1);
  EXPECT_EQ(again.out, "");
  EXPECT_NE(again.err.find("already in EUR"), std::string::npos) << again.err;
  EXPECT_EQ(fixture.files(), converted);
}

TEST(CommandLineEuro, APortfolioWithoutSalesGetsNoTransactionsFile) {
  Fixture fixture;
  fs::remove(fixture.dir.file("Depot.tkt"));
  const DepotRun run = runDepot(fixture.dir.path(), {"euro", "Depot.dpt"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_FALSE(fs::exists(fixture.dir.file("Depot.tkt")));
  EXPECT_EQ(run.out.find("Depot.tkt"), std::string::npos);
}

TEST(CommandLineEuro, ATransactionsFileEndingInPartOfARecordIsLeftAlone) {
  Fixture fixture;
  writeFile(fixture.dir.file("Depot.tkt"), fixture.sales + "abc");
  const auto before = fixture.files();
  const DepotRun run = runDepot(fixture.dir.path(), {"euro", "Depot.dpt"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("part of a record"), std::string::npos) << run.err;
  EXPECT_EQ(fixture.files(), before);
}

TEST(CommandLineCurrency, MarksANewOrEmptyPortfolioAndNeverChangesTheUnitOfAmounts) {
  Fixture fixture;
  const std::string dir = fixture.dir.path();
  EXPECT_EQ(runDepot(dir, {"currency", "Depot.dpt"}).out, "DM\n");

  // A DM portfolio that holds amounts is converted, not relabelled.
  const auto before = fixture.files();
  const DepotRun refused = runDepot(dir, {"currency", "Depot.dpt", "EUR"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("\"depot euro\" converts them"), std::string::npos) << refused.err;
  EXPECT_EQ(fixture.files(), before);
  EXPECT_EQ(runDepot(dir, {"currency", "Depot.dpt", "USD"}).status, 2);
  EXPECT_EQ(fixture.files(), before);

  // A new one is begun, empty, in EUR, and loads as such.
  const DepotRun fresh = runDepot(dir, {"currency", "Neu.dpt", "EUR"});
  ASSERT_EQ(fresh.status, 0) << fresh.err;
  EXPECT_EQ(readFile(fixture.dir.file("Neu.dpt")), "");
  EXPECT_EQ(parseBalancesLine(readFile(fixture.dir.file("Neu.mem"))).cash, 0);
  EXPECT_EQ(parseCurrencyFile(readFile(fixture.dir.file("Neu.cur")))->currency, "EUR");
  EXPECT_EQ(runDepot(dir, {"currency", "Neu.dpt"}).out, "EUR\n");
  EXPECT_EQ(runDepot(dir, {"currency", "Neu.dpt", "EUR"}).status, 0);
  EXPECT_EQ(runDepot(dir, {"euro", "Neu.dpt"}).status, 1);

  // An empty portfolio of old may be marked either way.
  writeFile(fixture.dir.file("Leer.dpt"), "");
  writeFile(fixture.dir.file("Leer.mem"), " 0 0 0 0 01.12.93\r\n");
  EXPECT_EQ(runDepot(dir, {"currency", "Leer.dpt", "EUR"}).status, 0);
  EXPECT_EQ(runDepot(dir, {"currency", "Leer.dpt"}).out, "EUR\n");
  EXPECT_EQ(parseBalancesLine(readFile(fixture.dir.file("Leer.mem"))).date, "01.12.93");
  // The currency file is one of the portfolio's own, refused as a portfolio.
  EXPECT_EQ(runDepot(dir, {"currency", "Leer.cur", "EUR"}).status, 2);
}

// A holding's figures as `depot show --format csv` gives them, by the column's name.
std::map<std::string, std::string> shownHolding(const Fixture& fixture, const std::string& name) {
  const DepotRun run = runDepot(fixture.dir.path(), {"show", "Depot.dpt", "--format", "csv"});
  EXPECT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> lines = linesOf(run.out);
  const std::vector<std::string> keys = splitOn(lines.at(0), std::regex(","));
  for (const std::string& line : lines) {
    const std::vector<std::string> cells = splitOn(line, std::regex(","));
    if (!cells.empty() && cells[0] == name) {
      std::map<std::string, std::string> row;
      for (std::size_t i = 0; i < keys.size() && i < cells.size(); ++i)
        row[keys[i]] = cells[i];
      return row;
    }
  }
  ADD_FAILURE() << name << " not shown:\n" << run.out;
  return {};
}

TEST(CommandLineQuotes, ABrokersOverviewWithTheIdentifierList) {
  Fixture fixture;
  const std::string day = localDate("%d.%m.%Y");
  writeFile(fixture.dir.file("depot-uebersicht.csv"),
            "Bezeichnung;WKN;ISIN;Stück;Kurs;Währung;Datum\r\n"
            "Siemens AG;723610;DE0007236101;10;560,20;EUR;" +
                day +
                "\r\n"
                "Bayer AG Namens-Aktien;BAY001;DE000BAY0017;20;121,40;EUR;" +
                day +
                "\r\n"
                "BASF SE;BASF11;DE000BASF111;5;229,50 €;EUR;" +
                day + "\r\n");
  const auto before = fixture.files();
  const DepotRun refused =
      runDepot(fixture.dir.path(), {"quotes", "Depot.dpt", "depot-uebersicht.csv"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("line 3: no holding is named \"Bayer AG Namens-Aktien\", and the "
                             "identifier list has none of BAY001 ...; nearest: \"Bayer München\""),
            std::string::npos)
      << refused.err;
  EXPECT_EQ(fixture.files(), before);

  const DepotRun added =
      runDepot(fixture.dir.path(), {"ids", "Depot.dpt", "bayer münchen", "DE000BAY0017"});
  ASSERT_EQ(added.status, 0) << added.err;
  EXPECT_EQ(readFile(fixture.dir.file("Depot.ids")), "Bayer München;DE000BAY0017\n");
  const DepotRun listed = runDepot(fixture.dir.path(), {"ids", "Depot.dpt"});
  EXPECT_EQ(listed.out, "Bayer München;DE000BAY0017\n");
  const DepotRun unknown = runDepot(fixture.dir.path(), {"ids", "Depot.dpt", "Bayr", "X1"});
  EXPECT_EQ(unknown.status, 1);
  EXPECT_NE(unknown.err.find("no holding is named \"Bayr\"; nearest: \"Bayer München\""),
            std::string::npos)
      << unknown.err;

  const DepotRun taken =
      runDepot(fixture.dir.path(), {"quotes", "Depot.dpt", "depot-uebersicht.csv"});
  ASSERT_EQ(taken.status, 0) << taken.err;
  EXPECT_EQ(taken.err, "");
  const auto siemens = shownHolding(fixture, "Siemens");
  EXPECT_EQ(siemens.at("currentQuote"), "560.20");
  EXPECT_EQ(siemens.at("previousQuote"), "551.00");
  EXPECT_EQ(siemens.at("stopLoss"), "498.58");  // 560.20 * 0.89
  EXPECT_EQ(shownHolding(fixture, "Bayer München").at("currentQuote"), "121.40");
  EXPECT_EQ(shownHolding(fixture, "BASF").at("currentQuote"), "229.50");
  EXPECT_EQ(readFile(fixture.dir.file("Depot.tkt")), fixture.sales);
}

// A portfolio named without a dot ends in its companions' three letters; where they are those of
// the identifier list, in any case, the list would be written over the holdings themselves.
TEST(CommandLineIds, APortfolioNamedLikeItsIdentifierListIsRefused) {
  Fixture fixture;
  for (const std::string name : {"KontoIds", "KONTOIDS", "Kontoids"}) {
    SCOPED_TRACE(name);
    writeFile(fixture.dir.file(name), fixture.holdings);
    writeFile(fixture.dir.file(name.substr(0, 5) + "mem"), fixture.balances);
    const auto before = fixture.files();
    const DepotRun refused = runDepot(fixture.dir.path(), {"ids", name, "Siemens", "723610"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err,
              "depot: " + name + ": a portfolio's name must not end in mem, tkt or ids\n");
    EXPECT_EQ(fixture.files(), before);
    fs::remove(fixture.dir.file(name));
    fs::remove(fixture.dir.file(name.substr(0, 5) + "mem"));
  }
}

TEST(CommandLineQuotes, APortalsHistoryOfOneShare) {
  Fixture fixture;
  writeFile(fixture.dir.file("siemens.csv"),
            "Datum;Eröffnung;Hoch;Tief;Schluss;Volumen\n"
            "20.12.2024;558,00;565,10;556,40;562,40;1.234.567\n"
            "19.12.2024;552,30;559,00;550,10;557,80;987.654\n"
            "18.12.2024;549,90;553,20;547,00;552,30;1.102.330\n");
  const auto before = fixture.files();
  const DepotRun dry = runDepot(fixture.dir.path(), {"quotes", "Depot.dpt", "siemens.csv",
                                                     "--holding", "Siemens", "--dry-run"});
  ASSERT_EQ(dry.status, 0) << dry.err;
  EXPECT_EQ(dry.out,
            "Siemens: 551.00 → 562.40 of 20.12.2024, stop-loss 445.00 → 500.54\n"
            "Siemens: 2 quotes for the history only, 18.12.2024 to 19.12.2024\n");
  EXPECT_EQ(fixture.files(), before);

  const DepotRun noHolding = runDepot(fixture.dir.path(), {"quotes", "Depot.dpt", "siemens.csv"});
  EXPECT_EQ(noHolding.status, 1);
  EXPECT_NE(noHolding.err.find("no column of names"), std::string::npos) << noHolding.err;

  const DepotRun run =
      runDepot(fixture.dir.path(), {"quotes", "Depot.dpt", "siemens.csv", "--holding", "Siemens"});
  ASSERT_EQ(run.status, 0) << run.err;
  const auto siemens = shownHolding(fixture, "Siemens");
  EXPECT_EQ(siemens.at("currentQuote"), "562.40");
  EXPECT_EQ(siemens.at("previousQuote"), "551.00");
  EXPECT_EQ(shownHolding(fixture, "BASF").at("currentQuote"), "231.00");
}

TEST(CommandLineQuotes, AJumpIsRefusedUntilItIsAccepted) {
  Fixture fixture;
  writeFile(fixture.dir.file("kurse.csv"), "Aktie;Kurs\nBASF;232,10\nSiemens;5.602,0\n");
  const auto before = fixture.files();
  const DepotRun refused = runDepot(fixture.dir.path(), {"quotes", "Depot.dpt", "kurse.csv"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err,
            "depot: kurse.csv: line 3: \"Siemens\" 551.00 → 5602.00 is more than 50 % away; give "
            "--accept-jumps if it is right\n"
            "depot: nothing was changed\n");
  EXPECT_EQ(fixture.files(), before);

  const DepotRun accepted =
      runDepot(fixture.dir.path(), {"quotes", "Depot.dpt", "kurse.csv", "--accept-jumps"});
  ASSERT_EQ(accepted.status, 0) << accepted.err;
  EXPECT_EQ(shownHolding(fixture, "Siemens").at("currentQuote"), "5602.00");
  EXPECT_EQ(shownHolding(fixture, "BASF").at("currentQuote"), "232.10");
}

TEST(CommandLineArguments, APortfoliosOtherFilesAreRefusedAsPortfolios) {
  Fixture fixture;
  writeFile(fixture.dir.file("Depot.jnl"), "# depot-journal 1\n");
  const std::map<std::string, std::string> before = fixture.files();
  for (const std::vector<std::string>& args : {std::vector<std::string>{"show", "Depot.tkt"},
                                               {"show", "Depot.mem", "-f", "csv"},
                                               {"sales", "DEPOT.TKT"},
                                               {"statement", "Depot.jnl", "-o", "x.pdf"},
                                               {"quotes", "Depot.mem", "-"},
                                               {"show", "Depot.cur"}}) {
    const DepotRun run = runDepot(fixture.dir.path(), args);
    EXPECT_EQ(run.status, 2) << args[0] << " " << args[1];
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find(args[1] + ": not a portfolio's holdings file"), std::string::npos)
        << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  }
  EXPECT_EQ(fixture.files(), before);
}

TEST(CommandLineArguments, AMistypedCommandIsNamedWithTheNearestAndHelpIsACommand) {
  Fixture fixture;
  const DepotRun typo = runDepot(fixture.dir.path(), {"shwo", "Depot.dpt"});
  EXPECT_EQ(typo.status, 2);
  EXPECT_EQ(typo.err, "depot: unknown command \"shwo\"; did you mean \"show\"?\n");
  const DepotRun far = runDepot(fixture.dir.path(), {"zeigen", "Depot.dpt"});
  EXPECT_EQ(far.status, 2);
  EXPECT_EQ(far.err, "depot: unknown command \"zeigen\" (see depot --help)\n");

  // Without a terminal, "help" is the help and never the screen program.
  const DepotRun help = runDepot(fixture.dir.path(), {"help"});
  EXPECT_EQ(help.status, 0) << help.err;
  EXPECT_EQ(help.out.find("Usage: depot help"), std::string::npos) << help.out;
  EXPECT_NE(help.out.find("Usage: depot"), std::string::npos) << help.out;
  EXPECT_NE(help.out.find("history "), std::string::npos) << help.out;
  const DepotRun one = runDepot(fixture.dir.path(), {"help", "quotes"});
  EXPECT_EQ(one.status, 0) << one.err;
  // Word for word what "depot quotes --help" says.
  EXPECT_EQ(one.out, runDepot(fixture.dir.path(), {"quotes", "--help"}).out);
  const DepotRun wrong = runDepot(fixture.dir.path(), {"help", "qoutes"});
  EXPECT_EQ(wrong.status, 2);
  EXPECT_EQ(wrong.err, "depot: unknown command \"qoutes\"; did you mean \"quotes\"?\n");
}

TEST(CommandLineArguments, OutputGoesToTheFileNamedWithDashO) {
  Fixture fixture;
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"show", "Depot.dpt", "-o", "show.csv", "-f", "csv"},
        {"show", "Depot.dpt", "--balance", "-o", "balance.json", "-f", "json"},
        {"sales", "Depot.dpt", "--output", "sales.txt"}}) {
    const DepotRun run = runDepot(fixture.dir.path(), args);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "");
    std::vector<std::string> toStdout(args);
    const auto o = std::find_if(toStdout.begin(), toStdout.end(),
                                [](const std::string& a) { return a == "-o" || a == "--output"; });
    const std::string file = *(o + 1);
    toStdout.erase(o, o + 2);
    EXPECT_EQ(readFile(fixture.dir.file(file)), runDepot(fixture.dir.path(), toStdout).out) << file;
  }
}

TEST(CommandLineLanguage, HelpAndUsageErrorsFollowTheLocale) {
  Fixture fixture;
  struct Case {
    EnvironmentChanges environment;
    bool german;
  };
  EnvironmentChanges cOverridesLang = localeOf("de_DE.UTF-8");
  cOverridesLang[1].second = "C";  // LC_ALL before LANG
  EnvironmentChanges languageAlone = localeOf("C");
  languageAlone[3].second = "de";  // LANGUAGE alone does not make the command line German
  EnvironmentChanges messagesGerman = localeOf("en_US.UTF-8");
  messagesGerman[2].second = "de_AT.UTF-8";
  for (const Case& c : std::vector<Case>{{localeOf("de_DE.UTF-8"), true},
                                         {localeOf("C"), false},
                                         {cOverridesLang, false},
                                         {languageAlone, false},
                                         {messagesGerman, true}}) {
    const std::string which = c.german ? "German" : "English";
    const DepotRun help = runDepot(fixture.dir.path(), {"show", "--help"}, "", c.environment);
    EXPECT_EQ(help.status, 0) << help.err;
    EXPECT_NE(help.out.find(c.german ? "Aufruf: depot show [OPTIONEN] PORTFOLIO"
                                     : "Usage: depot show [OPTIONS] PORTFOLIO"),
              std::string::npos)
        << which << "\n"
        << help.out;
    EXPECT_NE(help.out.find(c.german ? "Die Bilanz statt der Bestände"
                                     : "The balance instead of the holdings"),
              std::string::npos)
        << which << "\n"
        << help.out;

    // The parser's usage errors a user meets, and the command line's own.
    struct UsageError {
      std::vector<std::string> args;
      const char* german;
      const char* english;
    };
    for (const UsageError& u : std::vector<UsageError>{
             {{"show"},
              "depot: PORTFOLIO fehlt (siehe depot --help)\n",
              "depot: PORTFOLIO is required (see depot --help)\n"},
             {{"show", "Depot.dpt", "-f", "xml"},
              "depot: --format: xml ist keins von table,csv,json (siehe depot --help)\n",
              "depot: --format: xml is none of table,csv,json (see depot --help)\n"},
             {{"show", "Depot.dpt", "extra"},
              "depot: nicht erwartet: extra (siehe depot --help)\n",
              "depot: not expected: extra (see depot --help)\n"},
             {{"show", "Depot.dpt", "-o"},
              "depot: --output braucht einen Wert (siehe depot --help)\n",
              "depot: --output needs a value (see depot --help)\n"},
             {{"chart", "Depot.dpt", "--width", "5"},
              "depot: --width: 5 ist keine Zahl von 30 bis 1000 (siehe depot --help)\n",
              "depot: --width: 5 is not a number from 30 to 1000 (see depot --help)\n"},
             {{"shwo", "Depot.dpt"},
              "depot: unbekannter Befehl „shwo“; gemeint ist wohl „show“?\n",
              "depot: unknown command \"shwo\"; did you mean \"show\"?\n"},
         }) {
      const DepotRun run = runDepot(fixture.dir.path(), u.args, "", c.environment);
      EXPECT_EQ(run.status, 2) << u.args[0];
      EXPECT_EQ(run.err, c.german ? u.german : u.english) << which;
    }
  }
}

TEST(CommandLineLanguage, LoadAndSaveReasonsAreTheScreensInGermanAndEnglishOtherwise) {
  Fixture fixture;
  const DepotRun german =
      runDepot(fixture.dir.path(), {"show", "Fehlt.dpt"}, "", localeOf("de_DE.UTF-8"));
  EXPECT_EQ(german.status, 1);
  EXPECT_EQ(german.err, "depot: Fehlt.dpt: Laden nicht möglich: Datei nicht gefunden\n");
  const DepotRun english =
      runDepot(fixture.dir.path(), {"show", "Fehlt.dpt"}, "", localeOf("en_GB.UTF-8"));
  EXPECT_EQ(english.status, 1);
  EXPECT_EQ(english.err, "depot: Fehlt.dpt: cannot load: file not found\n");

  // A refusal of the layers below, in the catalogue as well.
  const DepotRun undoGerman =
      runDepot(fixture.dir.path(), {"undo", "Depot.dpt"}, "", localeOf("de_DE.UTF-8"));
  EXPECT_EQ(undoGerman.status, 1);
  EXPECT_EQ(undoGerman.err,
            "depot: Depot.dpt: es gibt kein Journal, also kein Speichern zum Zurücknehmen\n");
  const DepotRun undoEnglish =
      runDepot(fixture.dir.path(), {"undo", "Depot.dpt"}, "", localeOf("C"));
  EXPECT_EQ(undoEnglish.err, "depot: Depot.dpt: there is no journal, so no save to take back\n");

  // A refusal with the number of its save in it: the state before the save is no longer kept.
  writeFile(fixture.dir.file("kurse.csv"), "BASF;240\n");
  ASSERT_EQ(
      runDepot(fixture.dir.path(), {"quotes", "Depot.dpt", "kurse.csv"}, "", localeOf("C")).status,
      0);
  int removed = 0;
  for (const auto& entry : fs::directory_iterator(fixture.dir.path()))
    if (entry.path().filename().string().starts_with(".Depot.jnl."))
      removed += fs::remove(entry.path()) ? 1 : 0;
  ASSERT_EQ(removed, 1);
  const DepotRun keptGerman =
      runDepot(fixture.dir.path(), {"undo", "Depot.dpt"}, "", localeOf("de_DE.UTF-8"));
  EXPECT_EQ(keptGerman.status, 1);
  const DepotRun keptEnglish =
      runDepot(fixture.dir.path(), {"undo", "Depot.dpt"}, "", localeOf("C"));
  EXPECT_EQ(keptEnglish.status, 1);
  EXPECT_EQ(keptEnglish.err,
            "depot: Depot.dpt: the state before save 1 is no longer kept; nothing was changed\n");
  EXPECT_EQ(keptGerman.err,
            "depot: Depot.dpt: der Stand vor dem Speichern 1 ist nicht mehr "
            "aufbewahrt; nichts geändert\n");
}

TEST(CommandLineLanguage, ASaveRefusedIsReportedInTheCommandLinesLanguage) {
  Fixture fixture;
  // A directory where the save appends the journal: the save is refused, even for root.
  fs::create_directory(fixture.dir.file("Depot.jnl"));
  writeFile(fixture.dir.file("kurse.csv"), "BASF;240\n");
  const DepotRun german = runDepot(fixture.dir.path(), {"quotes", "Depot.dpt", "kurse.csv"}, "",
                                   localeOf("de_DE.UTF-8"));
  EXPECT_EQ(german.status, 1);
  EXPECT_EQ(german.err, "depot: Depot.dpt: Speichern nicht möglich: keine gewöhnliche Datei\n");
  const DepotRun english =
      runDepot(fixture.dir.path(), {"quotes", "Depot.dpt", "kurse.csv"}, "", localeOf("C"));
  EXPECT_EQ(english.status, 1);
  EXPECT_EQ(english.err, "depot: Depot.dpt: cannot save: not a regular file\n");
}

// The problems the files' readers find, values in them, are the command line's language too:
// the German pattern takes the same values (a name CP437 in the file, UTF-8 here).
TEST(CommandLineLanguage, ProblemsOfTheFilesAreSaidInTheCommandLinesLanguage) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> files;
    std::vector<std::string> args;
    std::string german, english;  // the end of standard error: the files' paths come before
  };
  const std::vector<Case> cases{
      {"a row without a quote",
       {{"kurse.csv", "Name;Kurs\nBayer M\xC3\xBCnchen;abc\n"}},
       {"quotes", "Depot.dpt", "kurse.csv", "--dry-run"},
       "depot: kurse.csv: Zeile 2: „abc“ ist kein Kurs\ndepot: nichts geändert\n",
       "depot: kurse.csv: line 2: \"abc\" is not a quote\ndepot: nothing was changed\n"},
      {"a name matching none, with the nearest",
       {{"kurse.csv", "Baier M\xC3\xBCnchen;120\n"}},
       {"quotes", "Depot.dpt", "kurse.csv"},
       "depot: kurse.csv: Zeile 1: keine Aktie heißt „Baier München“; am nächsten: „Bayer "
       "München“\ndepot: nichts geändert\n",
       "depot: kurse.csv: line 1: no holding is named \"Baier München\"; nearest: \"Bayer "
       "München\"\ndepot: nothing was changed\n"},
      {"a jump, the arrow and the day of the quote",
       {{"kurse.csv", "Name;Kurs;Datum\nSiemens;900;02.01.2024\n"}},
       {"quotes", "Depot.dpt", "kurse.csv"},
       "depot: kurse.csv: Zeile 2: \"Siemens\" 551.00 → 900.00 vom 02.01.2024 weicht um mehr als "
       "50 % ab; --accept-jumps angeben, wenn er stimmt\ndepot: nichts geändert\n",
       "depot: kurse.csv: line 2: \"Siemens\" 551.00 → 900.00 of 02.01.2024 is more than 50 % "
       "away; give --accept-jumps if it is right\ndepot: nothing was changed\n"},
      {"a line of the identifier list without its separator",
       {{"Depot.ids", "Siemens 723610\n"}},
       {"ids", "Depot.dpt", "Siemens", "723610"},
       "Depot.ids: Zeile 1: kein ';' zwischen dem Namen der Aktie und der Kennung; erst von "
       "Hand berichtigen; nichts geändert\n",
       "Depot.ids: line 1: no ';' between the holding's name and the identifier; correct it "
       "by hand first, nothing was changed\n"},
      {"a damaged line of the journal",
       {{"Depot.jnl",
         "# depot-journal 1\n2021-01-04;Grundkapital;;20000\n2021-01-05;Zauber;X;1\n"}},
       {"history", "Depot.dpt"},
       "Depot.jnl:3: unbekannte Art „Zauber“\n",
       "Depot.jnl:3: unknown kind \"Zauber\"\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fixture fixture;
    for (const auto& [name, bytes] : c.files)
      writeFile(fixture.dir.file(name), bytes);
    const auto before = fixture.files();
    const DepotRun german = runDepot(fixture.dir.path(), c.args, "", localeOf("de_DE.UTF-8"));
    EXPECT_TRUE(german.err.ends_with(c.german)) << german.err;
    const DepotRun english = runDepot(fixture.dir.path(), c.args, "", localeOf("C"));
    EXPECT_TRUE(english.err.ends_with(c.english)) << english.err;
    EXPECT_EQ(german.status, english.status);
    EXPECT_EQ(fixture.files(), before);
  }
}

// A history written by hand, as a user enters one from bank statements: lines outside any save
// are always in force.
constexpr const char* HAND_JOURNAL =
    "# depot-journal 1\n"
    "2021-01-04;Grundkapital;;20000\n"
    "2021-01-05;Kauf;Siemens;10;500;25;600;0\n"
    "2021-06-30;Kurs;Siemens;560\n"
    "2022-03-01;Grundkapital;;5000\n"
    "2022-12-30;Kurs;Siemens;530\n"
    "2023-06-30;Dividende;Siemens;120\n";

std::string pdfPageText(const std::string& pdf, int page) {
  const std::string p = std::to_string(page);
  return runShell("pdftotext -layout -f " + p + " -l " + p + " '" + pdf + "' - 2>&1").output;
}

TEST(CommandLineChart, DrawsTheJournalsHistoryInTextThatSurvivesAPipe) {
  Fixture fixture;
  writeFile(fixture.dir.file("Depot.jnl"), HAND_JOURNAL);
  const DepotRun run = runDepot(fixture.dir.path(), {"chart", "Depot.dpt", "--width", "70",
                                                     "--height", "15", "--to", "2023-12-31"});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> lines = linesOf(run.out);
  EXPECT_EQ(lines.size(), 15u) << run.out;
  EXPECT_EQ(run.out.find('\x1b'), std::string::npos) << "colours in a pipe";
  for (const char* expected : {"Depotwert", "Eingezahltes Kapital", "in DM", "01.2021", "20.000"})
    EXPECT_NE(run.out.find(expected), std::string::npos) << expected << "\n" << run.out;

  for (const std::vector<std::string>& wrong :
       {std::vector<std::string>{"chart", "Depot.dpt", "--from", "2022-13-01"},
        {"chart", "Depot.dpt", "--from", "2023-01-01", "--to", "2022-01-01"},
        {"chart", "Depot.dpt", "--width", "5"}}) {
    const DepotRun refused = runDepot(fixture.dir.path(), wrong);
    EXPECT_EQ(refused.status, 2) << wrong[2] << " " << wrong[3];
    EXPECT_EQ(refused.out, "");
  }
}

TEST(CommandLineChart, ColoursOnlyOnATerminalAndNeverWithNoColor) {
  Fixture fixture;
  writeFile(fixture.dir.file("Depot.jnl"), HAND_JOURNAL);
  for (const bool noColor : {false, true}) {
    PtyTerminal term(
        {.args = {"chart", "Depot.dpt", "--height", "12"},
         .env = {{"NO_COLOR", noColor ? std::optional<std::string>("1") : std::nullopt}},
         .workingDirectory = fixture.dir.path()});
    const auto status = term.waitForExit();
    ASSERT_TRUE(status && status->exited && status->code == 0);
    EXPECT_NE(term.transcript().find("Depotwert"), std::string::npos);
    EXPECT_EQ(term.transcript().find("\x1b[32m") != std::string::npos, !noColor)
        << (noColor ? "NO_COLOR set" : "a terminal");
  }
}

TEST(CommandLineStatement, AHistoryAddsThePageDepotverlaufAndNothingElseChanges) {
  Fixture fixture;
  const DepotRun without = runDepot(fixture.dir.path(), {"statement", "Depot.dpt", "-o", "a.pdf"});
  ASSERT_EQ(without.status, 0) << without.err;
  writeFile(fixture.dir.file("Depot.jnl"), HAND_JOURNAL);
  const DepotRun with = runDepot(fixture.dir.path(), {"statement", "Depot.dpt", "-o", "b.pdf"});
  ASSERT_EQ(with.status, 0) << with.err;
  const std::string a = fixture.dir.file("a.pdf").string();
  const std::string b = fixture.dir.file("b.pdf").string();
  EXPECT_EQ(pdfPageText(a, 1), pdfPageText(b, 1)) << "the statement itself is as before";
  EXPECT_NE(pdfPageText(a, 2).find("Wrong page"), std::string::npos) << "one page without history";
  const std::string page = pdfPageText(b, 2);
  for (const char* expected : {"Depotverlauf", "Beträge in DM", "Jahr", "2021", "2022", "2023",
                               "Gesamt", "Zeitgew. Rendite"})
    EXPECT_NE(page.find(expected), std::string::npos) << expected << "\n" << page;
  // The raw printer stream does not carry the page.
  const DepotRun raw = runDepot(fixture.dir.path(), {"statement", "Depot.dpt", "--raw"});
  EXPECT_EQ(raw.out.find("Depotverlauf"), std::string::npos);
}

// `statement -o` over an existing PDF on a disk too full for the new one (a small tmpfs, filled
// up): the old file stays whole and nothing torn or temporary is left; with room again the file
// is replaced.
TEST(CommandLineStatement, AFullDiskKeepsTheOldOutputFile) {
  Fixture fixture;
  const fs::path disk = fixture.dir.file("klein");
  fs::create_directory(disk);
  if (mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=64k") != 0)
    GTEST_SKIP() << "a small tmpfs cannot be mounted here: " << std::strerror(errno);
  struct Unmount {
    const fs::path& at;
    ~Unmount() { umount2(at.c_str(), MNT_DETACH); }
  } unmount{disk};
  writeFile(disk / "Depot.dpt", fixture.holdings);
  writeFile(disk / "Depot.mem", fixture.balances);
  const std::string old = "%PDF-alt\n" + std::string(3000, 'x');
  writeFile(disk / "aus.pdf", old);
  const int filler = open((disk / "voll").c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  ASSERT_GE(filler, 0);
  const std::string block(512, 'f');
  while (write(filler, block.data(), block.size()) > 0) {
  }
  close(filler);

  // In German, the reason is the status line's.
  const DepotRun full = runDepot(disk.string(), {"statement", "Depot.dpt", "-o", "aus.pdf"}, "",
                                 localeOf("de_DE.UTF-8"));
  EXPECT_EQ(full.status, 1);
  EXPECT_NE(full.err.find("aus.pdf: Datenträger voll"), std::string::npos) << full.err;
  EXPECT_EQ(readFile(disk / "aus.pdf"), old);
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(disk))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Depot.dpt", "Depot.mem", "aus.pdf", "voll"}));

  fs::remove(disk / "voll");
  const DepotRun room = runDepot(disk.string(), {"statement", "Depot.dpt", "-o", "aus.pdf"});
  EXPECT_EQ(room.status, 0) << room.err;
  EXPECT_EQ(readFile(disk / "aus.pdf").substr(0, 7), "%PDF-1.");
}

// Another user's link used as a directory of a path named on the command line, in a directory
// like /tmp: the commands neither read nor write through it (the link is made by nobody, through
// setpriv, so the test needs root).
TEST(CommandLineFiles, AnotherUsersLinkAsADirectoryIsNotFollowed) {
  if (geteuid() != 0)
    GTEST_SKIP() << "needs root to act as a second user (nobody)";
  Fixture fixture;
  const fs::path privat = fixture.dir.file("privat");
  const fs::path shared = fixture.dir.file("shared");
  fs::create_directory(privat);
  fs::permissions(privat, fs::perms::owner_all);
  for (const char* name : {"Depot.dpt", "Depot.mem", "Depot.tkt"})
    fs::copy_file(fixture.dir.file(name), privat / name);
  fs::create_directory(shared);
  fs::permissions(fixture.dir.path(), static_cast<fs::perms>(0755));
  fs::permissions(shared, static_cast<fs::perms>(01777));
  const std::string link = "setpriv --reuid=65534 --regid=65534 --clear-groups ln -s '" +
                           privat.string() + "' '" + (shared / "DATEN").string() + "'";
  ASSERT_EQ(std::system(link.c_str()), 0) << link;
  writeFile(fixture.dir.file("kurse.csv"), "Siemens;612,50\n");

  // In German, the reasons are the status line's.
  const DepotRun quotes =
      runDepot(fixture.dir.path(), {"quotes", "shared/DATEN/Depot.dpt", "kurse.csv"}, "",
               localeOf("de_DE.UTF-8"));
  EXPECT_EQ(quotes.status, 1);
  EXPECT_NE(quotes.err.find("Link eines anderen Benutzers"), std::string::npos) << quotes.err;
  const DepotRun statement =
      runDepot(fixture.dir.path(), {"statement", "Depot.dpt", "-o", "shared/DATEN/aus.pdf"}, "",
               localeOf("de_DE.UTF-8"));
  EXPECT_EQ(statement.status, 1);
  EXPECT_NE(statement.err.find("shared/DATEN/aus.pdf: Link eines anderen Benutzers"),
            std::string::npos)
      << statement.err;

  // Nor is a quotes file read through it (its lines would be echoed in the complaints).
  writeFile(privat / "kurse.csv", "Siemens;999\n");
  const DepotRun read =
      runDepot(fixture.dir.path(), {"quotes", "Depot.dpt", "shared/DATEN/kurse.csv"});
  EXPECT_EQ(read.status, 1);
  EXPECT_NE(read.err.find("shared/DATEN/kurse.csv: Link eines anderen Benutzers"),
            std::string::npos)
      << read.err;
  EXPECT_EQ(readFile(fixture.dir.file("Depot.dpt")), fixture.holdings);
  // A pipe named by its path still serves as the quotes file.
  const std::string piped = "cd '" + fixture.dir.path() + "' && printf 'Siemens;612,50\\n' | '" +
                            depotBinary() + "' quotes Depot.dpt /dev/stdin --dry-run >/dev/null";
  EXPECT_EQ(std::system(piped.c_str()), 0) << piped;

  for (const char* name : {"Depot.dpt", "Depot.mem", "Depot.tkt"})
    EXPECT_EQ(readFile(privat / name), readFile(fixture.dir.file(name))) << name;
  EXPECT_FALSE(fs::exists(privat / "aus.pdf"));
  EXPECT_EQ(std::distance(fs::directory_iterator(privat), fs::directory_iterator()), 4);
}

}  // namespace
}  // namespace depot::e2e
