// "Drucken" through the real program without DEPOT_PRINTER: the statement becomes a PDF in the
// working directory, the status line names it, and a key brings the menu back. Without the PDF
// module beside it the program says so in red and carries on.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "e2e/e2e_support.h"

namespace depot::e2e {
namespace {

namespace fs = std::filesystem;

// PATH with dir searched first, so that its lp and lpstat stand in for the real ones.
std::string pathWithFirst(const fs::path& dir) {
  const char* path = std::getenv("PATH");
  return dir.string() + ":" + (path ? path : "/usr/bin:/bin");
}

// The program copied alone into dir, started in dir's "work" without DEPOT_PRINTER: no PDF
// module lies beside it unless the test puts one there.
StartOptions loneCopyIn(const TempDir& dir) {
  const fs::path program = dir.file("depot");
  fs::copy_file(depotBinary(), program);
  const fs::path work = dir.file("work");
  fs::create_directories(work);
  return {.env = {{"DEPOT_PRINTER", std::nullopt}},
          .workingDirectory = work.string(),
          .binary = program.string()};
}

// From the start, one purchase, then "Depot", "Drucken".
void printStatementOfOnePurchase(PtyTerminal& term) {
  startAtMenu(term);
  buyFromMenu(term, {"Siemens", "10", "500", "25", "01.02.93", "600"});
  term.send(keys::RIGHT);
  term.send(keys::RIGHT);
  term.send("d");
}

TEST(StatementPdfEndToEnd, DruckenWithoutPrinterSettingSavesAPdf) {
  TempDir dir;
  // An lp and lpstat of a running print server without a default printer, first in PATH, so
  // that no real printer is used.
  const fs::path bin = dir.file("bin");
  fs::create_directories(bin);
  writeFile(bin / "lp", "#!/bin/sh\necho 'lp: Error - No default destination.' >&2; exit 1\n");
  writeFile(bin / "lpstat", "#!/bin/sh\necho 'scheduler is running'\n");
  fs::permissions(bin / "lp", fs::perms::owner_all);
  fs::permissions(bin / "lpstat", fs::perms::owner_all);
  const fs::path work = dir.file("work");
  fs::create_directories(work);

  PtyTerminal term({.env = {{"DEPOT_PRINTER", std::nullopt}, {"PATH", pathWithFirst(bin)}},
                    .workingDirectory = work.string()});
  printStatementOfOnePurchase(term);
  const std::string name = localDate("Depotauszug-%Y-%m-%d.pdf");
  ASSERT_TRUE(term.waitForText("Depotauszug gespeichert: " + name)) << term.rowText(23);
  const std::string bytes = readFile(work / name);
  EXPECT_EQ(bytes.substr(0, 5), "%PDF-");
  EXPECT_NE(bytes.find("%%EOF"), std::string::npos);

  term.send(" ");
  EXPECT_TRUE(term.waitForTextGone("Depotauszug gespeichert"));
  EXPECT_TRUE(term.waitForText(MENU_STATUS));
}

// A copy of the program alone in a directory of its own: the module it loads for the PDF is not
// there, which is all the user is told; the purchase is still in memory, and nothing ends.
TEST(StatementPdfEndToEnd, MissingPdfModuleGivesARedMessageAndTheProgramCarriesOn) {
  TempDir dir;
  PtyTerminal term(loneCopyIn(dir));
  printStatementOfOnePurchase(term);
  ASSERT_TRUE(term.waitForText("PDF-Modul fehlt (pdf-renderer.so)")) << term.rowText(23);
  EXPECT_NE(term.rowText(23).find("Depotauszug lässt sich nicht erzeugen"), std::string::npos);
  EXPECT_EQ(term.cell(23, 3).fg, 1);  // red, as the terminal numbers its colours
  EXPECT_TRUE(fs::is_empty(dir.file("work")));

  term.send(" ");
  endWithoutSaving(term);
}

// A file of that name that is no module: the row names the loader's reason, not the long path.
TEST(StatementPdfEndToEnd, AFileThatIsNoModuleIsReportedWithTheReason) {
  TempDir dir;
  writeFile(dir.file("pdf-renderer.so"), "not a shared object\n");
  PtyTerminal term(loneCopyIn(dir));
  printStatementOfOnePurchase(term);
  ASSERT_TRUE(term.waitForText("PDF-Modul unbrauchbar: ")) << term.rowText(23);
  const std::string row = term.rowText(23);
  const std::string reason = row.substr(row.find("unbrauchbar: ") + 13);
  EXPECT_NE(reason.front(), '/') << row;  // the reason, not the module's path
  EXPECT_NE(reason.front(), ' ') << row;
  term.send(" ");
  EXPECT_TRUE(term.waitForText(MENU_STATUS)) << term.screenText();
}

// An installed copy keeps its module in the library directory beside its own (the layout
// `cmake --install` and the package give): it is found there, relative to the executable.
TEST(StatementPdfEndToEnd, AnInstalledCopyFindsItsModuleRelativeToItself) {
  TempDir dir;
  const fs::path program = dir.file("usr/bin/depot");
  const fs::path module = dir.file("usr/bin/" DEPOT_PDF_MODULE_RELATIVE_DIR "/pdf-renderer.so");
  fs::create_directories(program.parent_path());
  fs::create_directories(module.parent_path());
  fs::copy_file(depotBinary(), program);
  fs::copy_file(DEPOT_PDF_MODULE, module);
  const fs::path tools = dir.file("tools");
  fs::create_directories(tools);
  writeFile(tools / "lpstat", "#!/bin/sh\necho 'no system default destination'\n");
  fs::permissions(tools / "lpstat", fs::perms::owner_all);
  const fs::path work = dir.file("work");
  fs::create_directories(work);

  PtyTerminal term({.env = {{"DEPOT_PRINTER", std::nullopt}, {"PATH", pathWithFirst(tools)}},
                    .workingDirectory = work.string(),
                    .binary = program.string()});
  printStatementOfOnePurchase(term);
  const std::string name = localDate("Depotauszug-%Y-%m-%d.pdf");
  ASSERT_TRUE(term.waitForText("Depotauszug gespeichert: " + name)) << term.rowText(23);
  EXPECT_EQ(readFile(work / name).substr(0, 5), "%PDF-");
}

}  // namespace
}  // namespace depot::e2e
