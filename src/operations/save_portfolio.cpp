#include <cerrno>
#include <stdexcept>
#include <system_error>

#include "operations/operations.h"
#include "portfolio/portfolio_files.h"
#include "strings/cp437.h"
#include "strings/string_helpers.h"
#include "toolkit/dialog.h"
#include "toolkit/field_editor.h"
#include "toolkit/window.h"

namespace depot {

namespace {

constexpr int DIRECTORY_COL = 22;
constexpr int DIRECTORY_ROOM = 36;  // inside the name box

// The directory as far as it fits the box; a long one keeps its end.
std::string shownDirectory(const std::string& directory) {
  if (static_cast<int>(directory.size()) <= DIRECTORY_ROOM)
    return directory;
  return "..." + directory.substr(directory.size() - static_cast<std::size_t>(DIRECTORY_ROOM - 3));
}

std::string saveErrorText(const std::runtime_error& failure) {
  int error = 0;
  if (const auto* system = dynamic_cast<const std::system_error*>(&failure)) {
    error = system->code().value();
  }
  switch (error) {
    case ENOENT:
      return std::string("Speichern nicht möglich: Verzeichnis nicht gefunden"_cp);
    case ENODEV:
      return std::string("Speichern nicht möglich: Laufwerk nicht vorhanden"_cp);
    case EACCES:
    case EPERM:
    case EROFS:
      return std::string("Speichern nicht möglich: keine Schreibberechtigung"_cp);
    case ENOSPC:
    case EDQUOT:
      return std::string("Speichern nicht möglich: Datenträger voll"_cp);
    case ENAMETOOLONG:
    case EINVAL:
    case EISDIR:
    case ENOTDIR:
    case EILSEQ:
      return std::string("Speichern nicht möglich: ungültiger Dateiname"_cp);
    default:
      return std::string("Speichern nicht möglich: Fehler beim Schreiben der Datei"_cp);
  }
}

// The holdings, the balances and the transactions differ only in their last three characters;
// a holdings name ending in "mem" or "tkt" would overwrite the balances with the holdings, or
// the transactions that are never to be rewritten.
bool clashesWithCompanion(std::string_view path) {
  if (path.size() < 3)
    return false;
  const std::string ending = toLower(path.substr(path.size() - 3));
  return ending == "mem" || ending == "tkt";
}

}  // namespace

void savePortfolio(Session& session) {
  Console& console = session.console;
  Portfolio& portfolio = session.portfolio;
  console.clearScreen();
  drawTitleBox(console, "Datei speichern", 58);
  drawStatusBox(console, "Eingabe Dateiname, Speichern mit <RET>");
  drawWorkBox(console);

  // A save that fails leaves even the name as it was; Esc keeps the proposed default.
  const std::string previousName = portfolio.fileName;
  const auto refuse = [&](std::string_view message) {
    showStatusError(console, message);
    portfolio.fileName = previousName;
  };
  if (portfolio.fileName.empty())
    portfolio.fileName = defaultPortfolioPath();
  std::string directory, name;
  splitPath(portfolio.fileName, directory, name);

  drawWindow(console, 20, 10, 40, 5, 2, FRAME_DOUBLE_SIDES);
  // Shown in capitals, as DOS shows it, but the path keeps the directory's own spelling: where
  // case counts, "C:\TMP" could be another directory than "C:\tmp".
  printTextAt(console, 13, DIRECTORY_COL, shownDirectory(toUpper(directory)));
  if (!editDataField(console, name, 30, 11, 20, KEYBOARD_CHARS))
    return;

  std::string path = name;
  if (name.find_first_of(":\\") == std::string::npos) {
    if (!directory.empty() && directory.back() == '\\')
      directory.pop_back();
    path = directory + "\\" + name;
  }
  std::string typedDirectory, typedName;
  splitPath(path, typedDirectory, typedName);
  if (trimRight(typedName).empty()) {
    refuse("Speichern nicht möglich: kein Dateiname angegeben"_cp);
    return;
  }
  // The balances and transactions files take the place of the name's last three characters; of
  // a shorter name they would take the separator too and land beside the directory, not in it.
  if (typedName.size() < 3) {
    refuse("Speichern nicht möglich: ungültiger Dateiname"_cp);
    return;
  }
  if (clashesWithCompanion(path)) {
    refuse("Speichern nicht möglich: der Name darf nicht auf mem oder tkt enden"_cp);
    return;
  }
  try {
    writePortfolioFiles(portfolio, path, todayText(session));
  } catch (const std::runtime_error& failure) {
    refuse(saveErrorText(failure));
    return;
  }
  portfolio.fileName = path;
  portfolio.changed = false;
}

}  // namespace depot
