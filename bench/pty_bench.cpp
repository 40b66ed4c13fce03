// The pseudo-terminal benchmark: runs the real program and the floor program (bench/floor.cpp) in
// an 80x25 pseudo-terminal, drives both through the same kinds of work and prints each figure
// beside the floor's, with the ratio. It also runs the program's file dialogs in a directory of
// FILES files that it creates under the temporary directory (and removes), and counts the
// instructions of a typed character and of the start-up under callgrind where valgrind is
// installed. With FLOOR_CXX (the floor linked with the shared C++ run-time), its starts alternate
// with the other two, to show what of depot's start-up the run-time's loading is.
//
//   depot_ptybench DEPOT FLOOR [STARTS [FILES [REPEATS [FLOOR_CXX]]]]

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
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
  std::optional<double> peakAtFieldKiB;
  std::optional<double> sharedLibraries;
  std::optional<double> instructionsPerTypedChar;
  std::optional<double> startupInstructions;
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
  session.drain();
  figures.peakAtFieldKiB = static_cast<double>(session.peakResidentKiB());
  measureIdle(session, figures, "first field of the purchase dialog");
  figures.sharedLibraries = session.sharedLibraries();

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
  figures.peakAtFieldKiB = static_cast<double>(session.peakResidentKiB());
  figures.bytesPerMenuMove = meanBytes(session, 4, [&](int) { session.sendKey(VTERM_KEY_DOWN); });
  measureIdle(session, figures, "its field");
  figures.sharedLibraries = session.sharedLibraries();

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

// The time from sending keys until the screen shows what they lead to, in milliseconds.
std::optional<double> timeUntil(PtySession& session, std::string_view keys,
                                bool (*done)(const PtySession&)) {
  const auto start = bench::Clock::now();
  session.send(keys);
  if (!session.waitForScreen(done, Millis(30000)))
    return std::nullopt;
  return std::chrono::duration<double, std::milli>(bench::Clock::now() - start).count();
}

bool screenContains(const PtySession& s, std::string_view text) {
  return s.screenText().find(text) != std::string::npos;
}

// The directory: a portfolio "Depot.dpt" with its balances, a quarter of the other files
// portfolios too ("x00000.dpt", empty), the rest other files; FILES names in all.
std::string makeBigDirectory(int files) {
  const std::string dir = makeWorkDir("files");
  const auto write = [&](const std::string& name, const std::string& content) {
    std::ofstream(dir + "/" + name, std::ios::binary) << content;
  };
  write("Depot.dpt", "");
  write("Depot.mem", "1000,1000,0,0,20.12.26\r\n");
  char name[32];
  for (int i = 0; i < files - 2; ++i) {
    std::snprintf(name, sizeof name, i % 4 == 0 ? "x%06d.dpt" : "beleg%06d.txt", i);
    const int fd = ::open((dir + "/" + name).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd >= 0)
      ::close(fd);
  }
  return dir;
}

struct DirectoryFigures {
  std::vector<double> chooserMs;
  std::vector<double> chooserPeakKiB;
  std::vector<double> loadMs;
  std::vector<double> saveMs;
  std::string notes;
};

bool chooserShown(const PtySession& s) {
  return screenContains(s, "depot.dpt") && screenContains(s, "Laden mit <RET>");
}
bool saveDialogShown(const PtySession& s) {
  return s.rowContains(2, "Datei speichern") && s.rowContains(11, "Depot.dpt");
}

// One run of the program in the big directory: "Laden" opens the chooser, the portfolio is
// chosen and loaded, "Speichern" saves it under its name, "Ende".
void measureDirectoryOnce(const std::string& program, const std::string& dir,
                          DirectoryFigures& figures) {
  PtySession session({program}, dir);
  if (!session.waitForScreen(depotTitle, SCREEN_TIMEOUT)) {
    figures.notes += "no title screen; ";
    return;
  }
  session.drain();
  session.send(" ");
  session.waitForScreen(depotSecondTitle, SCREEN_TIMEOUT);
  session.drain();
  session.send(" ");
  if (!session.waitForScreen(depotMainScreen, SCREEN_TIMEOUT)) {
    figures.notes += "no main screen; ";
    return;
  }
  session.drain();
  const auto chooser = timeUntil(session, "l", chooserShown);
  if (!chooser) {
    figures.notes += "the chooser did not show depot.dpt; ";
    return;
  }
  session.drain();
  figures.chooserMs.push_back(*chooser);
  figures.chooserPeakKiB.push_back(static_cast<double>(session.peakResidentKiB()));
  session.sendKey(VTERM_KEY_DOWN);  // from ".." to "depot.dpt"
  session.drain();
  const auto load = timeUntil(session, "\r", depotMainScreen);
  if (!load) {
    figures.notes += "loading did not come back to the menu; ";
    return;
  }
  session.drain();
  figures.loadMs.push_back(*load);
  session.send("s");
  if (!session.waitForScreen(saveDialogShown, SCREEN_TIMEOUT)) {
    figures.notes += "the save dialog did not offer Depot.dpt; ";
    return;
  }
  session.drain();
  const auto save = timeUntil(session, "\r", depotMainScreen);
  if (!save) {
    figures.notes += "saving did not come back to the menu; ";
    return;
  }
  session.drain();
  figures.saveMs.push_back(*save);
  session.send("e");
  if (session.waitForExit(Millis(5000)) != 0)
    figures.notes += "the program did not end through \"Ende\"; ";
}

