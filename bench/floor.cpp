// The practical floor for the pseudo-terminal benchmark: the least an ncurses program does to show
// an 80x25 screen like ours and take keys. It draws a menu bar, a shaded background, a box of six
// lines with a highlight and one input field; typed characters are echoed into the field, Up and
// Down move the highlight, Enter draws the other of two whole screens (the floor of a dialog that
// replaces the screen), Ctrl+X ends. Nothing else: no cell buffer of its own, no colour mapping.

#include <curses.h>

#include <clocale>
#include <cstdio>
#include <cstring>

namespace {

constexpr int ROWS = 25;
constexpr int COLS = 80;
constexpr int BOX_ROW = 2;
constexpr int BOX_COL = 14;
constexpr int BOX_WIDTH = 23;
constexpr int ITEMS = 6;
constexpr int FIELD_ROW = 22;
constexpr int FIELD_COL = 12;
constexpr int FIELD_WIDTH = 20;
constexpr short PAIR_BAR = 1;
constexpr short PAIR_SHADE = 2;
constexpr short PAIR_FIELD = 3;

const char* const ITEM_TEXTS[ITEMS] = {"Kaufen",    "Verkaufen",    "Neue Kurse",
                                       "Dividende", "Bezugsrechte", "Kursziele"};

void drawItem(int index, bool selected) {
  attrset(selected ? A_NORMAL : static_cast<attr_t>(COLOR_PAIR(PAIR_BAR)));
  char line[BOX_WIDTH - 1];
  std::snprintf(line, sizeof line, "  %-*s", BOX_WIDTH - 4, ITEM_TEXTS[index]);
  mvaddstr(BOX_ROW + 1 + index, BOX_COL + 1, line);
}

void drawScreen(bool alternate) {
  attrset(COLOR_PAIR(PAIR_SHADE));
  for (int row = 1; row < ROWS - 1; ++row) {
    move(row, 0);
    for (int col = 0; col < COLS; ++col)
      addstr(alternate ? "▒" : "░");
  }
  attrset(COLOR_PAIR(PAIR_BAR));
  mvprintw(0, 0, "%-*s", COLS,
           alternate ? "      Datei      Aktien      Depot      (2)"
                     : "      Datei      Aktien      Depot");
  move(BOX_ROW, BOX_COL);
  addstr("╔");
  for (int i = 0; i < BOX_WIDTH - 2; ++i)
    addstr("═");
  addstr("╗");
  for (int i = 0; i < ITEMS; ++i) {
    mvaddstr(BOX_ROW + 1 + i, BOX_COL, "║");
    mvaddstr(BOX_ROW + 1 + i, BOX_COL + BOX_WIDTH - 1, "║");
    drawItem(i, i == 0);
  }
  attrset(COLOR_PAIR(PAIR_BAR));
  move(BOX_ROW + 1 + ITEMS, BOX_COL);
  addstr("╚");
  for (int i = 0; i < BOX_WIDTH - 2; ++i)
    addstr("═");
  addstr("╝");
  attrset(A_NORMAL);
  mvprintw(ROWS - 1, 0, "%-*s", COLS - 1, "");
  mvaddstr(FIELD_ROW, 2, "Eingabe: ");
}

void drawField(const char* text) {
  attrset(COLOR_PAIR(PAIR_FIELD));
  mvprintw(FIELD_ROW, FIELD_COL, "%-*s", FIELD_WIDTH, text);
  attrset(A_NORMAL);
  move(FIELD_ROW, FIELD_COL + static_cast<int>(std::strlen(text)));
}

}  // namespace

int main() {
  std::setlocale(LC_ALL, "");
  initscr();
  raw();
  noecho();
  keypad(stdscr, TRUE);
  start_color();
  init_pair(PAIR_BAR, COLOR_BLACK, COLOR_WHITE);
  init_pair(PAIR_SHADE, COLOR_BLUE, COLOR_BLACK);
  init_pair(PAIR_FIELD, COLOR_RED, COLOR_BLACK);

  char field[FIELD_WIDTH + 1] = "";
  int length = 0;
  int selected = 0;
  bool alternate = false;
  drawScreen(alternate);
  drawField(field);
  for (;;) {
    refresh();
    const int key = getch();
    if (key == ERR || key == 24)
      break;  // Ctrl+X, or the terminal has gone
    if (key == KEY_DOWN || key == KEY_UP) {
      drawItem(selected, false);
      selected = (selected + (key == KEY_DOWN ? 1 : ITEMS - 1)) % ITEMS;
      drawItem(selected, true);
    } else if (key == '\r' || key == '\n') {
      alternate = !alternate;
      drawScreen(alternate);
      selected = 0;
    } else if (key >= ' ' && key < 127 && length < FIELD_WIDTH) {
      field[length++] = static_cast<char>(key);
      field[length] = '\0';
    }
    drawField(field);
  }
  endwin();
  return 0;
}
