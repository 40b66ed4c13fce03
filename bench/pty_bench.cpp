// The pseudo-terminal benchmark: runs the real program and the floor program (bench/floor.cpp) in
// an 80x25 pseudo-terminal, drives both through the same kinds of work and prints each figure
// beside the floor's, with the ratio.
//
//   depot_ptybench DEPOT FLOOR [STARTS]

#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "pty_session.h"

namespace {

using bench::Millis;
using bench::PtySession;

constexpr Millis SCREEN_TIMEOUT{5000};
constexpr Millis IDLE{5000};

// The characters typed in the purchase dialog's fields, in order (name, quantity, price,
// expenses, target price, and the "n" that declines further purchases).
const std::vector<std::string> DIALOG_FIELDS = {"Testaktie", "10", "12.5", "3", "", "15", "", "n"};

std::string repeat(const std::string& piece, int count) {
  std::string all;
  for (int i = 0; i < count; ++i)
    all += piece;
  return all;
}

const std::string SHADE_ROW = repeat("░", 80);

struct Figures {
  std::optional<double> startupMs;
  std::optional<double> firstScreenBytes;
  std::optional<double> bytesPerTypedChar;
  std::optional<double> bytesPerMenuMove;
  std::optional<double> bytesPerMenuSwitch;
  std::optional<double> bytesPerDialog;
  std::optional<double> idleCpuPercent;
  std::optional<double> idleWakeups;
  std::optional<double> peakResidentKiB;
  std::string idleWhere;
  std::string notes;
};

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

std::string makeWorkDir(const char* tag) {
  std::string pattern =
      (std::filesystem::temp_directory_path() / "depot-bench-").string() + tag + "-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) {
    std::perror("mkdtemp");
    std::exit(1);
  }
  return pattern;
}

// One start: the time from the start of the process to its first complete screen, and the
// bytes of that screen.
struct Start {
  double milliseconds = 0;
  double bytes = 0;
};

std::optional<Start> startOnce(const std::string& program, const std::string& dir,
                               bool (*ready)(const PtySession&)) {
  PtySession session({program}, dir);
  if (!session.waitForScreen(ready, SCREEN_TIMEOUT)) {
    std::fprintf(stderr, "%s: no complete first screen; it shows:\n%s", program.c_str(),
                 session.screenText().c_str());
    return std::nullopt;
  }
  const auto elapsed = bench::Clock::now() - session.started();
  Start start{std::chrono::duration<double, std::milli>(elapsed).count(), 0};
  session.drain(Millis(100));
  start.bytes = static_cast<double>(session.bytesRead());
  session.hangUp();
  return start;
}

// Sends each key and waits until the program has written everything for it; the mean bytes.
template <typename SendOne>
double meanBytes(PtySession& session, int count, SendOne sendOne) {
  std::size_t total = 0;
  for (int i = 0; i < count; ++i) {
    sendOne(i);
    total += session.drain();
  }
  return static_cast<double>(total) / count;
}

void measureIdle(PtySession& session, Figures& figures, const std::string& where) {
  session.drain();
  const double cpuBefore = session.cpuSeconds();
  const long sleepsBefore = session.sleeps();
  session.readFor(IDLE);
  figures.idleCpuPercent = (session.cpuSeconds() - cpuBefore) * 100.0 / (IDLE.count() / 1000.0);
  figures.idleWakeups = static_cast<double>(session.sleeps() - sleepsBefore);
  figures.idleWhere = where;
}

bool depotTitle(const PtySession& s) {
  return s.rowContains(22, " V 2.1 ") && s.rowText(24) == SHADE_ROW;
}
bool depotSecondTitle(const PtySession& s) {
  return !s.rowContains(22, "V 2.1") && s.rowContains(8, repeat("░", 57));
}
bool depotMainScreen(const PtySession& s) {
  return s.rowContains(1, "Datei") && s.rowContains(1, "Aktien") && s.rowContains(1, "Depot") &&
         s.rowContains(23, "Auswahl mit den Cursortasten");
}
bool depotBuyDialog(const PtySession& s) {
  return s.rowContains(2, "Aktien kaufen") && s.rowContains(16, "Kursziel:");
}

