#pragma once
// What the end-to-end tests share: a directory for the program to work in, whole files read and
// written, holding records for fixtures, runs of the command line and the shell, today's date,
// cells compared, the way from the start to the main menu, purchases, a payment, a load, a save,
// and the two ways to end.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "e2e/pty_terminal.h"

namespace depot::e2e {

// The status line of the main menu.
inline constexpr std::string_view MENU_STATUS = "Auswahl mit den Cursortasten und <RET>";

// A fresh directory under /tmp, removed with everything in it when the object goes. The test
// itself stays where it is: the program is started in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  std::filesystem::path file(std::string_view name) const {
    return std::filesystem::path(path_) / name;
  }

 private:
  std::string path_;
};

// The whole file, byte for byte; empty when it cannot be read.
std::string readFile(const std::filesystem::path& path);
void writeFile(const std::filesystem::path& path, std::string_view bytes);

// The bytes of a holding bought on 01.02.93 at `price`, both quotes at `price` too, as the
// holdings and transactions files hold it.
std::string holdingRecord(std::string_view name, int quantity, float price,
                          std::int16_t reserved = 0);

// Environment variables set (a value) or removed (none) for one run.
using EnvironmentChanges = std::vector<std::pair<std::string, std::optional<std::string>>>;

// A program started in a directory of its own with pipes for its three streams, no controlling
// terminal, and the environment changed as given; `input` is its whole standard input. Its
// outputs are read with readToEnd.
struct StartedChild {
  pid_t pid = -1;
  int out = -1;
  int err = -1;
};
StartedChild startWithPipes(const std::vector<std::string>& argv, const std::string& directory,
                            std::string_view input, const EnvironmentChanges& environment = {});

// Reads a child's standard output and standard error to their ends (or until neither says
// anything for 20 s), closing both descriptors.
void readToEnd(int outFd, int errFd, std::string& out, std::string& err);

struct DepotRun {
  int status = -1;  // the exit status, or -1 when the program did not exit normally
  std::string out;
  std::string err;
};

// Runs the binary in `directory` with the arguments, `input` on its standard input, and no
// terminal anywhere: what a script would see.
DepotRun runDepot(const std::string& directory, const std::vector<std::string>& args,
                  std::string_view input = "", const EnvironmentChanges& environment = {});

// A command line run by the shell: its standard output (redirect standard error into it to see
// both), and its exit status, -1 when it could not start or did not exit normally.
struct ShellRun {
  int status = -1;
  std::string output;
};
ShellRun runShell(const std::string& command);

// Today by the local clock, as strftime writes it with `format`: what the program takes for
// today.
std::string localDate(const char* format);

// Whether two cells show the same: character, colours and attributes.
bool sameCell(const ScreenCell& a, const ScreenCell& b);

// Past the two title screens to the main menu.
void startAtMenu(PtyTerminal& term);

// Types text into the field the cursor is in and ends the field with Enter.
void typeField(PtyTerminal& term, std::string_view text);

// From the main menu, "Aktien", "Kaufen": returns in the share-name field, its cursor shown.
void openPurchase(PtyTerminal& term);

// In the purchase entry box: types the six fields in order and confirms the purchase; returns at
// the question for further purchases.
void enterPurchase(PtyTerminal& term, std::initializer_list<std::string_view> fields);

// From the main menu, one purchase of the six fields, and back to the main menu.
void buyFromMenu(PtyTerminal& term, std::initializer_list<std::string_view> fields);

// From the main menu, "Depot", "Grundkapital": `amount` paid in, confirmed, and back at the main
// menu.
void payInFromMenu(PtyTerminal& term, std::string_view amount);

// From the main menu, "Datei", "Laden", the entry below ".." (the one portfolio of the
// directory, listed as `listed`), and back at the main menu with it loaded.
void loadTheOneFile(PtyTerminal& term, std::string_view listed);

// From the main menu, "Datei", "Speichern" under the name the field proposes (Depot.dpt, or the
// name the portfolio was loaded by), and back at the main menu.
void saveUnderProposedName(PtyTerminal& term);

// From the main menu with nothing unsaved, "Datei", "Ende": the program ends at once with
// status 0.
void endProgram(PtyTerminal& term);

// From the main menu with unsaved changes, "Datei", "Ende", confirmed: the program ends with
// status 0.
void endWithoutSaving(PtyTerminal& term);

}  // namespace depot::e2e
