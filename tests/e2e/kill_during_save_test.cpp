// The program killed (SIGKILL) at many moments while it saves a 50-holding portfolio over an
// existing one, and while `depot undo` takes that save back: afterwards the pair of files on
// disk is the old pair or the new pair, complete, with the journal's events of that very pair,
// never a mix and never a torn file or line.

#include <gtest/gtest.h>
#include <signal.h>
#include <time.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "e2e/e2e_support.h"
#include "portfolio/journal_file.h"
#include "portfolio/portfolio.h"
#include "portfolio/portfolio_files.h"
#include "portfolio/position.h"
#include "strings/cp437.h"
#include "support/test_session.h"

namespace depot::e2e {
namespace {

namespace fs = std::filesystem;
using testing::holdingsBytes;
using testing::recordBytes;

// 50 holdings whose every record differs between the two portfolios.
Portfolio portfolioNamed(std::string_view prefix, float cash) {
  Portfolio portfolio;
  for (int k = 1; k <= MAX_HOLDINGS; ++k) {
    Position p;
    setField(p.name, std::string(prefix) + " " + std::to_string(k));
    setField(p.buyDate, "01.02.93");
    p.quantity = static_cast<std::int16_t>(k);
    p.buyPrice = p.currentQuote = p.previousQuote = cash / 100 + static_cast<float>(k);
    p.stopLoss = p.buyPrice * STOP_LOSS_FACTOR;
    portfolio.appendHolding(p);
  }
  portfolio.cash = cash;
  portfolio.paidInCapital = cash * 2;
  return portfolio;
}

// Loads Neu.dpt through the chooser and stops in the save dialog with "Depot.dpt" typed and J
// typed to the question whether to overwrite it: the next Enter saves the new portfolio over the
// old pair.
void prepareSave(PtyTerminal& term) {
  startAtMenu(term);
  term.send(keys::ENTER);  // "Datei", "Laden"
  ASSERT_TRUE(term.waitForText("neu.dpt"));
  term.send(keys::END);  // ".." , "depot.dpt", "neu.dpt": the last entry
  term.send(keys::ENTER);
  ASSERT_TRUE(term.waitForText(MENU_STATUS));
  term.send("s");  // "Speichern"
  ASSERT_TRUE(term.waitForText("Eingabe Dateiname, Speichern mit <RET>"));
  ASSERT_TRUE(term.waitForText("Neu.dpt")) << term.screenText();
  term.type("Depot.dpt");
  ASSERT_TRUE(term.waitForText("Depot.dpt"));
  term.send(keys::ENTER);
  ASSERT_TRUE(term.waitForText("Die Datei Depot.dpt gibt es schon.")) << term.screenText();
  term.type("j");
  ASSERT_TRUE(term.waitForText("(J/N) j")) << term.screenText();
}

enum class Found { Old, New, Mixed };

// Whether a save was caught half-way: its hidden temporaries are still there (the states the
// journal keeps for undo aside).
bool saveInterrupted(const TempDir& dir) {
  for (const auto& entry : fs::directory_iterator(dir.path())) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with(".") && name.find(".jnl.") == std::string::npos)
      return true;
  }
  return false;
}

JournalEvent quoteOf(std::string holding, double quote) {
  JournalEvent event;
  event.date = std::chrono::year_month_day{std::chrono::year{1993}, std::chrono::month{12},
                                           std::chrono::day{1}};
  event.holding = std::move(holding);
  event.price = quote;
  return event;
}

std::vector<std::string> journalLines(const std::vector<JournalEvent>& events) {
  std::vector<std::string> lines;
  for (const JournalEvent& event : events)
    lines.push_back(formatJournalLine(event));
  return lines;
}

// Runs f with the working directory in dir.
template <typename F>
auto inDirectory(const TempDir& dir, F f) {
  const fs::path cwd = fs::current_path();
  fs::current_path(dir.path());
  struct Back {
    fs::path to;
    ~Back() { fs::current_path(to); }
  } back{cwd};
  return f();
}

// The old pair on disk as Depot.dpt/.mem, and the portfolio Neu.dpt/.mem to be saved over it.
struct SaveScene {
  Portfolio oldPortfolio = portfolioNamed("Alt", 1000);
  Portfolio newPortfolio = portfolioNamed("Neu", 2500);
  std::string oldHoldings = holdingsBytes(oldPortfolio);
  std::string oldBalances = balancesLine(oldPortfolio, "01.12.93");
  std::string newHoldings = holdingsBytes(newPortfolio);
  // A sale booked since the old pair's save: the save writes it to the journal.
  // The journal's events of each pair.
  std::vector<std::string> oldEvents = {"1993-12-01;Kurs;Alt;1"};
  std::vector<std::string> newEvents = {"1993-12-01;Kurs;Alt;1",
                                        "1993-12-02;Verkauf;Verkauft 1;1;1.1;0;1.1;10;1993-02-01"};

