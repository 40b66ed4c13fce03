// A save of the pair against a second copy of the program at every step of it: `depot quotes`
// is held at one system call of its save by strace (delayed, or killed there), while a load or a
// screen save of the same pair runs. Nothing a save wrote is lost, no load sees or leaves half a
// pair, and whatever the clocks say, an interrupted save ends as the old or the new pair.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "e2e/e2e_support.h"
#include "portfolio/portfolio_files.h"
#include "system/durable_writes.h"
#include "system/guarded_files.h"

namespace depot::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct Finished {
  int status = -1;  // the exit status; 128 + the signal for a program killed
  std::string out, err;
};

// A program started in the background in `directory`, with `input` on its standard input, and
// its output collected when it ends. LeakSanitizer cannot work under strace and is switched off
// for the runs of the program.
class Background {
 public:
  Background(const std::string& directory, const std::vector<std::string>& argv,
             const std::string& input = "") {
    const StartedChild child =
        startWithPipes(argv, directory, input, {{"ASAN_OPTIONS", "detect_leaks=0"}});
    pid_ = child.pid;
    out_ = child.out;
    err_ = child.err;
  }
  ~Background() {
    if (pid_ > 0 && !done_) {
      kill(pid_, SIGKILL);
      finish();
    }
  }
  Background(const Background&) = delete;
  Background& operator=(const Background&) = delete;

  bool running() {
    if (done_)
      return false;
    int raw = 0;
    if (waitpid(pid_, &raw, WNOHANG) == pid_) {
      reaped_ = raw;
      done_ = true;
    }
    return !done_;
  }

  Finished finish() {
    Finished result;
    readToEnd(out_, err_, result.out, result.err);
    int raw = reaped_;
    if (!done_)
      waitpid(pid_, &raw, 0);
    done_ = true;
    result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    return result;
  }

 private:
  pid_t pid_ = -1;
  int out_ = -1, err_ = -1;
  int reaped_ = 0;
  bool done_ = false;
};

Finished runToEnd(const std::string& directory, const std::vector<std::string>& argv,
                  const std::string& input = "") {
  Background run(directory, argv, input);
  return run.finish();
}

std::vector<std::string> depotWith(std::initializer_list<std::string> args) {
  std::vector<std::string> argv{depotBinary()};
  argv.insert(argv.end(), args);
  return argv;
}

// The pair and its neighbours: three holdings, and two quotes files that touch one each.
struct Scene {
  TempDir dir;
  std::string holdings = holdingRecord("Siemens", 10, 500) + holdingRecord("BASF", 5, 200) +
                         holdingRecord("Bayer", 20, 120);
  std::string balances = " 2500          10000         7000         -500          01.12.93\r\n";

  Scene() {
    writeFile(dir.file("Depot.dpt"), holdings);
    writeFile(dir.file("Depot.mem"), balances);
    writeFile(dir.file("siemens.csv"), "Siemens;612,50\n");
    writeFile(dir.file("basf.csv"), "BASF;231\n");
  }
  std::string file(std::string_view name) const { return dir.file(name).string(); }
  std::pair<std::string, std::string> pair() const {
    return {readFile(dir.file("Depot.dpt")), readFile(dir.file("Depot.mem"))};
  }
  std::set<std::string> hidden() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.path())) {
      if (entry.path().filename().string().starts_with("."))
        names.insert(entry.path().filename().string());
    }
    return names;
  }
};

// The pair after the quotes files were applied one after the other, undisturbed.
std::pair<std::string, std::string> pairAfter(std::initializer_list<std::string> quoteFiles) {
  Scene reference;
  for (const std::string& quotes : quoteFiles) {
    const Finished run = runToEnd(reference.dir.path(), depotWith({"quotes", "Depot.dpt", quotes}));
    EXPECT_EQ(run.status, 0) << run.err;
  }
  return reference.pair();
}

bool straceWorks() {
  return runToEnd("/", {"/usr/bin/strace", "-qq", "-o", "/dev/null", "/bin/true"}).status == 0;
}

// Where the save of `depot quotes` is held: the system call (on the path named) at which strace
// stops it. The program creates, renames and removes its files through the descriptor of their
// directory, so strace knows those calls by the directory (an empty path), and a call on an open
// file by the file's path.
struct Step {
  const char* what;
  std::string path;  // in the scene's directory; empty: the directory itself
  std::string call;  // strace's names for it
  int when = 1;      // the how-manieth such call
};
const std::string RENAME = "?rename,?renameat,?renameat2";
const Step STEPS[] = {
    {"after its check, at its first write", ".Depot.dpt.save", "write"},
    {"with both temporaries written, at its commit", "", RENAME, 1},
    {"between its two renames", "", RENAME, 2},
};

