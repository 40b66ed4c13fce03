// What happens to the terminal under the program while it waits in a dialog: the window resized,
// the terminal closed, the program told to end, and the control keys that would end or suspend
// a program in a cooked terminal.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"

namespace depot::e2e {
namespace {

using Clock = std::chrono::steady_clock;

// ---------------------------------------------------------------------------------------------
// The screen as the user sees it, cell by cell, with the cursor.

struct Shot {
  std::vector<ScreenCell> cells;  // 25 rows of 80, row by row
  int cursorRow = 0;
  int cursorCol = 0;
  bool cursorVisible = false;
  int cursorShape = 0;
};

// The 80x25 screen whose top left corner is at (top + 1, left + 1) of the terminal, the cursor
// given relative to it.
Shot shoot(const PtyTerminal& term, int top = 0, int left = 0) {
  Shot shot;
  for (int row = 1; row <= 25; ++row) {
    for (int col = 1; col <= 80; ++col)
      shot.cells.push_back(term.cell(top + row, left + col));
  }
  shot.cursorRow = term.cursorRow() - top;
  shot.cursorCol = term.cursorCol() - left;
  shot.cursorVisible = term.cursorVisible();
  shot.cursorShape = term.cursorShape();
  return shot;
}

// Empty when the two are the same; else the first few differences.
std::string differences(const Shot& was, const Shot& now) {
  std::ostringstream out;
  int shown = 0;
  for (std::size_t i = 0; i < was.cells.size() && shown < 5; ++i) {
    if (!sameCell(was.cells[i], now.cells[i])) {
      out << "cell " << i / 80 + 1 << "," << i % 80 + 1 << " was U+" << std::hex
          << static_cast<unsigned>(was.cells[i].text[0]) << " fg " << std::dec << was.cells[i].fg
          << " bg " << was.cells[i].bg << ", is U+" << std::hex
          << static_cast<unsigned>(now.cells[i].text[0]) << std::dec << " fg " << now.cells[i].fg
          << " bg " << now.cells[i].bg << "\n";
      ++shown;
    }
  }
  if (was.cursorRow != now.cursorRow || was.cursorCol != now.cursorCol) {
    out << "cursor was at " << was.cursorRow << "," << was.cursorCol << ", is at " << now.cursorRow
        << "," << now.cursorCol << "\n";
  }
  if (was.cursorVisible != now.cursorVisible || was.cursorShape != now.cursorShape) {
    out << "cursor was " << (was.cursorVisible ? "shown" : "hidden") << " shape " << was.cursorShape
        << ", is " << (now.cursorVisible ? "shown" : "hidden") << " shape " << now.cursorShape
        << "\n";
  }
  return out.str();
}

// ---------------------------------------------------------------------------------------------
// Getting into the dialogs.

// "Aktien", "Kaufen", with the start of a share name typed into the first field.
void startPurchase(PtyTerminal& term, std::string_view typed) {
  openPurchase(term);
  term.type(typed);
  ASSERT_TRUE(term.waitForText(typed)) << term.screenText();
}

// ---------------------------------------------------------------------------------------------
// A resize in the middle of a field edit.

// The screen's rows, blanks at either end cut, joined by one blank.
std::string wordsOnScreen(const PtyTerminal& term) {
  std::string words;
  for (int row = 1; row <= term.rows(); ++row) {
    std::string text = term.rowText(row);
    text.erase(0, text.find_first_not_of(' ') == std::string::npos ? text.size()
                                                                   : text.find_first_not_of(' '));
    text.erase(text.find_last_not_of(' ') + 1);
    if (!text.empty())
      words += (words.empty() ? "" : " ") + text;
  }
  return words;
}

TEST(TerminalResize, TooSmallInADialogThenBackShowsTheDialogAsItWasAndTheEditGoesOn) {
  PtyTerminal term;
  startAtMenu(term);
  startPurchase(term, "Sie");
  const Shot before = shoot(term);
  ASSERT_TRUE(before.cursorVisible);

  // The message, whole, however narrow the terminal; nothing of the dialog is left.
  for (const auto& [rows, cols] : {std::pair{20, 60}, std::pair{10, 30}}) {
    term.resize(rows, cols);
    const std::string message = "Das Terminal ist zu klein (" + std::to_string(cols) + "×" +
                                std::to_string(rows) +
                                "): bitte auf mindestens 80×25 Zeichen vergrößern.";
    ASSERT_TRUE(term.waitUntil([&] { return wordsOnScreen(term) == message; }))
        << wordsOnScreen(term);
    EXPECT_FALSE(term.cursorVisible());
  }

  term.resize(25, 80);
  ASSERT_TRUE(term.waitUntil([&] { return differences(before, shoot(term)).empty(); }))
      << differences(before, shoot(term)) << term.screenText();

  // The edit goes on where it was: the rest of the name, then the next field.
  term.type("mens");
  ASSERT_TRUE(term.waitForText("Siemens")) << term.screenText();
  const int nameRow = term.cursorRow();
  term.send(keys::ENTER);
  ASSERT_TRUE(term.waitUntil([&] { return term.cursorRow() > nameRow; })) << term.screenText();
  term.type("12");
  EXPECT_TRUE(term.waitForText("12")) << term.screenText();
}

TEST(TerminalResize, LargerInADialogShowsItCentredAndKeysStillWork) {
  PtyTerminal term;
  startAtMenu(term);
  startPurchase(term, "Sie");
  const Shot before = shoot(term);

  term.resize(30, 100);  // two rows and ten columns of margin above and to the left
  ASSERT_TRUE(term.waitUntil([&] { return differences(before, shoot(term, 2, 10)).empty(); }))
      << differences(before, shoot(term, 2, 10)) << term.screenText();
  for (int row : {1, 2, 28, 29, 30})
    EXPECT_EQ(term.rowText(row), std::string(100, ' ')) << row;
  for (int row = 3; row <= 27; ++row) {
    const std::string text = term.rowText(row);
    EXPECT_EQ(text.substr(0, 10), std::string(10, ' ')) << row;
    EXPECT_EQ(text.substr(text.size() - 10), std::string(10, ' ')) << row;
  }

  term.send(keys::BACKSPACE);
  ASSERT_TRUE(term.waitUntil([&] { return term.cursorCol() == before.cursorCol + 10 - 1; }))
      << term.cursorCol();
  term.type("emens");
  ASSERT_TRUE(term.waitForText("Siemens")) << term.screenText();

  // And back to 80x25: the same dialog, now with the name typed in full.
  const Shot large = shoot(term, 2, 10);
  EXPECT_EQ(large.cursorCol, before.cursorCol + 4);
  term.resize(25, 80);
  EXPECT_TRUE(term.waitUntil([&] { return differences(large, shoot(term)).empty(); }))
      << differences(large, shoot(term)) << term.screenText();
}

// ---------------------------------------------------------------------------------------------
// The terminal closed, or the program told to end, while it waits in a dialog.

// Every file in the directory with its bytes.
std::map<std::string, std::string> filesIn(const TempDir& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    files[entry.path().filename().string()] = readFile(entry.path());
  return files;
}

void writeFixture(const TempDir& dir) {
  writeFile(dir.file("Depot.dpt"),
            holdingRecord("Siemens", 10, 95) + holdingRecord("BASF", 5, 200));
  writeFile(dir.file("Depot.mem"),
            " 500           1450          1950          0            01.12.93\r\n");
  writeFile(dir.file("Depot.tkt"), holdingRecord("Bayer", 3, 150));
}

// Loads the fixture and books a purchase, so that there are unsaved changes at stake.
void loadAndBuy(PtyTerminal& term) {
  startAtMenu(term);
  loadTheOneFile(term, "depot.dpt");
  buyFromMenu(term, {"Hoechst", "4", "250", "10", "03.03.93", "300"});
}

enum class Place { FIELD_EDIT, LOAD_CHOOSER, SAVE_PROMPT };

const char* name(Place place) {
  switch (place) {
    case Place::FIELD_EDIT:
      return "a field edit";
    case Place::LOAD_CHOOSER:
      return "the file chooser";
    case Place::SAVE_PROMPT:
      return "the save prompt";
  }
  return "";
}

void goTo(PtyTerminal& term, Place place) {
  switch (place) {
    case Place::FIELD_EDIT:
      startPurchase(term, "Bay");
      return;
    case Place::LOAD_CHOOSER:
      term.send("D");
      term.send("l");
      ASSERT_TRUE(term.waitForText("Trotzdem neue Datei laden ? (J/N)")) << term.screenText();
      term.type("j");
      term.send(keys::ENTER);
      ASSERT_TRUE(term.waitForText("Auswahl mit Cursortasten, Laden mit <RET>"))
          << term.screenText();
      term.send(keys::DOWN);
      return;
    case Place::SAVE_PROMPT:
      term.send("D");
      term.send("s");
      ASSERT_TRUE(term.waitForText("Eingabe Dateiname, Speichern mit <RET>")) << term.screenText();
      term.type("NEU");
      ASSERT_TRUE(term.waitForText("NEU")) << term.screenText();
      return;
  }
}

enum class Event { CLOSE, SIGNAL_TERM, SIGNAL_HUP };

const char* name(Event event) {
  switch (event) {
    case Event::CLOSE:
      return "terminal closed";
    case Event::SIGNAL_TERM:
      return "SIGTERM";
    case Event::SIGNAL_HUP:
      return "SIGHUP";
  }
  return "";
}

// The processes whose fields of /proc/PID/stat (from the state on) `matches` accepts.
template <typename Match>
std::vector<int> processesWhere(Match matches) {
  std::vector<int> found;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string pid = entry.path().filename().string();
    if (pid.find_first_not_of("0123456789") != std::string::npos)
      continue;
    if (matches(processStatFields(std::stoi(pid))))
      found.push_back(std::stoi(pid));
  }
  return found;
}

// Processes still in the program's session (forkpty made it the session leader).
std::vector<int> processesInSession(pid_t session) {
  return processesWhere([&](const std::vector<std::string>& fields) {
    return fields.size() >= 4 && std::stoi(fields[3]) == session;
  });
}

// The graphic rendition a terminal is left with after all of `out` (its SGR sequences,
// "ESC [ parameters m"): true when it is the default one, no colour and no attribute.
bool renditionIsDefault(const std::string& out) {
  bool plain = true;
  bool defaultColour[2] = {true, true};  // foreground, background
  for (auto at = out.find("\x1b["); at != std::string::npos; at = out.find("\x1b[", at + 2)) {
    auto end = at + 2;
    while (end < out.size() && out[end] >= 0x20 && out[end] <= 0x3f)
      ++end;
    if (end >= out.size() || out[end] != 'm')
      continue;
    std::vector<int> params;
    std::istringstream list(out.substr(at + 2, end - at - 2));
    for (std::string p; std::getline(list, p, ';');)
      params.push_back(p.empty() ? 0 : std::stoi(p));
    if (params.empty())
      params.push_back(0);
    for (std::size_t k = 0; k < params.size(); ++k) {
      const int p = params[k];
      if (p == 0) {
        plain = true;
        defaultColour[0] = defaultColour[1] = true;
      } else if (p == 39 || p == 49) {
        defaultColour[p == 49] = true;
      } else if (p == 38 || p == 48) {
        defaultColour[p == 48] = false;
        k += k + 1 < params.size() && params[k + 1] == 5 ? 2 : 4;
      } else if ((p >= 30 && p <= 37) || (p >= 90 && p <= 97)) {
        defaultColour[0] = false;
      } else if ((p >= 40 && p <= 47) || (p >= 100 && p <= 107)) {
        defaultColour[1] = false;
      } else if (p >= 21 && p <= 29) {
        plain = true;  // curses switches its attributes off all at once, never one by one
      } else {
        plain = false;
      }
    }
  }
  return plain && defaultColour[0] && defaultColour[1];
}

// What the program leaves on a terminal that is still there: the normal screen, the cursor
// shown, plain attributes and the terminal modes it found.
void expectTerminalGivenBack(PtyTerminal& term, const std::string& what) {
  const std::string& out = term.transcript();
  const auto lastEnter = out.rfind("\x1b[?1049h");
  const auto lastLeave = out.rfind("\x1b[?1049l");
  ASSERT_NE(lastEnter, std::string::npos) << what;
  ASSERT_NE(lastLeave, std::string::npos) << what << ": the alternate screen was not left";
  EXPECT_GT(lastLeave, lastEnter) << what;
  const auto shown = out.rfind("\x1b[?25h");
  const auto hidden = out.rfind("\x1b[?25l");
  ASSERT_NE(shown, std::string::npos) << what;
  EXPECT_TRUE(hidden == std::string::npos || shown > hidden) << what << ": the cursor stays hidden";
  EXPECT_TRUE(term.cursorVisible()) << what;
  EXPECT_TRUE(renditionIsDefault(out)) << what << ": colours or attributes left on";
  // Nothing of the program's screen is left on the terminal's own one.
  EXPECT_EQ(term.screenText().find_first_not_of("\n "), std::string::npos) << what << "\n"
                                                                           << term.screenText();
  const termios modes = term.terminalModes();
  EXPECT_TRUE(modes.c_lflag & ICANON) << what;
  EXPECT_TRUE(modes.c_lflag & ECHO) << what;
  EXPECT_TRUE(modes.c_lflag & ISIG) << what;
  EXPECT_TRUE(modes.c_iflag & ICRNL) << what;
}

TEST(TerminalLoss, ClosedOrToldToEndInADialogTheProgramEndsAtOnceAndTouchesNoFile) {
  for (Event event : {Event::CLOSE, Event::SIGNAL_TERM, Event::SIGNAL_HUP}) {
    for (Place place : {Place::FIELD_EDIT, Place::LOAD_CHOOSER, Place::SAVE_PROMPT}) {
      const std::string what = std::string(name(event)) + " during " + name(place);
      TempDir dir;
      writeFixture(dir);
      const auto files = filesIn(dir);
      PtyTerminal term({.workingDirectory = dir.path()});
      loadAndBuy(term);
      goTo(term, place);
      if (testing::Test::HasFatalFailure())
        return;
      term.settle(50ms);

      const auto start = Clock::now();
      switch (event) {
        case Event::CLOSE:
          term.closeMaster();
          break;
        case Event::SIGNAL_TERM:
          term.sendSignal(SIGTERM);
          break;
        case Event::SIGNAL_HUP:
          term.sendSignal(SIGHUP);
          break;
      }
      const auto status = term.waitForExit(3000ms);
      const auto took = std::chrono::duration_cast<Millis>(Clock::now() - start);
      ASSERT_TRUE(status.has_value()) << what << ": still running after 3 s";
      std::cout << "[ timing   ] " << what << ": ended after " << took.count() << " ms, "
                << describe(*status) << "\n";
      EXPECT_LT(took, 1000ms) << what;
      // Ended the way the signal ends a program; a closed terminal may be seen as a hang-up
      // signal or as the end of the input first.
      const ExitStatus bySignal{
          .exited = false, .code = -1, .signal = event == Event::SIGNAL_TERM ? SIGTERM : SIGHUP};
      const ExitStatus byHangUp{.exited = true, .code = 1, .signal = 0};
      EXPECT_TRUE(*status == bySignal || (event == Event::CLOSE && *status == byHangUp))
          << what << ": " << describe(*status);
      EXPECT_EQ(filesIn(dir), files) << what;
      EXPECT_EQ(processesInSession(term.pid()), std::vector<int>{}) << what;
      if (event != Event::CLOSE) {
        term.settle(20ms, 200ms);
        expectTerminalGivenBack(term, what);
      }
    }
  }
}

// Processes of the process group `group` that still run (a zombie has ended already).
std::vector<int> runningInGroup(pid_t group) {
  return processesWhere([&](const std::vector<std::string>& fields) {
    return fields.size() >= 3 && std::stoi(fields[2]) == group && fields[0] != "Z";
  });
}

// Told to end while it waits for something other than a key, the program ends at once all the
// same, by the signal: while a print command runs (which is ended, with everything it started),
// while a printer device takes no more data, and while a sale waits for the lock another program
// holds on the transactions file (the sale is not booked).
TEST(TerminalLoss, ToldToEndWhilePrintingOrWhileASaleWaitsForALockTheProgramEndsAtOnce) {
  enum class Wait { PRINT_COMMAND, STALLED_PRINTER, SALE_LOCK };
  for (const Wait wait : {Wait::PRINT_COMMAND, Wait::STALLED_PRINTER, Wait::SALE_LOCK}) {
    const std::string what = wait == Wait::PRINT_COMMAND     ? "SIGHUP while a print command runs"
                             : wait == Wait::STALLED_PRINTER ? "SIGHUP while the printer stalls"
                                                             : "SIGHUP while a sale waits";
    TempDir dir, outside;
    writeFixture(dir);
    std::string printer;
    const std::string pidFile = outside.file("print.pid").string();
    int fifo = -1;  // the printer's end of a FIFO that reads nothing
    if (wait == Wait::PRINT_COMMAND) {
      printer = "|cat >/dev/null; echo $$ >'" + pidFile + "'; sleep 25";
    } else if (wait == Wait::STALLED_PRINTER) {
      // 49 holdings and the purchase: a statement larger than the smallest pipe buffer.
      std::string holdings;
      for (int k = 0; k < 49; ++k)
        holdings += holdingRecord("Aktie " + std::to_string(k), 1, 10);
      writeFile(dir.file("Depot.dpt"), holdings);
      printer = outside.file("lpt").string();
      ASSERT_EQ(::mkfifo(printer.c_str(), 0600), 0);
      fifo = ::open(printer.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
      ASSERT_GE(fifo, 0);
      ASSERT_GE(::fcntl(fifo, F_SETPIPE_SZ, 4096), 0);
    }
    const int locked = ::open(dir.file("Depot.tkt").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(locked, 0);
    if (wait == Wait::SALE_LOCK) {
      ASSERT_EQ(::flock(locked, LOCK_EX), 0);
    }
    const auto files = filesIn(dir);
    PtyTerminal term({.env = {{"DEPOT_PRINTER", printer}}, .workingDirectory = dir.path()});
    loadAndBuy(term);
    if (wait == Wait::SALE_LOCK) {
      term.send("A");  // "Aktien", "Verkaufen", the first holding, all of it
      ASSERT_TRUE(term.waitForText("Kursziele ändern")) << term.screenText();
      term.send("v");
      ASSERT_TRUE(term.waitForText("Aktien verkaufen")) << term.screenText();
      term.send(keys::ENTER);
      ASSERT_TRUE(term.waitForText("Stückzahl:")) << term.screenText();
      for (std::string_view field : {"10", "100", "5"})
        typeField(term, field);
      ASSERT_TRUE(term.waitForText("Verkaufsdatum:")) << term.screenText();
      term.send(keys::ENTER);  // today
      ASSERT_TRUE(term.waitForText("Alle Eingaben korrekt ? (J/N)")) << term.screenText();
      term.send(keys::ENTER);
      term.settle(300ms);  // waiting for the lock now
    } else {
      term.send(keys::RIGHT);  // "Depot", "Drucken"
      term.send(keys::RIGHT);
      term.send("d");
      if (wait == Wait::PRINT_COMMAND) {
        ASSERT_TRUE(term.waitUntil([&] { return !readFile(pidFile).empty(); }, 10000ms))
            << term.screenText();
      } else {
        ASSERT_TRUE(term.waitUntil(
            [&] {
              int waiting = 0;
              return ::ioctl(fifo, FIONREAD, &waiting) == 0 && waiting >= 4096;
            },
            10000ms))
            << term.screenText();
      }
    }
    ASSERT_TRUE(term.running()) << what;

    const auto start = Clock::now();
    term.sendSignal(SIGHUP);
    const auto status = term.waitForExit(3000ms);
    const auto took = std::chrono::duration_cast<Millis>(Clock::now() - start);
    ASSERT_TRUE(status.has_value()) << what << ": still running after 3 s";
    std::cout << "[ timing   ] " << what << ": ended after " << took.count() << " ms, "
              << describe(*status) << "\n";
    EXPECT_LT(took, 1000ms) << what;
    EXPECT_EQ(*status, (ExitStatus{.exited = false, .code = -1, .signal = SIGHUP})) << what;
    EXPECT_EQ(filesIn(dir), files) << what;
    EXPECT_EQ(processesInSession(term.pid()), std::vector<int>{}) << what;
    if (wait == Wait::PRINT_COMMAND) {
      const pid_t group = std::stoi(readFile(pidFile));
      EXPECT_TRUE(term.waitUntil([&] { return runningInGroup(group).empty(); }, 2000ms))
          << what << ": the print command is still running";
      if (!runningInGroup(group).empty())
        ::kill(-group, SIGKILL);
    }
    term.settle(20ms, 200ms);
    expectTerminalGivenBack(term, what);
    ::close(locked);
    if (fifo >= 0)
      ::close(fifo);
  }
}

// The message for a terminal too small hides the cursor; the terminal gets it back all the same.
TEST(TerminalLoss, ToldToEndWhileTooSmallGivesTheTerminalBack) {
  PtyTerminal term;
  startAtMenu(term);
  startPurchase(term, "Sie");
  term.resize(20, 60);
  ASSERT_TRUE(term.waitForText("zu klein")) << term.screenText();
  ASSERT_FALSE(term.cursorVisible());
  const auto start = Clock::now();
  term.sendSignal(SIGTERM);
  const auto status = term.waitForExit(3000ms);
  const auto took = std::chrono::duration_cast<Millis>(Clock::now() - start);
  ASSERT_TRUE(status.has_value());
  std::cout << "[ timing   ] SIGTERM while too small: ended after " << took.count() << " ms, "
            << describe(*status) << "\n";
  EXPECT_LT(took, 1000ms);
  EXPECT_EQ(*status, (ExitStatus{.exited = false, .code = -1, .signal = SIGTERM}))
      << describe(*status);
  term.settle(20ms, 200ms);
  expectTerminalGivenBack(term, "SIGTERM while too small");
}

// ---------------------------------------------------------------------------------------------
// The keys that end or suspend a program in a cooked terminal.

// The program's state letter in /proc: R, S, T (stopped), ...
char processState(pid_t pid) {
  const std::vector<std::string> fields = processStatFields(pid);
  return fields.empty() ? '?' : fields[0][0];
}

TEST(TerminalKeys, CtrlCCtrlZAndCtrlBackslashNeitherEndNorSuspendTheProgram) {
  PtyTerminal term;
  startAtMenu(term);
  EXPECT_FALSE(term.terminalModes().c_lflag & ISIG);
  // In the menu they are keys it has no use for; in a field Ctrl+C pastes an empty cut buffer
  // and the others are not in the table. Either way nothing changes, and the program runs on.
  const auto pressAndExpectNothing = [&](const std::string& where) {
    term.settle(50ms);
    const Shot was = shoot(term);
    for (char key : {'c', 'z', '\\'}) {
      term.send(keys::ctrl(key));
      term.settle(100ms);
      ASSERT_TRUE(term.running()) << "Ctrl+" << key << " in " << where;
      EXPECT_NE(processState(term.pid()), 'T') << "Ctrl+" << key << " in " << where;
      EXPECT_EQ(differences(was, shoot(term)), "") << "Ctrl+" << key << " in " << where;
    }
  };
  pressAndExpectNothing("the menu");
  startPurchase(term, "Sie");
  pressAndExpectNothing("a field");

  // Both still take keys.
  term.send(keys::HOME);
  term.type("X");
  EXPECT_TRUE(term.waitForText(": Xie ")) << term.screenText();
  term.send(keys::ESC);
  ASSERT_TRUE(term.waitForText("Weitere K")) << term.screenText();
}

}  // namespace
}  // namespace depot::e2e