  // The old pair saved with its journal, a sale booked since, and the pair to save over it.
  void lay(const TempDir& dir) const {
    inDirectory(dir, [&] {
      Portfolio old = oldPortfolio;
      old.unsavedEvents.push_back(quoteOf("Alt", 1));
      writePortfolioFiles(old, "Depot.dpt", "01.12.93");
    });
    Position sale = portfolioNamed("Verkauft", 10).holding(1);
    setField(sale.saleDate, "02.12.93");
    sale.currentQuote = 1.1f;
    writeFile(dir.file("Depot.tkt"), recordBytes(sale));
    writeFile(dir.file("Neu.dpt"), newHoldings);
    writeFile(dir.file("Neu.mem"), balancesLine(newPortfolio, "02.12.93"));
  }

  // The new pair saved over the old one, as the screens' save below does it.
  void laySaved(const TempDir& dir) const {
    lay(dir);
    inDirectory(dir, [&] {
      Portfolio saved;
      loadPortfolioFiles(saved, "Neu.dpt");
      savePortfolioFiles(saved, "Depot.dpt", "02.12.93");
    });
  }

  // Undo takes the sale back with the save that wrote it.
  Found inspect(const TempDir& dir, bool oldKeepsTheSale = true) const {
    // What the next load or save does first: bring an interrupted save to one end.
    const JournalRead journal = inDirectory(dir, [&] {
      finishInterruptedSave("Depot.dpt");
      return readJournal("Depot.dpt");
    });
    const std::vector<std::string> events = journalLines(journal.events);
    const std::string holdings = readFile(dir.file("Depot.dpt"));
    const std::string balances = readFile(dir.file("Depot.mem"));
    const std::size_t sales = readFile(dir.file("Depot.tkt")).size() / POSITION_SIZE;
    const bool sale = sales == 1;
    if (holdings == oldHoldings && balances == oldBalances && events == oldEvents &&
        sales == (oldKeepsTheSale ? 1u : 0u))
      return Found::Old;
    if (holdings == newHoldings && events == newEvents && sale) {
      const Balances read = parseBalancesLine(balances);
      if (read.cash == newPortfolio.cash && read.paidInCapital == newPortfolio.paidInCapital &&
          balances.ends_with("\r\n")) {
        return Found::New;
      }
    }
    return Found::Mixed;
  }
};

TEST(KillDuringSave, AlwaysLeavesTheOldOrTheNewPair) {
  const SaveScene scene;

  // One undisturbed save shows how long a save takes, from the Enter to the menu.
  Millis saveTime{};
  {
    TempDir dir;
    scene.lay(dir);
    PtyTerminal term({.workingDirectory = dir.path()});
    prepareSave(term);
    const auto start = std::chrono::steady_clock::now();
    term.send(keys::ENTER);
    ASSERT_TRUE(term.waitForText(MENU_STATUS));
    saveTime = std::chrono::duration_cast<Millis>(std::chrono::steady_clock::now() - start);
    ASSERT_EQ(scene.inspect(dir), Found::New);
  }

  // Kill points spread from the Enter to a little past the end of a save.
  constexpr int KILL_POINTS = 40;
  const auto span = std::chrono::microseconds(saveTime) * 5 / 4 + std::chrono::microseconds(500);
  int oldPairs = 0, newPairs = 0, mixed = 0, interrupted = 0;
  for (int point = 0; point < KILL_POINTS; ++point) {
    TempDir dir;
    scene.lay(dir);
    PtyTerminal term({.workingDirectory = dir.path()});
    prepareSave(term);
    term.send(keys::ENTER);
    std::this_thread::sleep_for(span * point / KILL_POINTS);
    term.sendSignal(SIGKILL);
    ASSERT_TRUE(term.waitForExit().has_value());
    interrupted += saveInterrupted(dir) ? 1 : 0;
    switch (scene.inspect(dir)) {
      case Found::Old:
        ++oldPairs;
        break;
      case Found::New:
        ++newPairs;
        break;
      case Found::Mixed:
        ++mixed;
        break;
    }
  }
  std::cout << "save took " << saveTime.count() << " ms; " << KILL_POINTS
            << " kill points: " << oldPairs << " old pairs, " << newPairs << " new pairs, " << mixed
            << " mixed; " << interrupted << " caught a save half-way\n";
  EXPECT_EQ(mixed, 0);
  EXPECT_GT(oldPairs, 0);  // the kills did land before the save was done
}

