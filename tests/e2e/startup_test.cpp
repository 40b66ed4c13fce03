// The program from the command line and through its title screens, in a real pseudo-terminal.

#include <gtest/gtest.h>
#include <signal.h>

#include <string>

#include "e2e/e2e_support.h"

namespace depot::e2e {
namespace {

constexpr std::string_view SHADE = "░";

// Leaves the program from wherever the titles left it: the menu, once there is one, or the end.
void leaveAfterTitles(PtyTerminal& term) {
  if (term.waitForText("Datei", 1500ms))
    term.send("e");
}

// A new pty's modes: what the program must leave behind.
termios freshModes() {
  PtyTerminal fresh({.binary = "/bin/true"});
  fresh.waitForExit();
  return fresh.terminalModes();
}

void expectModesAsFound(const termios& now, const termios& found) {
  EXPECT_EQ(now.c_lflag, found.c_lflag);
  EXPECT_EQ(now.c_iflag, found.c_iflag);
  EXPECT_EQ(now.c_oflag, found.c_oflag);
  EXPECT_NE(now.c_lflag & ICANON, 0u);
  EXPECT_NE(now.c_lflag & ISIG, 0u);
}

TEST(Startup, TitleScreensThenCleanExit) {
  const termios found = freshModes();
  PtyTerminal term;
  ASSERT_TRUE(term.waitForText(" V 2.1 ")) << term.screenText();

  std::string shades;
  for (int k = 0; k < 37; ++k)
    shades += SHADE;
  EXPECT_EQ(term.rowText(22), shades + " V 2.1 " + shades.substr(0, 36 * SHADE.size()));
  // Shade everywhere but the logo; row 25 blank.
  std::string fullShade;
  for (int k = 0; k < 80; ++k)
    fullShade += SHADE;
  for (int row : {1, 2, 11, 12, 20, 21, 23, 24})
    EXPECT_EQ(term.rowText(row), fullShade) << row;
  EXPECT_EQ(term.rowText(25), std::string(80, ' '));
  for (int row = 3; row <= 10; ++row) {
    EXPECT_NE(term.rowText(row).find("█"), std::string::npos) << row;
    EXPECT_EQ(term.rowText(row).find("▀"), std::string::npos) << row;
  }
  for (int row = 13; row <= 19; ++row) {
    EXPECT_NE(term.rowText(row).find("▀"), std::string::npos) << row;
    EXPECT_EQ(term.rowText(row).find("█"), std::string::npos) << row;
  }
  // The same characters read back as CP437.
  EXPECT_EQ(term.rowCp437(1), std::string(80, '\xB0'));
  // Light blue on black: DOS 9 is the terminal's bright blue, 12.
  for (int col : {1, 40, 80}) {
    const ScreenCell cell = term.cell(22, col);
    EXPECT_EQ(cell.fg, 12) << col;
    EXPECT_EQ(cell.bg, 0) << col;
    EXPECT_FALSE(cell.blink);
    EXPECT_FALSE(cell.reverse);
  }
  EXPECT_EQ(term.cell(3, 12).fg, 12);

  term.send(keys::UP);  // an extended key leaves the first screen too
  ASSERT_TRUE(term.waitForText("Aktiendepotverwaltung")) << term.screenText();
  // The box: row 7, column 12, 57 wide, 11 high, light green on blue.
  const ScreenCell corner = term.cell(7, 12);
  EXPECT_EQ(corner.text, U"░");
  EXPECT_EQ(corner.fg, 10);
  EXPECT_EQ(corner.bg, 4);
  EXPECT_EQ(term.cell(17, 68).text, U"░");
  EXPECT_EQ(term.cell(17, 69).text, U" ");
  EXPECT_EQ(term.cell(6, 12).text, U" ");
  EXPECT_EQ(
      term.rowText(11).substr(0, 11 + 15 * SHADE.size() + 5 + 21),
      std::string(11, ' ') + fullShade.substr(0, 15 * SHADE.size()) + "     Aktiendepotverwaltung");

  term.send("x");
  ASSERT_TRUE(term.waitForTextGone("Aktiendepotverwaltung"));
  leaveAfterTitles(term);
  const auto status = term.waitForExit();
  ASSERT_TRUE(status.has_value()) << term.screenText();
  EXPECT_EQ(*status, (ExitStatus{true, 0, 0})) << describe(*status);
  expectModesAsFound(term.terminalModes(), found);
}

TEST(Startup, ClosingTheTerminalEndsTheProgramAtOnce) {
  PtyTerminal term;
  ASSERT_TRUE(term.waitForText(" V 2.1 "));
  term.closeMaster();
  const auto status = term.waitForExit(1000ms);
  ASSERT_TRUE(status.has_value()) << "still running a second after the hang-up";
  EXPECT_FALSE(status->exited && status->code == 0) << describe(*status);
}

TEST(Startup, SigtermEndsTheProgramAndGivesTheTerminalBack) {
  const termios found = freshModes();
  PtyTerminal term;
  ASSERT_TRUE(term.waitForText(" V 2.1 "));
  EXPECT_EQ(term.terminalModes().c_lflag & (ICANON | ISIG | ECHO), 0u);  // raw while it runs
  term.sendSignal(SIGTERM);
  const auto status = term.waitForExit(1000ms);
  ASSERT_TRUE(status.has_value()) << "still running a second after SIGTERM";
  EXPECT_EQ(status->signal, SIGTERM) << describe(*status);
  // Back on the terminal's own screen, which the program never wrote to.
  EXPECT_FALSE(term.screenContains("V 2.1")) << term.screenText();
  EXPECT_TRUE(term.cursorVisible());
  expectModesAsFound(term.terminalModes(), found);
}

// A balances file missing at load is no longer the end of the program: a red message on row 23,
// a key, and the menu again; the program then ends through "Ende" with the terminal as found.
TEST(Startup, AFileProblemAtLoadIsAMessageAndTheProgramGoesOn) {
  TempDir dir;
  writeFile(dir.file("Depot.dpt"), " ");  // no Depot.mem
  const termios found = freshModes();
  {
    PtyTerminal term({.workingDirectory = dir.path()});
    startAtMenu(term);
    ASSERT_TRUE(term.waitForText("Laden")) << term.screenText();
    term.send("l");
    ASSERT_TRUE(term.waitForText("depot.dpt")) << term.screenText();
    term.send(keys::DOWN);
    term.send(keys::ENTER);
    ASSERT_TRUE(term.waitForText("Laden nicht möglich: Bilanzdatei nicht gefunden"))
        << term.screenText();
    const std::string message = "║ Laden nicht möglich: Bilanzdatei nicht gefunden";
    EXPECT_EQ(term.rowText(23).substr(0, message.size()), message);
    EXPECT_GE(term.bells(), 1);
    EXPECT_FALSE(term.screenContains("unbestimmter Fehler"));
    term.send(" ");
    ASSERT_TRUE(term.waitForText("Auswahl mit den Cursortasten")) << term.screenText();
    term.send("e");
    const auto status = term.waitForExit();
    ASSERT_TRUE(status.has_value()) << term.screenText();
    EXPECT_EQ(*status, (ExitStatus{true, 0, 0})) << describe(*status);
    EXPECT_TRUE(term.cursorVisible());
    expectModesAsFound(term.terminalModes(), found);
  }
}

}  // namespace
}  // namespace depot::e2e
