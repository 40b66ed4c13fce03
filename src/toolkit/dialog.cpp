#include "toolkit/dialog.h"

#include "strings/cp437.h"
#include "strings/string_helpers.h"
#include "toolkit/field_editor.h"
#include "toolkit/window.h"

namespace depot {

void drawTitleBox(Console& console, std::string_view title, int titleCol) {
  drawWindow(console, 1, 1, 80, 3, 2, FRAME_DOUBLE_SIDES);
  printTextAt(console, 2, titleCol, title);
}

void drawStatusBox(Console& console, std::string_view text) {
  drawWindow(console, 1, 22, 80, 3, 2, FRAME_DOUBLE_SIDES);
  printTextAt(console, 23, 3, text);
}

void drawWorkBox(Console& console) {
  drawWindow(console, 1, 4, 80, 18, 3, FRAME_DOUBLE);
}

void drawDialogScreen(Console& console, std::string_view title, int titleCol,
                      std::string_view status) {
  drawTitleBox(console, title, titleCol);
  drawStatusBox(console, status);
  drawWorkBox(console);
}

void printTextAt(Console& console, int row, int col, std::string_view text) {
  console.locate(row, col);
  console.printText(text, false);
}

void printColoredAt(Console& console, int row, int col, std::string_view text, int fg) {
  console.setColor(fg, 0);
  printTextAt(console, row, col, text);
  console.setColor(7, 0);
}

void waitAnyKey(Console& console) {
  console.waitKey();
}

std::string askYesNo(Console& console, int col, int row, std::string_view initial) {
  std::string answer(initial);
  int insertMode = 0;
  editField(console, answer, col, row, 1, YES_NO_CHARS, EXIT_KEYS, insertMode, 4);
  return answer;
}

bool editDataField(Console& console, std::string& text, int col, int row, int width,
                   std::string_view permitted) {
  int insertMode = 0;
  return editField(console, text, col, row, width, permitted, EXIT_KEYS, insertMode, 4) == KEY_RET;
}

void showDateFormatError(Console& console) {
  printColoredAt(console, 23, 3, "Falsches Format! Eingabe in der Form TT.MM.JJ", 4);
  console.beep();
}

void showNoHoldings(Console& console) {
  printColoredAt(console, 12, 12, "Es sind keine Aktien im Depot", 28);
  console.beep();
}

void showStatusError(Console& console, std::string_view message) {
  printColoredAt(console, 23, 3, padRight(message, 76), 4);
  console.beep();
  waitAnyKey(console);
}

std::string withBlanks(std::string_view text, int count) {
  std::string out(text);
  out.append(static_cast<std::size_t>(count), ' ');
  return out;
}

void printLabelled(Console& console, int row, int col, std::string_view label,
                   std::string_view value, int fg) {
  printTextAt(console, row, col, label);
  console.setColor(fg, 0);
  console.printText(value, false);
  console.setColor(7, 0);
}

void blankRows(Console& console, int firstRow, int lastRow, int col) {
  for (int row = firstRow; row <= lastRow; ++row) {
    console.locate(row, col);
    console.printText(std::string(75, ' '), true);
  }
}

bool confirmEntries(Console& console, int answerCol, int trailingBlanks) {
  printTextAt(console, 23, 3, withBlanks("Alle Eingaben korrekt ? (J/N)", trailingBlanks));
  return !isNo(askYesNo(console, answerCol, 23, "j"));
}

void promptAnyKey(Console& console, int trailingBlanks) {
  printTextAt(console, 23, 3, withBlanks("Weiter mit beliebiger Taste.", trailingBlanks));
  waitAnyKey(console);
}

}  // namespace depot
