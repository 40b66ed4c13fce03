// The terminal side of the real program: command line, sizes, colours, keys, idle behaviour.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "e2e/e2e_support.h"
#include "support/text_pieces.h"

namespace depot::e2e {
namespace {

using Clock = std::chrono::steady_clock;
using testing::blanks;
using testing::times;

constexpr std::string_view SHADE = "░";

// Runs the program with arguments in a pty and returns its exit status and everything it wrote.
std::pair<ExitStatus, std::string> runWithArgs(std::vector<std::string> args) {
  PtyTerminal term({.args = std::move(args)});
  const auto status = term.waitForExit();
  EXPECT_TRUE(status.has_value());
  return {status.value_or(ExitStatus{}), term.transcript()};
}

TEST(CommandLine, HelpAndVersionPrintWithoutTouchingTheTerminal) {
  const auto [helpStatus, help] = runWithArgs({"--help"});
  EXPECT_EQ(helpStatus, (ExitStatus{true, 0, 0})) << describe(helpStatus);
  EXPECT_NE(help.find("Usage: depot"), std::string::npos) << help;
  EXPECT_NE(help.find("NO_COLOR"), std::string::npos);
  EXPECT_EQ(help.find('\x1b'), std::string::npos) << "the terminal was set up";

  const auto [versionStatus, version] = runWithArgs({"--version"});
  EXPECT_EQ(versionStatus, (ExitStatus{true, 0, 0}));
  EXPECT_EQ(version, "depot " DEPOT_VERSION "\r\n");
}

TEST(CommandLine, AnyOtherArgumentIsAOneLineErrorWithStatusTwo) {
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"portfolio.dpt"}, {"-h"}, {"--help", "x"}}) {
    const auto [status, output] = runWithArgs(args);
    EXPECT_EQ(status, (ExitStatus{true, 2, 0})) << args[0];
    EXPECT_NE(output.find("depot: "), std::string::npos) << output;
    EXPECT_NE(output.find(args.back()), std::string::npos) << output;
    EXPECT_EQ(output.find('\n'), output.size() - 1) << output;  // one line
    EXPECT_EQ(output.find('\x1b'), std::string::npos);
  }
}

TEST(CommandLine, NotOnATerminalIsAClearErrorWithStatusOne) {
  const auto dir = std::filesystem::temp_directory_path();
  const std::string err = (dir / ("depot-notty-" + std::to_string(getpid()))).string();
  const std::string command =
      std::string("'") + depotBinary() + "' </dev/null >/dev/null 2>'" + err + "'";
  const int raw = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(raw));
  EXPECT_EQ(WEXITSTATUS(raw), 1);
  std::ifstream file(err);
  std::stringstream text;
  text << file.rdbuf();
  std::filesystem::remove(err);
  EXPECT_EQ(text.str(), "depot: standard input and output must be a terminal\n");
}

TEST(CommandLine, ATerminalCursesCannotDriveIsAClearErrorWithStatusOne) {
  const struct {
    std::optional<std::string> term;
    std::string message;
  } cases[] = {
      {std::nullopt, "depot: TERM is not set\r\n"},
      {"nosuchterm", "depot: unknown terminal type \"nosuchterm\"\r\n"},
      {"dumb", "depot: the terminal type \"dumb\" cannot place the cursor\r\n"},
  };
  for (const auto& [term, message] : cases) {
    PtyTerminal pty({.env = {{"TERM", term}}});
    const auto status = pty.waitForExit();
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, (ExitStatus{true, 1, 0})) << describe(*status);
    EXPECT_EQ(pty.transcript(), message);
  }
}

TEST(Terminal, RawModeDeliversCtrlCAsAKeyAndALoneEscQuickly) {
  PtyTerminal term;
  ASSERT_TRUE(term.waitForText(" V 2.1 "));
  term.send(keys::ctrl('c'));  // a key here, never an interrupt
  ASSERT_TRUE(term.waitForText("Aktiendepotverwaltung")) << term.screenText();
  EXPECT_TRUE(term.running());
  const auto sent = Clock::now();
  term.send(keys::ESC);
  ASSERT_TRUE(term.waitForTextGone("Aktiendepotverwaltung"));
  // curses would wait a whole second for the rest of an escape sequence by default.
  EXPECT_LT(Clock::now() - sent, 600ms);
}

