// The main screen through the real program: the menus under the keyboard of a terminal, the end
// through "Ende", and what one keystroke costs on the wire.

#include <gtest/gtest.h>

#include <iostream>
#include <string>

#include "e2e/e2e_support.h"
#include "strings/cp437.h"

namespace depot::e2e {
namespace {

// Light grey on black is the selected title and item, black on light grey the plain ones.
bool isSelected(const ScreenCell& cell) {
  return cell.fg == 7 && cell.bg == 0;
}
bool isPlain(const ScreenCell& cell) {
  return cell.fg == 0 && cell.bg == 7;
}

TEST(MainScreen, MenusUnderTheKeyboardAndEndeWithoutChanges) {
  PtyTerminal term;
  startAtMenu(term);
  ASSERT_TRUE(term.waitForText("Laden"));
  term.settle();
  EXPECT_EQ(term.rowText(1).substr(0, 34), "      Datei      Aktien      Depot");
  EXPECT_TRUE(isSelected(term.cell(1, 7)));
  EXPECT_TRUE(isPlain(term.cell(1, 18)));
  EXPECT_TRUE(isSelected(term.cell(3, 7)));  // "Laden"
  EXPECT_TRUE(isPlain(term.cell(4, 7)));     // "Speichern"
  EXPECT_EQ(term.rowCp437(5).substr(3, 18), "╟────────────────╢"_cp);
  const std::string workBoxTop = term.rowText(4);

  term.send(keys::RIGHT);
  ASSERT_TRUE(term.waitForText("Kursziele ändern")) << term.screenText();
  term.settle();
  EXPECT_TRUE(isSelected(term.cell(1, 18)));
  EXPECT_TRUE(isPlain(term.cell(1, 7)));
  EXPECT_TRUE(isSelected(term.cell(3, 18)));  // "Kaufen"
  EXPECT_FALSE(term.screenContains("Speichern"));

  term.send(keys::LEFT);
  ASSERT_TRUE(term.waitForTextGone("Kursziele ändern")) << term.screenText();
  ASSERT_TRUE(term.waitForText("Speichern"));
  term.settle();
  EXPECT_EQ(term.rowText(4), workBoxTop);  // the work box under "Aktien" is back
  EXPECT_TRUE(isSelected(term.cell(3, 7)));

  // Ctrl+C in the menu is no key at all.
  term.send(keys::ctrl('c'));
  term.settle();
  EXPECT_TRUE(term.running());

  // Esc runs the highlighted "Laden"; once the load dialog exists it is left with Esc again.
  term.send(keys::ESC);
  if (term.waitForText("Datei laden", 1500ms)) {
    term.send(keys::ESC);
    ASSERT_TRUE(term.waitForTextGone("Datei laden")) << term.screenText();
  }
  ASSERT_TRUE(term.waitForText(MENU_STATUS)) << term.screenText();
  ASSERT_TRUE(term.waitForText("Laden"));

  term.send("e");
  const auto status = term.waitForExit();
  ASSERT_TRUE(status.has_value()) << term.screenText();
  EXPECT_EQ(*status, (ExitStatus{.exited = true, .code = 0})) << describe(*status);
  // Back on the terminal's own screen with its cursor.
  EXPECT_FALSE(term.screenContains("Datei")) << term.screenText();
  EXPECT_TRUE(term.cursorVisible());
}

// A keystroke must cost what it changes on the screen, not a screen's worth (about 2000 cells).
TEST(MainScreen, OneKeystrokeWritesTensOfBytes) {
  PtyTerminal term;
  startAtMenu(term);
  ASSERT_TRUE(term.waitForText("Laden"));
  term.settle();

  std::size_t mark = term.mark();
  term.send(keys::DOWN);
  ASSERT_TRUE(term.waitUntil([&] { return isSelected(term.cell(4, 7)); })) << term.screenText();
  term.settle();
  const std::size_t menuMove = term.bytesSince(mark);

  // "Aktien", "Kaufen": the name field of a purchase; the first typed character clears the
  // field, the second one only adds itself.
  term.send("A");
  term.send("k");
  ASSERT_TRUE(term.waitForText("Aktien kaufen")) << term.screenText();
  term.settle();
  term.send("S");
  term.settle();
  mark = term.mark();
  term.send("i");
  ASSERT_TRUE(term.waitForText("Si")) << term.screenText();
  term.settle();
  const std::size_t typedChar = term.bytesSince(mark);

  std::cout << "bytes written for moving the menu highlight by one item: " << menuMove << "\n"
            << "bytes written for one character typed into a field: " << typedChar << "\n";
  ::testing::Test::RecordProperty("menuMoveBytes", static_cast<int>(menuMove));
  ::testing::Test::RecordProperty("typedCharBytes", static_cast<int>(typedChar));
  EXPECT_LT(menuMove, 200u);
  EXPECT_LT(typedChar, 100u);

  // The control keys of the editor come through the terminal as keys: Ctrl+Y cuts the field,
  // Ctrl+C pastes it back.
  const auto nameShown = [&] { return term.rowText(11).find("Si") != std::string::npos; };
  term.send(keys::ctrl('y'));
  ASSERT_TRUE(term.waitUntil([&] { return !nameShown(); })) << term.screenText();
  term.send(keys::ctrl('c'));
  ASSERT_TRUE(term.waitUntil(nameShown)) << term.screenText();

  // Out again without booking anything: Esc in the name field, no further purchase, "Ende".
  term.send(keys::ESC);
  ASSERT_TRUE(term.waitForText("Weitere Käufe ? (J/N)")) << term.screenText();
  term.send("n");
  term.send(keys::ENTER);
  ASSERT_TRUE(term.waitForText(MENU_STATUS)) << term.screenText();
  term.send("e");
  const auto status = term.waitForExit();
  ASSERT_TRUE(status.has_value()) << term.screenText();
  EXPECT_EQ(*status, (ExitStatus{.exited = true, .code = 0})) << describe(*status);
}

}  // namespace
}  // namespace depot::e2e