// `depot quotes Depot.dpt <quotes>` under strace, held for `pause` at the step (or killed there
// with `action` "signal=KILL"); strace's record of the call shows when it got there.
class HeldQuotes {
 public:
  HeldQuotes(const Scene& scene, const Step& step, const std::string& quotes,
             const std::string& action, const std::string& portfolio = "Depot.dpt")
      : record_(scene.file(".strace-" + std::to_string(getpid()))),
        when_(step.when),
        run_(scene.dir.path(),
             {"/usr/bin/strace", "-qq", "-o", record_, "-P",
              step.path.empty() ? scene.dir.path() : scene.file(step.path), "-e",
              "trace=" + step.call, "-e",
              "inject=" + step.call + ":" + action + ":when=" + std::to_string(step.when),
              depotBinary(), "quotes", portfolio, quotes}) {}
  ~HeldQuotes() { fs::remove(record_); }

  // Until the program stands at the step: the record shows that many calls begun.
  bool reached() {
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < until) {
      const std::string record = readFile(record_);
      const auto begun = std::count(record.begin(), record.end(), '\n') +
                         (!record.empty() && record.back() != '\n' ? 1 : 0);
      if (begun >= when_)
        return true;
      std::this_thread::sleep_for(5ms);
    }
    return false;
  }
  bool running() { return run_.running(); }
  Finished finish() {
    Finished result = run_.finish();
    fs::remove(record_);
    return result;
  }

 private:
  std::string record_;
  int when_;
  Background run_;
};

// The strace record lives beside the pair while the program runs; it is no leftover.
std::set<std::string> leftovers(const Scene& scene) {
  std::set<std::string> names = scene.hidden();
  std::erase_if(names, [](const std::string& name) { return name.starts_with(".strace-"); });
  // The states the journal keeps for undo (".NAME.jnl.7", cut to fit beside a long name) are no
  // leftovers.
  std::erase_if(names, [](const std::string& name) {
    const std::size_t dot = name.rfind('.');
    return dot + 1 < name.size() && name.find_first_not_of("0123456789", dot + 1) == name.npos;
  });
  return names;
}

const std::string HOLD = "delay_enter=1500000";  // 1.5 s: well inside the 5 s a lock is awaited

TEST(SaveLock, ALoadAtEachStepOfASaveWaitsForItAndReadsTheNewPair) {
  if (!straceWorks())
    GTEST_SKIP() << "strace cannot trace here";
  const auto expected = pairAfter({"siemens.csv"});
  for (const Step& step : STEPS) {
    SCOPED_TRACE(step.what);
    Scene scene;
    HeldQuotes quotes(scene, step, "siemens.csv", HOLD);
    ASSERT_TRUE(quotes.reached());
    const Finished show = runToEnd(scene.dir.path(), depotWith({"show", "Depot.dpt"}));
    const Finished saved = quotes.finish();
    EXPECT_EQ(saved.status, 0) << saved.err;
    EXPECT_EQ(saved.err, "");
    EXPECT_EQ(show.status, 0) << show.err;
    EXPECT_NE(show.out.find("612.50"), std::string::npos) << show.out;
    EXPECT_EQ(scene.pair(), expected);
    EXPECT_EQ(leftovers(scene), std::set<std::string>{});
  }
}

constexpr std::string_view CHANGED_QUESTION =
    "Die Datei wurde inzwischen geändert. Trotzdem speichern ? (J/N)";

