// The commands as scripts run them, on one portfolio of HOLDINGS holdings with YEARS years of
// daily quotes: the benchmark writes the pair, the transactions file and the journal as the saves
// write them (one save each weekday with a quote for every holding; a dividend a year for each
// holding, money paid in each January and taken out each July, one share of a holding sold every
// eight weeks) under the temporary directory, runs each command of the real program from its
// start to its end with its output to /dev/null, and prints the median and the fastest of
// REPEATS runs and the peak memory of the process (wait4's ru_maxrss, the largest of the runs).
// Beside them: /bin/true (the cost of a process at all) and hledger's balance and roi on the
// ledger export of the same portfolio, where hledger is installed. The reading of the journal
// and the listing of `depot history` are also timed alone, inside this process. The directory is
// removed at the end (DEPOT_BENCH_KEEP keeps it).
//
//   depot_historybench DEPOT [YEARS [HOLDINGS [REPEATS]]]

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "portfolio/journal_file.h"
#include "portfolio/portfolio_files.h"
#include "reports/history.h"
#include "strings/string_helpers.h"
#include "system/dos_paths.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono;
using namespace depot;

// What scripts may expect of every command on this portfolio.
constexpr double LIMIT_MS = 100;
constexpr double LIMIT_MIB = 20;

struct Measured {
  double medianMs = 0;
  double fastestMs = 0;
  double peakMiB = 0;
  bool failed = false;
};

struct Run {
  double millis = 0;
  double peakMiB = 0;
  int status = -1;
};

// One run of argv in dir, standard output to /dev/null, standard error kept; `environment`
// holds NAME=VALUE pairs set for the child only.
Run runOnce(const std::vector<std::string>& argv, const std::string& dir,
            const std::vector<std::string>& environment, const std::string& output = "/dev/null") {
  std::fflush(stdout);
  const auto start = steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0)
      _exit(126);
    const int null = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (null < 0 || dup2(null, 1) < 0)
      _exit(126);
    for (const std::string& pair : environment)
      putenv(const_cast<char*>(pair.c_str()));
    std::vector<char*> args;
    for (const std::string& a : argv)
      args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  Run run;
  run.millis = duration<double, std::milli>(steady_clock::now() - start).count();
  run.peakMiB = static_cast<double>(usage.ru_maxrss) / 1024.0;
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

Measured measure(const std::vector<std::string>& argv, const std::string& dir, int repeats,
                 const std::vector<std::string>& environment = {}) {
  std::vector<double> times;
  Measured m;
  for (int k = 0; k < repeats; ++k) {
    const Run run = runOnce(argv, dir, environment);
    times.push_back(run.millis);
    m.peakMiB = std::max(m.peakMiB, run.peakMiB);
    m.failed = m.failed || run.status != 0;
  }
  std::sort(times.begin(), times.end());
  m.medianMs = times[times.size() / 2];
  m.fastestMs = times.front();
  return m;
}

void printHeading() {
  std::printf("%-44s %10s %10s %9s\n", "command (output to /dev/null)", "median", "fastest",
              "peak");
}

// limited: a command of depot, held to the limits; the others are only there to compare.
void printRow(const std::string& what, const Measured& m, bool limited) {
  std::string verdict;
  if (m.failed)
    verdict = "  FAILED";
  if (limited && m.medianMs > LIMIT_MS)
    verdict += "  over 100 ms";
  if (limited && m.peakMiB > LIMIT_MIB)
    verdict += "  over 20 MiB";
  std::printf("%-44s %7.1f ms %7.1f ms %5.1f MiB%s\n", what.c_str(), m.medianMs, m.fastestMs,
              m.peakMiB, verdict.c_str());
}

std::string readWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

std::string twoDigits(const char* pattern, int k) {
  char text[24];
  std::snprintf(text, sizeof text, pattern, k);
  return text;
}

// TT.MM.JJ, as the records hold dates.
std::string recordDate(year_month_day d) {
  char text[12];
  std::snprintf(text, sizeof text, "%02u.%02u.%02d", static_cast<unsigned>(d.day()),
                static_cast<unsigned>(d.month()), static_cast<int>(d.year()) % 100);
  return text;
}

struct Generated {
  long lines = 0;
  int saves = 0;
  int sales = 0;
};

