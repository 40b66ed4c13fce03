// The load of a portfolio through its real dialog, from files of any content: the first byte
// gives the length of the balances file, the rest is the holdings file. The load takes every
// whole record exactly as stored (or refuses a file of more than 50), the valuation and the
// printout run over what was loaded without leaving their rows or the screen, and nothing of the
// region stack stays in use.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <exception>
#include <string>
#include <string_view>

#include "console/console.h"
#include "console/memory_backend.h"
#include "fuzz/fuzz_support.h"
#include "operations/operations.h"
#include "portfolio/portfolio_files.h"
#include "reports/reports.h"
#include "reports/statement.h"
#include "session/session.h"
#include "strings/cp437.h"

using depot::operator""_cp;

using depot::fuzz::check;

namespace {

void writeFile(const char* name, std::string_view bytes) {
  const int fd = ::open(name, O_WRONLY | O_CREAT | O_TRUNC, 0600);
  check(fd >= 0);
  check(::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()));
  ::close(fd);
}

std::string workDirectory;

void removeWorkDirectory() {
  for (const char* name : {"Depot.dpt", "Depot.mem", "Depot.tkt"})
    ::unlink((workDirectory + "/" + name).c_str());
  ::rmdir(workDirectory.c_str());
}

// The files live in a directory of their own, so that the chooser lists only this one
// portfolio; each run works in it and goes back, so that libFuzzer's relative paths still hold.
// A directory with few neighbours keeps the case-insensitive path lookups quick.
class InWorkDirectory {
 public:
  InWorkDirectory() {
    if (workDirectory.empty()) {
      const char* base = std::getenv("TMPDIR");
      if (!base || !*base)
        base = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
      std::string pattern = std::string(base) + "/depot-fuzz-XXXXXX";
      check(::mkdtemp(pattern.data()) != nullptr);
      workDirectory = pattern;
      std::atexit(removeWorkDirectory);
    }
    previous_ = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    check(previous_ >= 0 && ::chdir(workDirectory.c_str()) == 0);
  }
  ~InWorkDirectory() {
    check(::fchdir(previous_) == 0);
    ::close(previous_);
  }

 private:
  int previous_ = -1;
};

std::string rowOf(const depot::Console& console, int row) {
  return console.rowText(row);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1)
    return 0;
  const InWorkDirectory here;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t balancesLength = std::min<std::size_t>(data[0], size - 1);
  const std::string_view balances = input.substr(1, balancesLength);
  const std::string_view holdings = input.substr(1 + balancesLength);
  writeFile("Depot.dpt", holdings);
  writeFile("Depot.mem", balances);
  writeFile("Depot.tkt", holdings.substr(0, holdings.size() % 700));

  depot::MemoryBackend keys;
  depot::Console console(keys);
  console.initConsole();
  depot::Portfolio portfolio;
  depot::Session session{console, portfolio};
  session.clock = [] { return depot::CalendarDate{20, 12, 1993}; };
  const std::size_t records = holdings.size() / depot::POSITION_SIZE;
  keys.extended(depot::SCAN_DOWN).enter();  // ".." then "depot.dpt"
  if (records > 50)
    keys.key('x');  // the refusal's key
  try {
    depot::loadPortfolio(session);
    check(keys.keysLeft() == 0);
    check(session.regions.regionStackTop() == 1);
    if (records > 50) {
      check(portfolio.holdingCount == 0 && !portfolio.fileLoaded);
      return 0;
    }
    check(portfolio.fileLoaded && !portfolio.changed);
    check(portfolio.holdingCount == static_cast<int>(records));
    check(portfolio.baselineDate.size() <= 8);
    const auto sameRecords = [&] {
      for (int k = 1; k <= portfolio.holdingCount; ++k) {
        const depot::PositionBytes bytes = depot::encodePosition(portfolio.holding(k));
        if (std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()) !=
            holdings.substr(static_cast<std::size_t>(k - 1) * depot::POSITION_SIZE,
                            depot::POSITION_SIZE))
          return false;
      }
      return true;
    };
    check(sameRecords());

    const int count = portfolio.holdingCount;
    for (int k = 0; k < (count == 0 ? 1 : count / 12 + 3); ++k)
      keys.key('x');
    depot::showValuation(session);
    check(keys.keysLeft() == 0);
    check(session.regions.regionStackTop() == 1);
    if (count > 0) {
      // Under the balance window the table rows keep their left edge, and row 20 stays empty.
      const std::string edge = std::string("║"_cp);
      for (int row = 7; row <= 20; ++row)
        check(rowOf(console, row).substr(0, 1) == edge);
      check(rowOf(console, 20).substr(1, 17) == std::string(17, ' '));
    }

    keys.key('x');
    depot::showTransactions(session);
    check(keys.keysLeft() == 0);

    const std::string printed = depot::buildStatement(portfolio, "20.12.93");
    std::size_t lines = 0;
    for (std::size_t at = printed.find("\r\n"); at != std::string::npos;
         at = printed.find("\r\n", at + 2))
      ++lines;
    check(lines == static_cast<std::size_t>(23 + count));
    check(sameRecords());  // valuing and printing read the records, never write them
  } catch (const depot::ScriptExhausted&) {
    std::abort();  // a stage waited for more keys than it shows pages
  } catch (const std::exception&) {
    std::abort();  // no file of any content is a run-time failure here
  }
  return 0;
}