TEST(Terminal, CharactersWithoutACp437CodeAreIgnoredAndCostNothing) {
  PtyTerminal term;
  ASSERT_TRUE(term.waitForText(" V 2.1 "));
  term.settle();
  const auto mark = term.mark();
  term.type("€");
  term.settle(300ms);
  EXPECT_TRUE(term.screenContains(" V 2.1 "));
  EXPECT_EQ(term.bytesSince(mark), 0u);
  term.type("ä");
  EXPECT_TRUE(term.waitForText("Aktiendepotverwaltung"));
}

TEST(Terminal, LargerTerminalShowsTheScreenCentred) {
  PtyTerminal term({.rows = 31, .cols = 100});
  ASSERT_TRUE(term.waitForText(" V 2.1 "));
  // Three rows and ten columns of margin on each side.
  EXPECT_EQ(term.rowText(3), std::string(100, ' '));
  EXPECT_EQ(term.rowText(4), blanks(10) + times(SHADE, 80) + blanks(10));
  EXPECT_EQ(term.rowText(25),
            blanks(10) + times(SHADE, 37) + " V 2.1 " + times(SHADE, 36) + blanks(10));
  EXPECT_EQ(term.cell(25, 11).fg, 12);
}

TEST(Terminal, TooSmallShowsAMessageUntilLargeEnoughThenTheScreenAgain) {
  PtyTerminal term;
  ASSERT_TRUE(term.waitForText(" V 2.1 "));
  term.resize(20, 60);
  ASSERT_TRUE(term.waitForText("zu klein")) << term.screenText();
  EXPECT_FALSE(term.screenContains("V 2.1"));
  term.send("x");  // not for a screen the user cannot see
  term.settle(200ms);
  EXPECT_TRUE(term.screenContains("zu klein"));
  term.resize(27, 82);
  ASSERT_TRUE(term.waitForText(" V 2.1 ")) << term.screenText();
  EXPECT_FALSE(term.screenContains("zu klein"));
  EXPECT_EQ(term.rowText(23), " " + times(SHADE, 37) + " V 2.1 " + times(SHADE, 36) + " ");
  term.resize(25, 80);
  ASSERT_TRUE(term.waitForRow(22, times(SHADE, 37) + " V 2.1 " + times(SHADE, 36)));
  EXPECT_EQ(term.rowText(1), times(SHADE, 80));
  term.send(keys::DOWN);
  EXPECT_TRUE(term.waitForText("Aktiendepotverwaltung"));
}

TEST(Terminal, NoColorOrAColourlessTerminalShowsAttributesInMonochrome) {
  const std::vector<std::pair<std::string, std::optional<std::string>>> settings[] = {
      {{"NO_COLOR", "1"}}, {{"TERM", "vt100"}}};
  for (const auto& env : settings) {
    PtyTerminal term({.env = env});
    ASSERT_TRUE(term.waitForText(" V 2.1 ")) << env[0].first;
    const ScreenCell cell = term.cell(22, 1);
    EXPECT_EQ(cell.fg, -1) << env[0].first;
    EXPECT_EQ(cell.bg, -1);
    EXPECT_TRUE(cell.bold);  // light blue: the brightness bit
    EXPECT_FALSE(cell.reverse);
  }
  // An empty NO_COLOR does not count.
  PtyTerminal term({.env = {{"NO_COLOR", ""}}});
  ASSERT_TRUE(term.waitForText(" V 2.1 "));
  EXPECT_EQ(term.cell(22, 1).fg, 12);
}

TEST(Terminal, EightColourTerminalShowsBrightColoursBold) {
  PtyTerminal term({.env = {{"TERM", "xterm"}}});
  ASSERT_TRUE(term.waitForText(" V 2.1 "));
  const ScreenCell cell = term.cell(22, 1);
  EXPECT_EQ(cell.fg, 4);
  EXPECT_EQ(cell.bg, 0);
  EXPECT_TRUE(cell.bold);
}

TEST(Terminal, WithoutAUtf8LocaleTheGlyphsStillArrive) {
  PtyTerminal term(
      {.env = {{"LANG", std::nullopt}, {"LC_ALL", std::nullopt}, {"LC_CTYPE", std::nullopt}}});
  ASSERT_TRUE(term.waitForText(" V 2.1 ")) << term.screenText();
  EXPECT_EQ(term.rowText(1), times(SHADE, 80));
}