Figures measureDepot(const std::string& program) {
  Figures figures;
  const std::string dir = makeWorkDir("depot");
  PtySession session({program}, dir);
  if (!session.waitForScreen(depotTitle, SCREEN_TIMEOUT)) {
    figures.notes += "no title screen; ";
    return figures;
  }
  session.drain();
  session.send(" ");
  if (!session.waitForScreen(depotSecondTitle, SCREEN_TIMEOUT)) {
    figures.notes += "the second title screen did not appear; ";
    measureIdle(session, figures, "title screen");
    figures.peakResidentKiB = static_cast<double>(session.peakResidentKiB());
    return figures;
  }
  session.drain();
  session.send(" ");
  if (!session.waitForScreen(depotMainScreen, SCREEN_TIMEOUT)) {
    figures.notes += "the main screen did not appear after the title screens; ";
    figures.peakResidentKiB = static_cast<double>(session.peakResidentKiB());
    return figures;
  }
  session.drain();

  // Down four times in "Datei" (over the separator once), then Right three times round the bar.
  figures.bytesPerMenuMove = meanBytes(session, 4, [&](int) { session.sendKey(VTERM_KEY_DOWN); });
  figures.bytesPerMenuSwitch =
      meanBytes(session, 3, [&](int) { session.sendKey(VTERM_KEY_RIGHT); });

  session.send("A");
  session.drain();
  const std::size_t dialogStart = session.bytesRead();
  session.send("k");
  if (!session.waitForScreen(depotBuyDialog, SCREEN_TIMEOUT)) {
    figures.notes += "the purchase dialog did not open, so no field, dialog or prompt figures; ";
    measureIdle(session, figures, "main menu");
    figures.peakResidentKiB = static_cast<double>(session.peakResidentKiB());
    return figures;
  }
  measureIdle(session, figures, "first field of the purchase dialog");

  const std::string& name = DIALOG_FIELDS.front();
  figures.bytesPerTypedChar = meanBytes(session, static_cast<int>(name.size()),
                                        [&](int i) { session.send(name.substr(i, 1)); });
  for (std::size_t field = 0; field < DIALOG_FIELDS.size(); ++field) {
    if (field > 0)
      session.send(DIALOG_FIELDS[field]);
    session.send("\r");
    session.drain();
  }
  if (!session.waitForScreen(depotMainScreen, SCREEN_TIMEOUT)) {
    figures.notes += "the purchase dialog did not return to the menu; ";
  } else {
    session.drain();
    figures.bytesPerDialog = static_cast<double>(session.bytesRead() - dialogStart);
  }
  figures.peakResidentKiB = static_cast<double>(session.peakResidentKiB());

  // Leave through "Ende", answering the question about the unsaved purchase.
  session.send("D");
  session.drain();
  session.send("e");
  session.drain();
  session.send("j\r");
  const int status = session.waitForExit(Millis(3000));
  if (status != 0)
    figures.notes += "the program did not end with status 0 through \"Ende\"; ";
  std::filesystem::remove_all(dir);
  return figures;
}

bool floorScreen(const PtySession& s) {
  return s.rowContains(23, "Eingabe:") && s.rowText(22) == SHADE_ROW;
}

Figures measureFloor(const std::string& program) {
  Figures figures;
  const std::string dir = makeWorkDir("floor");
  PtySession session({program}, dir);
  if (!session.waitForScreen(floorScreen, SCREEN_TIMEOUT)) {
    figures.notes += "no first screen; ";
    return figures;
  }
  session.drain();
  figures.bytesPerMenuMove = meanBytes(session, 4, [&](int) { session.sendKey(VTERM_KEY_DOWN); });
  measureIdle(session, figures, "its field");

  const std::string& name = DIALOG_FIELDS.front();
  figures.bytesPerTypedChar = meanBytes(session, static_cast<int>(name.size()),
                                        [&](int i) { session.send(name.substr(i, 1)); });

  // The floor of a dialog: a whole new screen, the same characters typed, and a whole screen back.
  std::string typed;
  for (const auto& field : DIALOG_FIELDS)
    typed += field;
  const std::size_t dialogStart = session.bytesRead();
  session.send("\r");
  session.drain();
  for (char ch : typed) {
    session.send(std::string(1, ch));
    session.drain();
  }
  session.send("\r");
  session.drain();
  figures.bytesPerDialog = static_cast<double>(session.bytesRead() - dialogStart);
  figures.peakResidentKiB = static_cast<double>(session.peakResidentKiB());
  session.send("\x18");
  if (session.waitForExit(Millis(3000)) != 0)
    figures.notes += "the floor did not end with status 0; ";
  std::filesystem::remove_all(dir);
  return figures;
}