TEST(KillDuringUndo, AlwaysLeavesTheStateBeforeOrAfterIt) {
  const SaveScene scene;

  Millis undoTime{};
  {
    TempDir dir;
    scene.laySaved(dir);
    ASSERT_EQ(scene.inspect(dir), Found::New);
    const auto start = std::chrono::steady_clock::now();
    PtyTerminal term({.args = {"undo", "Depot.dpt"}, .workingDirectory = dir.path()});
    const auto status = term.waitForExit();
    undoTime = std::chrono::duration_cast<Millis>(std::chrono::steady_clock::now() - start);
    ASSERT_TRUE(status.has_value());
    ASSERT_EQ(status->code, 0) << term.screenText();
    ASSERT_EQ(scene.inspect(dir, false), Found::Old);
  }

  constexpr int KILL_POINTS = 40;
  const auto span = std::chrono::microseconds(undoTime) * 5 / 4 + std::chrono::microseconds(500);
  int before = 0, after = 0, mixed = 0;
  for (int point = 0; point < KILL_POINTS; ++point) {
    TempDir dir;
    scene.laySaved(dir);
    PtyTerminal term({.args = {"undo", "Depot.dpt"}, .workingDirectory = dir.path()});
    std::this_thread::sleep_for(span * point / KILL_POINTS);
    term.sendSignal(SIGKILL);
    ASSERT_TRUE(term.waitForExit().has_value());
    const Found found = scene.inspect(dir, false);
    if (found == Found::New)
      ++before;  // the saved pair still stands: the undo did not happen
    else if (found == Found::Old)
      ++after;
    else
      ++mixed;
  }
  std::cout << "undo took " << undoTime.count() << " ms; " << KILL_POINTS
            << " kill points: " << before << " before, " << after << " after, " << mixed
            << " mixed\n";
  EXPECT_EQ(mixed, 0);
  EXPECT_GT(before, 0);
}

// The change to euro rewrites the whole transactions file; its undo puts every DM record back.
// Killed anywhere in that undo, the four files are those of the EUR portfolio or those of the DM
// one, never EUR records beside the DM pair.
TEST(KillDuringUndo, OfTheChangeToEuroLeavesEitherCurrencyWhole) {
  // The DM portfolio with 200 sales, its journal opened by a save, then changed to euro.
  TempDir laid;
  inDirectory(laid, [&] {
    Portfolio dm = portfolioNamed("Alt", 1000);
    dm.unsavedEvents.push_back(quoteOf("Alt", 1));
    writePortfolioFiles(dm, "Depot.dpt", "01.12.93");
  });
  std::string sales;
  for (int k = 1; k <= 200; ++k) {
    Position sale = portfolioNamed("Verkauft", 10).holding(1 + k % MAX_HOLDINGS);
    setField(sale.saleDate, "02.12.93");
    sale.currentQuote = 1.5f * static_cast<float>(k);
    sales += recordBytes(sale);
  }
  writeFile(laid.file("Depot.tkt"), sales);
  const auto files = [](const TempDir& dir) {
    std::vector<std::optional<std::string>> bytes;
    for (const char* name : {"Depot.dpt", "Depot.mem", "Depot.tkt", "Depot.cur"}) {
      bytes.push_back(fs::exists(dir.file(name)) ? std::optional(readFile(dir.file(name)))
                                                 : std::nullopt);
    }
    return bytes;
  };
  const auto inDm = files(laid);
  {
    PtyTerminal term({.args = {"euro", "Depot.dpt"}, .workingDirectory = laid.path()});
    const auto status = term.waitForExit();
    ASSERT_TRUE(status.has_value());
    ASSERT_EQ(status->code, 0) << term.screenText();
  }
  const auto inEur = files(laid);
  ASSERT_NE(inEur[2], inDm[2]);
  ASSERT_TRUE(inEur[3].has_value());
  const auto copyOfLaid = [&](const TempDir& dir) {
    fs::copy(laid.path(), dir.path(),
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  };

  Millis undoTime{};
  {
    TempDir dir;
    copyOfLaid(dir);
    const auto start = std::chrono::steady_clock::now();
    PtyTerminal term({.args = {"undo", "Depot.dpt"}, .workingDirectory = dir.path()});
    const auto status = term.waitForExit();
    undoTime = std::chrono::duration_cast<Millis>(std::chrono::steady_clock::now() - start);
    ASSERT_TRUE(status.has_value());
    ASSERT_EQ(status->code, 0) << term.screenText();
    ASSERT_EQ(files(dir), inDm);
  }

  constexpr int KILL_POINTS = 40;
  const auto span = std::chrono::microseconds(undoTime) * 5 / 4 + std::chrono::microseconds(500);
  int before = 0, after = 0, mixed = 0;
  for (int point = 0; point < KILL_POINTS; ++point) {
    TempDir dir;
    copyOfLaid(dir);
    PtyTerminal term({.args = {"undo", "Depot.dpt"}, .workingDirectory = dir.path()});
    std::this_thread::sleep_for(span * point / KILL_POINTS);
    term.sendSignal(SIGKILL);
    ASSERT_TRUE(term.waitForExit().has_value());
    inDirectory(dir, [] { finishInterruptedSave("Depot.dpt"); });
    const auto found = files(dir);
    if (found == inEur)
      ++before;
    else if (found == inDm)
      ++after;
    else
      ++mixed;
  }
  std::cout << "undo of the change to euro took " << undoTime.count() << " ms; " << KILL_POINTS
            << " kill points: " << before << " before, " << after << " after, " << mixed
            << " mixed\n";
  EXPECT_EQ(mixed, 0);
  EXPECT_GT(before, 0);
}

}  // namespace
}  // namespace depot::e2e