// The portfolio Bench.dpt in dir: its journal of `years` years of weekday saves, the closed sales
// in its transactions file as those saves appended them, and the pair of the last save.
Generated makePortfolio(const std::string& dir, int years, int holdings) {
  std::uint64_t seed = 20261221;
  const auto random = [&] {
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<double>(seed >> 11) / 9007199254740992.0;
  };
  const std::string dosPath = dosPathForArgument(dir + "/Bench.dpt");
  Portfolio portfolio;
  portfolio.fileName = dosPath;

  const auto event = [](year_month_day date, JournalKind kind, const std::string& holding) {
    JournalEvent e;
    e.date = date;
    e.kind = kind;
    e.holding = holding;
    return e;
  };

  std::vector<Position> held(static_cast<std::size_t>(holdings));
  const sys_days first = sys_days{2017y / January / 2};
  const sys_days end = sys_days{year{2017 + years} / January / 1};
  std::string text = std::string(JOURNAL_HEADER) + "\n";
  Generated made;
  made.lines = 1;
  double cash = 0, paidIn = 0;
  std::string lastDay;
  for (sys_days d = first; d < end; d += days{1}) {
    const weekday w{d};
    if (w == Saturday || w == Sunday)
      continue;
    const year_month_day ymd{d};
    const unsigned dayOfMonth = static_cast<unsigned>(ymd.day());
    const bool firstWeekdayOfMonth = dayOfMonth == 1 || (dayOfMonth <= 3 && w == Monday);
    const bool dividendDay =
        dayOfMonth == 15 || (dayOfMonth <= 17 && dayOfMonth > 15 && w == Monday);
    ++made.saves;
    std::vector<JournalEvent> events;
    if (made.saves == 1) {
      JournalEvent capital = event(ymd, JournalKind::capital, "");
      capital.amount = holdings * 2000.0;
      paidIn += capital.amount;
      cash += capital.amount;
      events.push_back(capital);
      for (int h = 0; h < holdings; ++h) {
        Position& p = held[h];
        const std::string name = twoDigits("Aktie %02d", h + 1);
        setField(p.name, name);
        setField(p.buyDate, recordDate(ymd));
        const float quote = static_cast<float>(std::round((20 + 180 * random()) * 100) / 100);
        p.quantity = static_cast<std::int16_t>(1500 / quote);
        p.buyPrice = p.currentQuote = p.previousQuote = quote;
        p.buyExpenses = 9.9f;
        p.targetPrice = quote * 1.3f;
        JournalEvent buy = event(ymd, JournalKind::purchase, name);
        buy.quantity = p.quantity;
        buy.price = quote;
        buy.expenses = p.buyExpenses;
        buy.target = p.targetPrice;
        cash -= p.quantity * static_cast<double>(quote) + p.buyExpenses;
        events.push_back(buy);
      }
    } else {
      if (firstWeekdayOfMonth && (ymd.month() == January || ymd.month() == July)) {
        JournalEvent capital = event(ymd, JournalKind::capital, "");
        capital.amount = ymd.month() == January ? 5000.0 : -2500.0;
        paidIn += capital.amount;
        cash += capital.amount;
        events.push_back(capital);
      }
      for (int h = 0; h < holdings; ++h) {
        Position& p = held[h];
        const std::string name = twoDigits("Aktie %02d", h + 1);
        p.previousQuote = p.currentQuote;
        p.currentQuote = static_cast<float>(
            std::round(p.currentQuote * std::exp(0.0003 + 0.03 * (random() - 0.5)) * 100) / 100);
        JournalEvent quote = event(ymd, JournalKind::quote, name);
        quote.price = p.currentQuote;
        events.push_back(quote);
        if (dividendDay &&
            static_cast<unsigned>(ymd.month()) == static_cast<unsigned>(h % 12 + 1)) {
          JournalEvent dividend = event(ymd, JournalKind::dividend, name);
          dividend.amount = std::round((25 + 50 * random()) * 100) / 100;
          p.income += static_cast<float>(dividend.amount);
          cash += dividend.amount;
          events.push_back(dividend);
        }
      }
      // Every 40th save sells one share of a holding, in turn, at the day's quote.
      if (made.saves % 40 == 0) {
        Position& p = held[static_cast<std::size_t>(made.saves / 40 % holdings)];
        if (p.quantity > 1) {
          Position record = p;
          record.quantity = 1;
          record.buyExpenses = p.buyExpenses / static_cast<float>(p.quantity);
          record.income = 0;
          record.saleExpenses = 4.9f;
          setField(record.saleDate, recordDate(ymd));
          appendSale(portfolio, record);
          ++made.sales;
          p.buyExpenses -= record.buyExpenses;
          p.quantity = static_cast<std::int16_t>(p.quantity - 1);
          const double proceeds = static_cast<double>(record.currentQuote) - 4.9;
          cash += proceeds;
          JournalEvent sale = event(ymd, JournalKind::sale, trimRight(fieldText(record.name)));
          sale.quantity = 1;
          sale.price = record.currentQuote;
          sale.expenses = 4.9;
          sale.amount = proceeds;
          sale.monthsHeld =
              static_cast<int>(duration_cast<months>(sys_days{ymd} - sys_days{first}).count());
          sale.purchaseDate = year_month_day{first};
          events.push_back(sale);
        }
      }
    }
    lastDay = recordDate(ymd);
    const bool last = d + days{1} >= end ||
                      (d + days{3} >= end && weekday{d} == Friday);  // no weekday left after it
    std::string result = pairHashText(static_cast<std::uint64_t>(made.saves));
    if (last) {
      // The last save is the pair on disk.
      for (const Position& p : held)
        portfolio.appendHolding(p);
      portfolio.cash = static_cast<float>(cash);
      portfolio.paidInCapital = static_cast<float>(paidIn);
      writePortfolioFiles(portfolio, dosPath, lastDay);
      result = pairHashText(pairHash(readWhole(dir + "/Bench.dpt"),
                                     readWhole(dir + "/Bench.mem").substr(0, BALANCES_READ_LIMIT)));
    }
    const std::string parent =
        made.saves == 1 ? "-" : pairHashText(static_cast<std::uint64_t>(made.saves - 1));
    text += "save;" + std::to_string(made.saves) + ";" + parent + ";" + result + ";" +
            std::to_string(made.sales) + ";" + std::to_string(events.size()) + "\n";
    for (const JournalEvent& e : events)
      text += formatJournalLine(e) + "\n";
    made.lines += 1 + static_cast<long>(events.size());
    if (last)
      break;
  }
  std::ofstream(dir + "/Bench.jnl", std::ios::binary | std::ios::trunc) << text;

  // The next day's quotes as a bank's file gives them, 2 % up, for `depot quotes --dry-run`.
  std::ofstream quotes(dir + "/kurse.csv", std::ios::binary | std::ios::trunc);
  quotes << "Name;Kurs\n";
  for (const Position& p : held) {
    char line[64];
    std::snprintf(line, sizeof line, "%s;%.2f\n", trimRight(fieldText(p.name)).c_str(),
                  static_cast<double>(p.currentQuote) * 1.02);
    quotes << line;
  }
  return made;
}

