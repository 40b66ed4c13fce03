// F1 through the real program: the box of keys in the menu, in a field, in the file chooser and
// in the holding chooser, and every cell and the cursor as they were once it is closed.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"

namespace depot::e2e {
namespace {

// What the terminal shows: every cell with its colours, and the cursor.
struct Snapshot {
  std::vector<ScreenCell> cells;
  int cursorRow = 0;
  int cursorCol = 0;
  bool cursorVisible = false;
};

Snapshot take(const PtyTerminal& term) {
  Snapshot shot;
  for (int row = 1; row <= term.rows(); ++row) {
    for (int col = 1; col <= term.cols(); ++col)
      shot.cells.push_back(term.cell(row, col));
  }
  shot.cursorRow = term.cursorRow();
  shot.cursorCol = term.cursorCol();
  shot.cursorVisible = term.cursorVisible();
  return shot;
}

// Every cell and the cursor as before; the cells that differ are named as row,col.
void expectSameScreen(const Snapshot& before, const Snapshot& after, int cols) {
  std::ostringstream differing;
  int count = 0;
  for (std::size_t i = 0; i < before.cells.size(); ++i) {
    if (!sameCell(before.cells[i], after.cells[i])) {
      if (++count <= 10)
        differing << ' ' << i / cols + 1 << ',' << i % cols + 1;
    }
  }
  EXPECT_EQ(count, 0) << "cells that differ:" << differing.str();
  EXPECT_EQ(after.cursorVisible, before.cursorVisible);
  if (before.cursorVisible) {  // a hidden cursor has no place the user could see
    EXPECT_EQ(after.cursorRow, before.cursorRow);
    EXPECT_EQ(after.cursorCol, before.cursorCol);
  }
}

// F1, the box with the texts expected in it, then a key, and the screen as it was.
void expectHelpBox(PtyTerminal& term, std::string_view place,
                   std::initializer_list<std::string_view> texts) {
  term.settle();
  const Snapshot before = take(term);
  term.send(keys::function(1));
  const std::string title = "Hilfe: " + std::string(place);
  ASSERT_TRUE(term.waitForText(title)) << term.screenText();
  for (std::string_view text : texts)
    EXPECT_TRUE(term.screenContains(text)) << text << "\n" << term.screenText();
  EXPECT_TRUE(term.screenContains("Weiter mit beliebiger Taste.")) << term.screenText();
  EXPECT_FALSE(term.cursorVisible());
  term.send("x");  // closes the box and is not taken as input
  ASSERT_TRUE(term.waitForTextGone(title)) << term.screenText();
  term.settle();
  expectSameScreen(before, take(term), term.cols());
}

TEST(HelpKey, InTheMenuAndInTheFieldsOfAPurchase) {
  TempDir dir;
  PtyTerminal term({.workingDirectory = dir.path()});
  startAtMenu(term);

  term.send(keys::RIGHT);
  ASSERT_TRUE(term.waitForText("Kursziele ändern")) << term.screenText();
  term.send(keys::DOWN);
  expectHelpBox(term, "Menü",
                {"anderes Menü", "gewählten Eintrag aufrufen", "Großbuchstabe",
                 "Menü mit diesem Anfang öffnen"});
  // The menu goes on where it was: Enter takes the second item, "Verkaufen".
  term.send(keys::ENTER);
  ASSERT_TRUE(term.waitForText("Aktien verkaufen")) << term.screenText();
  ASSERT_TRUE(term.waitForText("Es sind keine Aktien im Depot")) << term.screenText();
  term.send(" ");
  ASSERT_TRUE(term.waitForText(MENU_STATUS)) << term.screenText();

  // In the name field, with "Siemans" typed and the cursor moved back onto the "a".
  openPurchase(term);
  term.type("Siemans");
  for (int i = 0; i < 3; ++i)
    term.send(keys::LEFT);
  ASSERT_TRUE(term.waitUntil([&] { return term.cursorCol() == 41; })) << term.cursorCol();
  expectHelpBox(term, "Eingabefeld",
                {"Strg+Y", "Einfügen / Überschreiben", "Rücktaste", "Eingabe übernehmen", "Esc"});
  EXPECT_FALSE(term.screenContains("Komma oder Punkt"));
  // The text and the cursor are as they were: the next letter overwrites the "a".
  typeField(term, "e");

  // The amount fields and the date field tell of the comma.
  typeField(term, "10");
  expectHelpBox(term, "Eingabefeld", {"Komma oder Punkt"});
  typeField(term, "95");
  typeField(term, "0");
  ASSERT_TRUE(term.waitForText("Kaufdatum:")) << term.screenText();
  expectHelpBox(term, "Eingabefeld", {"Komma oder Punkt"});
  typeField(term, "01.02.93");
  typeField(term, "");
  ASSERT_TRUE(term.waitForText("Alle Eingaben korrekt ? (J/N)")) << term.screenText();
  expectHelpBox(term, "Eingabefeld", {"Antwort geben"});
  term.send(keys::ENTER);
  ASSERT_TRUE(term.waitForText("Weitere Käufe ? (J/N)")) << term.screenText();
  typeField(term, "n");
  ASSERT_TRUE(term.waitForText(MENU_STATUS)) << term.screenText();

  // The holding chooser of a sale.
  term.send("A");
  term.send("v");
  ASSERT_TRUE(term.waitForText("01.02.93  Siemens")) << term.screenText();
  expectHelpBox(term, "Aktienauswahl",
                {"Pfeil auf", "nächste Aktie", "vorige Aktie", "Aktie wählen"});
  term.send(keys::ENTER);
  ASSERT_TRUE(term.waitForText("Aktie: Siemens")) << term.screenText();
  term.send(keys::ESC);
  ASSERT_TRUE(term.waitForText("Weiter mit beliebiger Taste.")) << term.screenText();
  term.send(" ");
  ASSERT_TRUE(term.waitForText(MENU_STATUS)) << term.screenText();
}

TEST(HelpKey, InTheFileChooserAndItsMaskField) {
  TempDir dir;
  writeFile(dir.file("Depot.dpt"), holdingRecord("Siemens", 10, 95));
  writeFile(dir.file("Depot.mem"),
            " 500           1450          1950          0            01.12.93\r\n");
  PtyTerminal term({.workingDirectory = dir.path()});
  startAtMenu(term);

  term.send("l");
  ASSERT_TRUE(term.waitForText("depot.dpt")) << term.screenText();
  term.send(keys::DOWN);  // from ".." to "depot.dpt"
  expectHelpBox(term, "Dateiauswahl",
                {"Pfeiltasten", "Eintrag wählen", "Datei wählen, Verzeichnis öffnen",
                 "Directory-Maske ändern"});

  // The mask box: its field in insert mode holds the mask; the help leaves it so.
  term.send("m");
  ASSERT_TRUE(term.waitForText("Directory-Maske")) << term.screenText();
  ASSERT_TRUE(term.waitForText("*.dpt")) << term.screenText();
  expectHelpBox(term, "Eingabefeld", {"Strg+C"});
  term.send(keys::ESC);
  ASSERT_TRUE(term.waitForTextGone("Directory-Maske")) << term.screenText();

  // The chooser listed again; the help once more, then the file is loaded.
  ASSERT_TRUE(term.waitForText("depot.dpt")) << term.screenText();
  term.send(keys::DOWN);
  expectHelpBox(term, "Dateiauswahl", {"Esc"});
  term.send(keys::ENTER);
  ASSERT_TRUE(term.waitForText(MENU_STATUS)) << term.screenText();

  term.send("A");
  term.send("v");
  ASSERT_TRUE(term.waitForText("01.02.93  Siemens")) << term.screenText();
  term.send(keys::ESC);
  ASSERT_TRUE(term.waitForText("Weiter mit beliebiger Taste.")) << term.screenText();
}

}  // namespace
}  // namespace depot::e2e
