#pragma once
// What the dialogs share: the title, work and status boxes, texts at a place, the wait for any
// key, the J/N question and the messages of the status line.

#include <string>
#include <string_view>

#include "console/console.h"

namespace depot {

// Title box (rows 1-3) with the title at row 2, column titleCol.
void drawTitleBox(Console& console, std::string_view title, int titleCol);
// Status box (rows 22-24) with text at row 23, column 3.
void drawStatusBox(Console& console, std::string_view text);
// The cyan double-framed work box on rows 4-21.
void drawWorkBox(Console& console);
// The usual screen of a dialog: title box, status box, work box.
void drawDialogScreen(Console& console, std::string_view title, int titleCol,
                      std::string_view status);

// locate(row, col) and printText(text) without a line end.
void printTextAt(Console& console, int row, int col, std::string_view text);
// The same in colour fg on black, then back to light grey on black.
void printColoredAt(Console& console, int row, int col, std::string_view text, int fg);

// Waits for any key, ordinary or extended, and discards it.
void waitAnyKey(Console& console);

// A one-character J/N field (attribute 4, overwrite mode, Esc and Enter end it); returns the
// text in the field when it ended, whatever key ended it.
std::string askYesNo(Console& console, int col, int row, std::string_view initial);
inline bool isNo(std::string_view answer) {
  return answer == "n" || answer == "N";
}
inline bool isYes(std::string_view answer) {
  return answer == "j" || answer == "J";
}

// A data field of a dialog: overwrite mode, attribute 4, Esc and Enter end it. Returns true when
// ended with Enter.
bool editDataField(Console& console, std::string& text, int col, int row, int width,
                   std::string_view permitted);

// "Falsches Format! Eingabe in der Form TT.MM.JJ" in red at row 23 with a beep.
void showDateFormatError(Console& console);

// "Es sind keine Aktien im Depot" blinking light red at row 12, column 12, with a beep.
void showNoHoldings(Console& console);

// A failure the dialog survives (a save, a sale record, a print that could not be done): the
// message in red on row 23 with a beep, then a key.
void showStatusError(Console& console, std::string_view message);

// text followed by count blanks, for status-line texts that must cover a longer one before them.
std::string withBlanks(std::string_view text, int count);

// Blanks rows firstRow to lastRow from column col on with 75 blanks each, in the current colours.
void blankRows(Console& console, int firstRow, int lastRow, int col);

// "Alle Eingaben korrekt ? (J/N)" at row 23, column 3, followed by trailingBlanks blanks, with the
// answer field at column answerCol pre-filled "j". False only for "n" or "N".
bool confirmEntries(Console& console, int answerCol, int trailingBlanks);

// "Weiter mit beliebiger Taste." at row 23, column 3, followed by trailingBlanks blanks; then a
// key.
void promptAnyKey(Console& console, int trailingBlanks);

// A label at (row, col) in the current colours with its value in colour fg directly behind it,
// then back to light grey on black.
void printLabelled(Console& console, int row, int col, std::string_view label,
                   std::string_view value, int fg);

}  // namespace depot