// The reader of the journal, then the table of `depot history`, inside this process.
void measureInProcess(const std::string& dir, int repeats) {
  const std::string dosPath = dosPathForArgument(dir + "/Bench.dpt");
  std::vector<double> reading, listing;
  for (int k = 0; k < repeats; ++k) {
    const auto start = steady_clock::now();
    const JournalRead journal = readJournal(dosPath);
    const auto read = steady_clock::now();
    const std::string table = writeHistory(journal.events, {}, ReadoutFormat::TABLE);
    const auto written = steady_clock::now();
    reading.push_back(duration<double, std::milli>(read - start).count());
    listing.push_back(duration<double, std::milli>(written - read).count());
  }
  for (auto* times : {&reading, &listing})
    std::sort(times->begin(), times->end());
  std::printf("%-44s %7.1f ms %7.1f ms\n", "  of which reading the journal (in one process)",
              reading[reading.size() / 2], reading.front());
  std::printf("%-44s %7.1f ms %7.1f ms\n", "  of which its table (in one process)",
              listing[listing.size() / 2], listing.front());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s DEPOT [YEARS [HOLDINGS [REPEATS]]]\n", argv[0]);
    return 2;
  }
  const std::string depot = fs::absolute(argv[1]).string();
  const int years = argc > 2 ? std::max(1, std::atoi(argv[2])) : 10;
  const int holdings = argc > 3 ? std::clamp(std::atoi(argv[3]), 1, MAX_HOLDINGS) : 50;
  const int repeats = argc > 4 ? std::max(1, std::atoi(argv[4])) : 11;

  std::string pattern = (fs::temp_directory_path() / "depot-commands-bench-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    std::perror("mkdtemp");
    return 1;
  }
  const std::string dir = pattern;
  const Generated made = makePortfolio(dir, years, holdings);
  std::printf("portfolio: %d holdings, %d years: %d saves, %d sales, journal %ld lines (%.1f MB)\n",
              holdings, years, made.saves, made.sales, made.lines,
              static_cast<double>(fs::file_size(dir + "/Bench.jnl")) / 1e6);
  std::printf("each the median and fastest of %d runs; limits %.0f ms and %.0f MiB\n", repeats,
              LIMIT_MS, LIMIT_MIB);
  printHeading();

  printRow("/bin/true", measure({"/bin/true"}, dir, repeats), false);
  const auto command = [&](const std::string& label, std::vector<std::string> args) {
    args.insert(args.begin(), depot);
    printRow(label, measure(args, dir, repeats), true);
  };
  command("show", {"show", "Bench.dpt"});
  command("sales", {"sales", "Bench.dpt"});
  command("quotes --dry-run (50 quotes)", {"quotes", "Bench.dpt", "kurse.csv", "--dry-run"});
  command("statement -o (PDF)", {"statement", "Bench.dpt", "-o", "auszug.pdf"});
  command("history", {"history", "Bench.dpt"});
  // In a child of its own: what the reading leaves in the heap would otherwise stay with this
  // process, and every command forked after it would count it in its peak.
  std::fflush(stdout);
  if (const pid_t child = fork(); child == 0) {
    measureInProcess(dir, repeats);
    std::fflush(stdout);
    _exit(0);
  } else if (child > 0) {
    waitpid(child, nullptr, 0);
  }
  command("history --format json", {"history", "Bench.dpt", "--format", "json"});
  command("history, one holding of one year, csv",
          {"history", "Bench.dpt", "--holding", "Aktie 07", "--from", "2020-01-01", "--to",
           "2020-12-31", "--format", "csv"});
  command("performance --by year", {"performance", "Bench.dpt", "--by", "year"});
  command("values", {"values", "Bench.dpt"});
  command("chart", {"chart", "Bench.dpt"});
  command("export --format ledger -o",
          {"export", "Bench.dpt", "--format", "ledger", "-o", "Bench.journal"});

  if (runOnce({"sh", "-c", "command -v hledger"}, dir, {}).status == 0) {
    // hledger takes seconds here, so fewer runs of it.
    const int few = std::max(1, repeats / 4);
    const std::vector<std::string> utf8{"LC_ALL=C.UTF-8"};
    printRow("hledger balance (the Depotwert at the end)",
             measure({"hledger", "-f", "Bench.journal", "balance", "^Depot", "--depth", "1",
                      "--value=end", "-N"},
                     dir, few, utf8),
             false);
    printRow("hledger roi (the internal rate)",
             measure({"hledger", "-f", "Bench.journal", "roi", "--inv", "^Depot", "--pnl",
                      "^(Ertrag|Aufwand)", "--value=then"},
                     dir, few, utf8),
             false);
    std::printf("hledger: %d runs each\n", few);
    // The one figure both give directly: the Depotwert at the end, which should agree.
    runOnce({depot, "values", "Bench.dpt"}, dir, {}, "values.csv");
    runOnce({"hledger", "-f", "Bench.journal", "balance", "^Depot", "--depth", "1", "--value=end",
             "-N"},
            dir, utf8, "balance.txt");
    std::string lastValues, balance, line;
    for (std::ifstream in(dir + "/values.csv"); std::getline(in, line);)
      lastValues = line;
    std::getline(std::ifstream(dir + "/balance.txt") >> std::ws, balance);
    std::printf("the Depotwert at the end: depot values %s; hledger balance %s\n",
                lastValues.c_str(), balance.c_str());
  } else {
    std::printf("hledger is not installed: no rows for it\n");
  }
  if (std::getenv("DEPOT_BENCH_KEEP"))
    std::printf("kept: %s\n", dir.c_str());
  else
    fs::remove_all(dir);
  return 0;
}