TEST(Terminal, IdleAtTheTitleUsesNoCpu) {
  PtyTerminal term;
  ASSERT_TRUE(term.waitForText(" V 2.1 "));
  term.settle();
  const Millis before = term.cpuTime();
  term.settle(3000ms, 3000ms);  // reads whatever it writes, which should be nothing
  const Millis used = term.cpuTime() - before;
  EXPECT_LT(used.count(), 30) << "ms of CPU in 3 s idle";
  EXPECT_TRUE(term.running());
}

TEST(Terminal, FieldCursorIsABlockInOverwriteAndThinInInsertAndTheShapeIsResetAtExit) {
  PtyTerminal term;
  startAtMenu(term);
  EXPECT_FALSE(term.cursorVisible());  // the menu has no cursor
  openPurchase(term);
  EXPECT_EQ(term.cursorShape(), 1);  // block: a data field starts in overwrite mode
  term.send(keys::INSERT);
  ASSERT_TRUE(term.waitUntil([&] { return term.cursorShape() == 2; })) << term.cursorShape();
  term.send(keys::ESC);  // abandons the purchase
  ASSERT_TRUE(term.waitForText("Weitere K")) << term.screenText();
  typeField(term, "n");
  ASSERT_TRUE(term.waitForText(MENU_STATUS)) << term.screenText();
  term.send("e");
  ASSERT_TRUE(term.waitForExit().has_value());
  // The terminal's own cursor style again (terminfo Se).
  EXPECT_NE(term.transcript().rfind("\x1b[2 q"), std::string::npos);
  EXPECT_GT(term.transcript().rfind("\x1b[2 q"), term.transcript().rfind("\x1b[3 q"));
}

// TERM=screen (tmux) and TERM=linux have no Ctrl+arrow keys in terminfo; the usual xterm
// sequences and the other cursor-key mode work all the same.
TEST(Terminal, CtrlArrowsWorkWhereTerminfoLacksThem) {
  for (const char* type : {"screen", "linux", "xterm-256color"}) {
    PtyTerminal term({.env = {{"TERM", type}}});
    startAtMenu(term);
    openPurchase(term);
    term.type("abc def");
    ASSERT_TRUE(term.waitForText("abc def")) << type;
    const int end = term.cursorCol();
    term.send(keys::CTRL_LEFT);
    ASSERT_TRUE(term.waitUntil([&] { return term.cursorCol() == end - 3; }))
        << type << ": " << term.cursorCol() << " after Ctrl+Left from " << end;
    term.send(keys::CTRL_LEFT);
    ASSERT_TRUE(term.waitUntil([&] { return term.cursorCol() == end - 7; })) << type;
    term.send(keys::CTRL_RIGHT);
    ASSERT_TRUE(term.waitUntil([&] { return term.cursorCol() == end - 3; })) << type;
    term.send("\x1b[D");  // Left in the cursor-key mode the terminal was not asked for
    ASSERT_TRUE(term.waitUntil([&] { return term.cursorCol() == end - 4; })) << type;
    term.send(keys::BACKSPACE);  // 127
    ASSERT_TRUE(term.waitForText(": ab def")) << type << "\n" << term.screenText();
    term.send("\b");  // and 8
    ASSERT_TRUE(term.waitForText(": a def")) << type << "\n" << term.screenText();
  }
}

// A byte that is no UTF-8 (pasted from a Latin-1 text, or line noise) is dropped alone: the
// rest of what arrived with it is typed as usual.
TEST(Terminal, AnInvalidUtf8ByteIsDroppedAloneFromABurst) {
  PtyTerminal term;
  startAtMenu(term);
  openPurchase(term);
  term.send("A\xff\x42\x43");  // in one write, as a paste arrives
  ASSERT_TRUE(term.waitForText(": ABC")) << term.screenText();
  // A lone continuation byte, a lead byte cut short, an overlong form, then a character.
  term.send("D\x80\x45\xc3\x46\xc0\xaf\x47\xc3\xa4");
  ASSERT_TRUE(term.waitForText(": ABCDEFGä")) << term.screenText();
}

}  // namespace
}  // namespace depot::e2e