void printRow(const char* label, const std::optional<double>& depot,
              const std::optional<double>& floor, const char* format) {
  char depotText[32] = "n/a";
  char floorText[32] = "n/a";
  char ratioText[32] = "-";
  if (depot)
    std::snprintf(depotText, sizeof depotText, format, *depot);
  if (floor)
    std::snprintf(floorText, sizeof floorText, format, *floor);
  if (depot && floor && *floor > 0)
    std::snprintf(ratioText, sizeof ratioText, "%.2f", *depot / *floor);
  std::printf("%-44s %12s %12s %8s\n", label, depotText, floorText, ratioText);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s DEPOT FLOOR [STARTS]\n", argv[0]);
    return 2;
  }
  const std::string depot = std::filesystem::absolute(argv[1]).string();
  const std::string floor = std::filesystem::absolute(argv[2]).string();
  const int starts = argc > 3 ? std::max(1, std::atoi(argv[3])) : 31;

  Figures d = measureDepot(depot);
  Figures f = measureFloor(floor);

  // The starts alternate between the two programs, so that both meet the same load.
  const std::string dir = makeWorkDir("starts");
  std::vector<double> depotTimes;
  std::vector<double> floorTimes;
  for (int i = 0; i < starts; ++i) {
    if (const auto start = startOnce(depot, dir, depotTitle)) {
      depotTimes.push_back(start->milliseconds);
      d.firstScreenBytes = start->bytes;
    }
    if (const auto start = startOnce(floor, dir, floorScreen)) {
      floorTimes.push_back(start->milliseconds);
      f.firstScreenBytes = start->bytes;
    }
  }
  std::filesystem::remove_all(dir);
  std::optional<double> depotFastest;
  std::optional<double> floorFastest;
  if (!depotTimes.empty()) {
    d.startupMs = median(depotTimes);
    depotFastest = *std::min_element(depotTimes.begin(), depotTimes.end());
  }
  if (!floorTimes.empty()) {
    f.startupMs = median(floorTimes);
    floorFastest = *std::min_element(floorTimes.begin(), floorTimes.end());
  }

  std::printf("%-44s %12s %12s %8s\n", "pseudo-terminal 80x25, xterm-256color", "depot", "floor",
              "ratio");
  printRow("time to the first complete screen (ms, median)", d.startupMs, f.startupMs, "%.2f");
  printRow("time to the first complete screen (ms, fastest)", depotFastest, floorFastest, "%.2f");
  printRow("bytes written for the first screen", d.firstScreenBytes, f.firstScreenBytes, "%.0f");
  printRow("bytes per typed character in a field", d.bytesPerTypedChar, f.bytesPerTypedChar,
           "%.1f");
  printRow("bytes per menu move (Down)", d.bytesPerMenuMove, f.bytesPerMenuMove, "%.1f");
  printRow("bytes per menu switch (Right; floor: Down)", d.bytesPerMenuSwitch, f.bytesPerMenuMove,
           "%.1f");
  printRow("bytes per whole purchase dialog", d.bytesPerDialog, f.bytesPerDialog, "%.0f");
  printRow("CPU idle for 5 s at a prompt (% of a core)", d.idleCpuPercent, f.idleCpuPercent,
           "%.3f");
  printRow("wake-ups idle for 5 s at a prompt", d.idleWakeups, f.idleWakeups, "%.0f");
  printRow("peak resident memory (KiB)", d.peakResidentKiB, f.peakResidentKiB, "%.0f");
  std::printf("startup: %d starts of each, alternating; depot idle at: %s\n", starts,
              d.idleWhere.empty() ? "not measured" : d.idleWhere.c_str());
  if (!d.notes.empty())
    std::printf("depot: %s\n", d.notes.c_str());
  if (!f.notes.empty())
    std::printf("floor: %s\n", f.notes.c_str());
  return 0;
}