// The instructions of a whole session under callgrind that types `typed` into a field, one
// character at a time, each shown before the next is sent: depot's name field of the purchase,
// or the floor's field. Two sessions that differ only in the number of characters typed give
// the cost of one character.
std::optional<double> sessionInstructions(const std::string& valgrind, const std::string& program,
                                          bool isDepot, const std::string& typed) {
  const std::string dir = makeWorkDir("callgrind");
  const std::string out = dir + "/callgrind.out";
  const Millis patience(60000);
  std::optional<double> total;
  {
    PtySession session({valgrind, "--tool=callgrind", "--callgrind-out-file=" + out, program}, dir);
    bool ready = false;
    if (isDepot) {
      ready = session.waitForScreen(depotTitle, patience);
      session.send(" ");
      ready = ready && session.waitForScreen(depotSecondTitle, patience);
      session.send(" ");
      ready = ready && session.waitForScreen(depotMainScreen, patience);
      session.send("A");
      session.send("k");
      ready = ready && session.waitForScreen(depotBuyDialog, patience);
    } else {
      ready = session.waitForScreen(floorScreen, patience);
    }
    const int fieldRow = isDepot ? 11 : 23;
    for (std::size_t i = 1; ready && i <= typed.size(); ++i) {
      session.send(typed.substr(i - 1, 1));
      const std::string shown = typed.substr(0, i);
      ready = session.waitForScreen(
          [&](const PtySession& s) { return s.rowContains(fieldRow, shown); }, patience);
    }
    if (ready && isDepot) {
      session.send("\x1b");
      ready = session.waitForScreen(
          [](const PtySession& s) { return screenContains(s, "Weitere Käufe ? (J/N)"); }, patience);
      session.send("n\r");
      ready = ready && session.waitForScreen(depotMainScreen, patience);
      session.send("e");
    } else if (ready) {
      session.send("\x18");
    }
    if (ready && session.waitForExit(patience) == 0) {
      std::ifstream in(out);
      std::string line;
      while (std::getline(in, line)) {
        if (line.rfind("totals:", 0) == 0 || line.rfind("summary:", 0) == 0)
          total = std::strtod(line.c_str() + line.find(':') + 1, nullptr);
      }
    }
  }
  std::filesystem::remove_all(dir);
  return total;
}

// The instructions from the start of the process to its first complete screen: the program runs
// under callgrind until the screen is whole, then SIGTERM ends it (callgrind writes its counts on
// a fatal signal as on an exit). What the program does on SIGTERM is counted too, but it is small
// beside the start. The median of three runs.
std::optional<double> startupInstructions(const std::string& valgrind, const std::string& program,
                                          bool (*ready)(const PtySession&)) {
  std::vector<double> counts;
  for (int run = 0; run < 3; ++run) {
    const std::string dir = makeWorkDir("callgrind-start");
    const std::string out = dir + "/callgrind.out";
    {
      PtySession session({valgrind, "--tool=callgrind", "--callgrind-out-file=" + out, program},
                         dir);
      if (session.waitForScreen(ready, Millis(60000))) {
        ::kill(session.pid(), SIGTERM);
        session.waitForExit(Millis(60000));
        std::ifstream in(out);
        std::string line;
        while (std::getline(in, line)) {
          if (line.rfind("totals:", 0) == 0 || line.rfind("summary:", 0) == 0) {
            counts.push_back(std::strtod(line.c_str() + line.find(':') + 1, nullptr));
            break;
          }
        }
      }
    }
    std::filesystem::remove_all(dir);
  }
  if (counts.empty())
    return std::nullopt;
  return median(counts);
}

std::optional<double> instructionsPerTypedChar(const std::string& valgrind,
                                               const std::string& program, bool isDepot) {
  const std::string few = "Abc";
  const std::string many = "Abcdefghijklm";
  const auto small = sessionInstructions(valgrind, program, isDepot, few);
  const auto large = sessionInstructions(valgrind, program, isDepot, many);
  if (!small || !large)
    return std::nullopt;
  return (*large - *small) / static_cast<double>(many.size() - few.size());
}

std::optional<double> medianOf(const std::vector<double>& values) {
  if (values.empty())
    return std::nullopt;
  return median(values);
}

std::string findValgrind() {
  for (const char* dir : {"/usr/bin", "/usr/local/bin"}) {
    const std::string path = std::string(dir) + "/valgrind";
    if (access(path.c_str(), X_OK) == 0)
      return path;
  }
  return {};
}

