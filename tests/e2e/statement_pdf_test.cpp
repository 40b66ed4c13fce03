// "Drucken" through the real program without DEPOT_PRINTER: the statement becomes a PDF in the
// working directory, the status line names it, and a key brings the menu back.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "e2e/e2e_support.h"

namespace depot::e2e {
namespace {

namespace fs = std::filesystem;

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
  const char* path = std::getenv("PATH");
  const fs::path work = dir.file("work");
  fs::create_directories(work);

  PtyTerminal term({.env = {{"DEPOT_PRINTER", std::nullopt},
                            {"PATH", bin.string() + ":" + (path ? path : "/usr/bin:/bin")}},
                    .workingDirectory = work.string()});
  startAtMenu(term);
  buyFromMenu(term, {"Siemens", "10", "500", "25", "01.02.93", "600"});

  const std::string name = localDate("Depotauszug-%Y-%m-%d.pdf");
  term.send(keys::RIGHT);
  term.send(keys::RIGHT);
  term.send("d");
  ASSERT_TRUE(term.waitForText("Depotauszug gespeichert: " + name)) << term.rowText(23);
  const std::string bytes = readFile(work / name);
  EXPECT_EQ(bytes.substr(0, 5), "%PDF-");
  EXPECT_NE(bytes.find("%%EOF"), std::string::npos);

  term.send(" ");
  EXPECT_TRUE(term.waitForTextGone("Depotauszug gespeichert"));
  EXPECT_TRUE(term.waitForText(MENU_STATUS));
}

}  // namespace
}  // namespace depot::e2e