TEST(SaveLock, AScreenSaveAtEachStepOfASaveIsAskedAboutInsteadOfOverwritingIt) {
  if (!straceWorks())
    GTEST_SKIP() << "strace cannot trace here";
  const auto expected = pairAfter({"siemens.csv"});
  for (const Step& step : STEPS) {
    SCOPED_TRACE(step.what);
    Scene scene;
    PtyTerminal term({.args = {"Depot.dpt"}, .workingDirectory = scene.dir.path()});
    startAtMenu(term);
    buyFromMenu(term, {"Hoechst", "4", "250", "10", "03.03.93", "300"});
    HeldQuotes quotes(scene, step, "siemens.csv", HOLD);
    ASSERT_TRUE(quotes.reached());
    term.send("s");
    ASSERT_TRUE(term.waitForText("Eingabe Dateiname, Speichern mit <RET>")) << term.screenText();
    term.send(keys::ENTER);
    // Asked while the other save is still half done, the user may agree to what the question
    // says; the save then waits for the other one and asks again. Asked after it, the user
    // declines. The answer stays on the screen beside the question it answers.
    const std::string question(CHANGED_QUESTION);
    const auto unanswered = [&] {
      return term.screenContains(question) && !term.screenContains(question + " j") &&
             !term.screenContains(question + " n");
    };
    int questions = 0;
    while (questions < 3) {
      ASSERT_TRUE(term.waitUntil(
          [&] {
            return unanswered() ||
                   (term.screenContains(MENU_STATUS) && !term.screenContains(question));
          },
          10s))
          << term.screenText();
      if (!unanswered())
        break;
      ++questions;
      const bool otherSaveHalfDone = !leftovers(scene).empty();
      term.send(otherSaveHalfDone ? "j" : "n");
      ASSERT_TRUE(term.waitForText(question + (otherSaveHalfDone ? " j" : " n")))
          << term.screenText();
      term.send(keys::ENTER);
      if (!otherSaveHalfDone)
        break;
    }
    // Between the renames the change already shows, and the agreed save is asked about again
    // once the other is done; before, the question comes when the other save is done.
    EXPECT_EQ(questions, &step == &STEPS[2] ? 2 : 1) << "the screen saved over a save it never saw";
    const Finished saved = quotes.finish();
    EXPECT_EQ(saved.status, 0) << saved.err;
    EXPECT_EQ(scene.pair(), expected);
    EXPECT_EQ(leftovers(scene), std::set<std::string>{});
    endWithoutSaving(term);
  }
}

// The screen saves between the load of `depot quotes` and its save (held as it opens its quotes
// file): quotes finds the pair changed under its lock and writes nothing.
TEST(SaveLock, QuotesDoesNotOverwriteAScreenSaveMadeSinceItsLoad) {
  if (!straceWorks())
    GTEST_SKIP() << "strace cannot trace here";
  Scene scene;
  PtyTerminal term({.args = {"Depot.dpt"}, .workingDirectory = scene.dir.path()});
  startAtMenu(term);
  buyFromMenu(term, {"Hoechst", "4", "250", "10", "03.03.93", "300"});
  // strace knows the quotes file by the path it was given.
  HeldQuotes quotes(scene, {"at its quotes file", "siemens.csv", "openat"},
                    scene.file("siemens.csv"), "delay_exit=1500000");
  ASSERT_TRUE(quotes.reached());
  saveUnderProposedName(term);
  const auto afterScreenSave = scene.pair();
  EXPECT_EQ(afterScreenSave.first.size(), 4 * scene.holdings.size() / 3);  // the purchase
  const Finished saved = quotes.finish();
  EXPECT_EQ(saved.status, 1);
  EXPECT_NE(saved.err.find("changed by another program meanwhile; nothing was changed"),
            std::string::npos)
      << saved.err;
  EXPECT_EQ(scene.pair(), afterScreenSave);
  endProgram(term);
}

// The old balances file is dated far ahead (the clock was set back since it was written): a save
// killed at either rename still ends as one whole pair, the old before the commit point and the
// new after it.
TEST(KilledSave, EndsAsTheOldOrTheNewPairWhateverTheDatesSay) {
  if (!straceWorks())
    GTEST_SKIP() << "strace cannot trace here";
  const auto newPair = pairAfter({"siemens.csv"});
  const struct {
    const Step& step;
    bool committed;
  } cases[] = {{STEPS[1], false}, {STEPS[2], true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.step.what);
    Scene scene;
    const timespec ahead[2] = {{4102444800, 0}, {4102444800, 0}};  // 2100
    ASSERT_EQ(utimensat(AT_FDCWD, scene.file("Depot.mem").c_str(), ahead, 0), 0);
    const auto oldPair = scene.pair();
    HeldQuotes quotes(scene, c.step, "siemens.csv", "signal=KILL");
    const Finished killed = quotes.finish();
    ASSERT_EQ(killed.status, 128 + SIGKILL) << killed.err;
    ASSERT_FALSE(leftovers(scene).empty()) << "killed before the save began";
    // The next load finishes what the save left.
    const Finished show = runToEnd(scene.dir.path(), depotWith({"show", "Depot.dpt"}));
    EXPECT_EQ(show.status, 0) << show.err;
    EXPECT_EQ(scene.pair(), c.committed ? newPair : oldPair);
    EXPECT_EQ(leftovers(scene), std::set<std::string>{});
  }
}

