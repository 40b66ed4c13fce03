// A portfolio named on the command line: the screen program loads it after the title screens as
// "Laden" would, and starts empty, with the reason on the status line, when it cannot.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "e2e/e2e_support.h"

namespace depot::e2e {
namespace {

void openValuation(PtyTerminal& term) {
  term.send(keys::RIGHT);
  term.send(keys::RIGHT);
  term.send("n");
}

TEST(OpenByName, APortfolioNamedInAnyCaseIsLoadedAfterTheTitle) {
  TempDir dir;
  std::filesystem::create_directories(dir.file("Aktien"));
  writeFile(dir.file("Aktien/Konto.dpt"), holdingRecord("Siemens", 10, 95));
  writeFile(dir.file("Aktien/Konto.mem"),
            " 500           1450          950           0            01.12.93\r\n");
  PtyTerminal term({.args = {"aktien/KONTO.DPT"}, .workingDirectory = dir.path()});
  startAtMenu(term);
  openValuation(term);
  ASSERT_TRUE(term.waitForText("Siemens")) << term.screenText();
  term.send(" ");
  term.send(" ");
  // The change is reckoned from the loaded balances file's baseline.
  ASSERT_TRUE(term.waitForText("Berechnung am 01.12.93")) << term.screenText();
  term.send(" ");
  ASSERT_TRUE(term.waitForText(MENU_STATUS)) << term.screenText();
  // "Speichern" offers the loaded file's own name.
  term.send("s");
  ASSERT_TRUE(term.waitForText("Eingabe Dateiname, Speichern mit <RET>")) << term.screenText();
  EXPECT_TRUE(term.screenContains("KONTO.DPT")) << term.screenText();
}

TEST(OpenByName, WhatCannotBeLoadedIsAMessageAndTheProgramGoesOnEmpty) {
  const struct {
    const char* name;
    const char* message;
  } cases[] = {
      {"fehlt.dpt", "Laden nicht möglich: Datei nicht gefunden"},
      {"ohne.dpt", "Bilanzdatei nicht gefunden"},  // no balances file beside it
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    writeFile(dir.file("ohne.dpt"), holdingRecord("Siemens", 10, 95));
    PtyTerminal term({.args = {c.name}, .workingDirectory = dir.path()});
    ASSERT_TRUE(term.waitForText(" V 2.1 ")) << term.screenText();
    term.send(" ");
    ASSERT_TRUE(term.waitForText("Aktiendepotverwaltung")) << term.screenText();
    term.send(" ");
    ASSERT_TRUE(term.waitForText(c.message)) << term.screenText();
    EXPECT_EQ(term.cell(23, 3).fg % 8, 1) << "not in red";
    term.send(" ");
    ASSERT_TRUE(term.waitForText(MENU_STATUS)) << term.screenText();
    openValuation(term);
    EXPECT_TRUE(term.waitForText("Es sind keine Aktien im Depot")) << term.screenText();
    EXPECT_FALSE(std::filesystem::exists(dir.file("fehlt.dpt")));
  }
}

}  // namespace
}  // namespace depot::e2e