double loadAverage() {
  std::ifstream in("/proc/loadavg");
  double load = 0;
  in >> load;
  return load;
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
  std::printf("%-58s %12s %12s %8s\n", label, depotText, floorText, ratioText);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s DEPOT FLOOR [STARTS [FILES [REPEATS [FLOOR_CXX]]]]\n",
                 argv[0]);
    return 2;
  }
  const std::string depot = std::filesystem::absolute(argv[1]).string();
  const std::string floor = std::filesystem::absolute(argv[2]).string();
  const int starts = argc > 3 ? std::max(1, std::atoi(argv[3])) : 31;
  const int files = argc > 4 ? std::max(3, std::atoi(argv[4])) : 100000;
  const int repeats = argc > 5 ? std::max(1, std::atoi(argv[5])) : 5;
  const std::string floorCxx = argc > 6 ? std::filesystem::absolute(argv[6]).string() : "";
  const double loadBefore = loadAverage();

  Figures d = measureDepot(depot);
  Figures f = measureFloor(floor);

  DirectoryFigures big;
  {
    const std::string bigDir = makeBigDirectory(files);
    for (int i = 0; i < repeats; ++i)
      measureDirectoryOnce(depot, bigDir, big);
    std::filesystem::remove_all(bigDir);
  }

  const std::string valgrind = findValgrind();
  if (!valgrind.empty()) {
    d.instructionsPerTypedChar = instructionsPerTypedChar(valgrind, depot, true);
    f.instructionsPerTypedChar = instructionsPerTypedChar(valgrind, floor, false);
    d.startupInstructions = startupInstructions(valgrind, depot, depotTitle);
    f.startupInstructions = startupInstructions(valgrind, floor, floorScreen);
  }

  // The starts alternate between the two programs, so that both meet the same load.
  const std::string dir = makeWorkDir("starts");
  std::vector<double> depotTimes;
  std::vector<double> floorTimes;
  std::vector<double> floorCxxTimes;
  for (int i = 0; i < starts; ++i) {
    if (!floorCxx.empty())
      if (const auto start = startOnce(floorCxx, dir, floorScreen))
        floorCxxTimes.push_back(start->milliseconds);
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

  std::printf("%-58s %12s %12s %8s\n", "pseudo-terminal 80x25, xterm-256color", "depot", "floor",
              "ratio");
  printRow("time to the first complete screen (ms, median)", d.startupMs, f.startupMs, "%.2f");
  printRow("time to the first complete screen (ms, fastest)", depotFastest, floorFastest, "%.2f");
  if (!floorCxxTimes.empty()) {
    printRow("the same, median, the floor with the C++ run-time", median(floorCxxTimes),
             f.startupMs, "%.2f");
    printRow("the same, fastest, the floor with the C++ run-time",
             *std::min_element(floorCxxTimes.begin(), floorCxxTimes.end()), floorFastest, "%.2f");
  }
  printRow("instructions from start to the first complete screen", d.startupInstructions,
           f.startupInstructions, "%.0f");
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
  printRow("peak resident memory (KiB), at the purchase field", d.peakAtFieldKiB, f.peakAtFieldKiB,
           "%.0f");
  printRow("peak resident memory (KiB), through the purchase dialog", d.peakResidentKiB,
           f.peakResidentKiB, "%.0f");
  printRow("shared libraries mapped at the purchase dialog", d.sharedLibraries, f.sharedLibraries,
           "%.0f");
  printRow("instructions per typed character (callgrind)", d.instructionsPerTypedChar,
           f.instructionsPerTypedChar, "%.0f");
  char label[80];
  std::snprintf(label, sizeof label, "%d files: opening the chooser (ms, median of %d)", files,
                repeats);
  printRow(label, medianOf(big.chooserMs), std::nullopt, "%.1f");
  std::snprintf(label, sizeof label, "%d files: peak resident with the chooser (KiB)", files);
  printRow(label, medianOf(big.chooserPeakKiB), std::nullopt, "%.0f");
  std::snprintf(label, sizeof label, "%d files: loading the chosen portfolio (ms)", files);
  printRow(label, medianOf(big.loadMs), std::nullopt, "%.1f");
  std::snprintf(label, sizeof label, "%d files: saving it under its name (ms)", files);
  printRow(label, medianOf(big.saveMs), std::nullopt, "%.1f");
  std::printf("startup: %d starts of each, alternating; depot idle at: %s\n", starts,
              d.idleWhere.empty() ? "not measured" : d.idleWhere.c_str());
  std::printf("load average (1 min) %.1f at the start, %.1f at the end; %s\n", loadBefore,
              loadAverage(),
              valgrind.empty() ? "valgrind not installed: no instruction counts"
                               : "instructions: difference of two sessions typing 3 and 13");
  if (!big.notes.empty())
    std::printf("directory: %s\n", big.notes.c_str());
  if (!d.notes.empty())
    std::printf("depot: %s\n", d.notes.c_str());
  if (!f.notes.empty())
    std::printf("floor: %s\n", f.notes.c_str());
  return 0;
}