// A name as long as a directory holds (255 bytes) saves under that name, and a save of it
// killed between its renames is finished by the next load: its temporaries fit beside it.
TEST(KilledSave, ANameOf255BytesSavesAndIsFinishedUnderItsName) {
  if (!straceWorks())
    GTEST_SKIP() << "strace cannot trace here";
  const auto newPair = pairAfter({"siemens.csv"});
  Scene scene;
  const std::string stem(251, 'n');
  fs::rename(scene.dir.file("Depot.dpt"), scene.dir.file(stem + ".dpt"));
  fs::rename(scene.dir.file("Depot.mem"), scene.dir.file(stem + ".mem"));
  const std::string balancesTemp = baseOf(temporaryPathFor(scene.file(stem + ".mem"), "save"));
  HeldQuotes quotes(scene, STEPS[2], "siemens.csv", "signal=KILL", stem + ".dpt");
  const Finished killed = quotes.finish();
  ASSERT_EQ(killed.status, 128 + SIGKILL) << killed.err;
  EXPECT_EQ(leftovers(scene), std::set<std::string>{balancesTemp});
  const Finished show = runToEnd(scene.dir.path(), depotWith({"show", stem + ".dpt"}));
  EXPECT_EQ(show.status, 0) << show.err;
  EXPECT_EQ(readFile(scene.dir.file(stem + ".dpt")), newPair.first);
  EXPECT_EQ(readFile(scene.dir.file(stem + ".mem")), newPair.second);
  EXPECT_EQ(leftovers(scene), std::set<std::string>{});
}

// Two `depot quotes` on different holdings and a `depot show`, all at once, round after round:
// each quotes either saves or says that it found the pair changed; none is lost, and the pair is
// always one that the saves wrote whole.
TEST(SaveLock, RacingSavesAndLoadsLoseNothingAndMixNothing) {
  const auto none = Scene().pair();
  const auto siemensOnly = pairAfter({"siemens.csv"});
  const auto basfOnly = pairAfter({"basf.csv"});
  const auto both = pairAfter({"siemens.csv", "basf.csv"});
  ASSERT_EQ(both, pairAfter({"basf.csv", "siemens.csv"}));
  constexpr int ROUNDS = 50;
  int mixed = 0, lost = 0, savedBoth = 0, refused = 0, loadsFailed = 0;
  for (int round = 0; round < ROUNDS; ++round) {
    Scene scene;
    Background siemens(scene.dir.path(), depotWith({"quotes", "Depot.dpt", "siemens.csv"}));
    Background basf(scene.dir.path(), depotWith({"quotes", "Depot.dpt", "basf.csv"}));
    Background show(scene.dir.path(), depotWith({"show", "Depot.dpt"}));
    const Finished a = siemens.finish(), b = basf.finish(), s = show.finish();
    loadsFailed += s.status == 0 ? 0 : 1;
    for (const Finished* run : {&a, &b}) {
      if (run->status != 0) {
        ++refused;
        EXPECT_NE(run->err.find("changed by another program meanwhile"), std::string::npos)
            << run->err;
      }
    }
    const auto pair = scene.pair();
    if (pair != none && pair != siemensOnly && pair != basfOnly && pair != both)
      ++mixed;
    const bool siemensIn = pair == siemensOnly || pair == both;
    const bool basfIn = pair == basfOnly || pair == both;
    lost += (a.status == 0 && !siemensIn) + (b.status == 0 && !basfIn);
    savedBoth += a.status == 0 && b.status == 0;
    EXPECT_EQ(leftovers(scene), std::set<std::string>{}) << "round " << round;
  }
  std::cout << ROUNDS << " rounds: " << mixed << " mixed pairs, " << lost << " saves lost, "
            << refused << " saves refused as changed meanwhile, " << savedBoth
            << " rounds with both saved, " << loadsFailed << " loads failed\n";
  EXPECT_EQ(mixed, 0);
  EXPECT_EQ(lost, 0);
  EXPECT_EQ(loadsFailed, 0);
}

}  // namespace
}  // namespace depot::e2e
