#include "toolkit/field_editor.h"

#include <algorithm>
#include <iterator>
#include <vector>

#include "strings/string_helpers.h"
#include "toolkit/help_box.h"

namespace depot {

namespace {

// A proposed text longer than the field (a quote of 1234.56 arrives as " 1234.56" for a field of
// 7) is made to fit first by dropping what carries nothing: trailing blanks down to the width,
// then leading blanks (the sign position of a positive number) as far as needed. Whatever is
// still too long is kept whole: the field then has as many cells as the text and shows them
// through its width columns, scrolling with the cursor, so every character stays reachable and
// Enter at once hands the value back unchanged. Only a first typed character, which replaces the
// proposal anyway, brings the field back to its width.
std::string fitToField(std::string_view text, int width) {
  std::string out(text);
  while (static_cast<int>(out.size()) > width && out.back() == ' ')
    out.pop_back();
  std::size_t lead = 0;
  while (static_cast<int>(out.size() - lead) > width && lead < out.size() && out[lead] == ' ') {
    ++lead;
  }
  out.erase(0, lead);
  return padRight(out, width);
}

class FieldEdit {
 public:
  FieldEdit(std::string_view text, int width) : field_(fitToField(text, width)), width_(width) {}

  const std::string& field() const { return field_; }
  int pos() const { return pos_; }
  // The first field cell shown in the leftmost column; moves only when the field is longer than
  // its width.
  int offset() {
    offset_ = std::clamp(offset_, std::max(1, pos_ - width_ + 1), pos_);
    return offset_;
  }
  std::string visible() {
    return field_.substr(static_cast<std::size_t>(offset() - 1), static_cast<std::size_t>(width_));
  }

  void clear() {
    field_.assign(static_cast<std::size_t>(width_), ' ');
    pos_ = 1;
    offset_ = 1;
  }

  void type(char ch, int insertMode) {
    if (insertMode != 0) {
      if (at(size()) != ' ')
        return;
      field_ = insertText(field_, std::string(1, ch), pos_, true);
    } else {
      field_[index(pos_)] = ch;
    }
    if (pos_ < size())
      ++pos_;
  }

  // Carries out the editing key ch, if ch is one.
  void edit(char ch, int& insertMode, Console& console) {
    switch (ch) {
      case SCAN_INS:
        insertMode = insertMode == 1 ? 0 : 1;
        console.setCursorShape(insertMode == 1 ? console.cursorNormal() : console.cursorLarge());
        break;
      case SCAN_RIGHT:
        if (pos_ < size())
          ++pos_;
        break;
      case SCAN_LEFT:
        if (pos_ > 1)
          --pos_;
        break;
      case SCAN_HOME:
        home();
        break;
      case SCAN_END:
        end();
        break;
      case SCAN_DEL:
        field_ = deleteChars(field_, pos_, 1, true);
        break;
      case KEY_BACKSPACE:
        if (pos_ > 1) {
          field_ = deleteChars(field_, pos_ - 1, 1, true);
          --pos_;
        }
        break;
      case SCAN_CTRL_RIGHT:
        wordRight();
        break;
      case SCAN_CTRL_LEFT:
        wordLeft();
        break;
      case KEY_CTRL_T:
        deleteWord();
        break;
      case KEY_CTRL_Y:
        cutBuffer_ = field_;
        field_.assign(field_.size(), ' ');
        pos_ = 1;
        break;
      case KEY_CTRL_C:
        paste();
        break;
      default:
        break;
    }
  }

 private:
  // The field's cells; more than its width only for a proposal too long to fit.
  int size() const { return static_cast<int>(field_.size()); }
  std::size_t index(int p) const { return static_cast<std::size_t>(p - 1); }
  char at(int p) const { return field_[index(p)]; }
  bool isSeparator(int p) const { return containsChar(WORD_SEPARATORS, at(p)); }
  bool startsWord(int p) const { return !isSeparator(p) && isSeparator(p - 1); }

  // A first Home goes to the start of the text, a second one to cell 1.
  void home() {
    int f = 1;
    while (at(f) == ' ' && f < size())
      ++f;
    pos_ = f == pos_ ? 1 : f;
  }

  // End goes just behind the text; from the last character of the text to the last cell.
  void end() {
    int p = size();
    while (at(p) == ' ' && p > 1)
      --p;
    pos_ = p == pos_ ? size() : std::min(p + 1, size());
  }

  void wordRight() {
    while (pos_ < size()) {
      ++pos_;
      if (startsWord(pos_))
        return;
    }
  }

  void wordLeft() {
    while (pos_ > 1) {
      --pos_;
      if (pos_ == 1 || startsWord(pos_))
        return;
    }
  }

  // The scan stops at the last cell and keeps it, so a word ending there keeps its last letter.
  void deleteWord() {
    int e = pos_;
    if (at(pos_) == ' ') {
      while (e < size() && at(e) == ' ')
        ++e;
    } else {
      while (e < size() && !isSeparator(e))
        ++e;
    }
    if (e == pos_)
      e = pos_ + 1;
    cutBuffer_ = field_.substr(index(pos_), static_cast<std::size_t>(e - pos_));
    field_ = deleteChars(field_, pos_, e - pos_, true);
  }

  // Only into room that the blanks at the end give; nothing is pushed out of the field.
  void paste() {
    const auto n = cutBuffer_.size();
    if (n == 0 || n > field_.size())
      return;
    if (field_.find_first_not_of(' ', field_.size() - n) != std::string::npos)
      return;
    field_ = insertText(field_, cutBuffer_, pos_, true);
  }

  std::string field_;
  int width_;
  int pos_ = 1;
  int offset_ = 1;
  std::string cutBuffer_;
};

// A German keyboard gives the decimal comma: a field that takes the point takes the comma as the
// point. Free-text fields, which permit the comma itself, keep it.
bool takesCommaAsPoint(std::string_view permitted) {
  return containsChar(permitted, '.') && !containsChar(permitted, ',');
}

char typedChar(const Key& key, std::string_view permitted) {
  return !key.extended && key.ch == ',' && takesCommaAsPoint(permitted) ? '.' : key.ch;
}

// The texts with umlauts are bound to views first: clang 14 cannot take such a literal inside a
// braced list of aggregates.
constexpr std::string_view TYPE_ACTION = "tippen; das erste ersetzt den Vorschlag"_cp;
constexpr std::string_view WORD_ACTION = "ein Wort zurück / vor"_cp;
constexpr std::string_view INSERT_ACTION = "Einfügen / Überschreiben"_cp;
constexpr std::string_view DELETE_ACTION = "Zeichen löschen"_cp;
constexpr std::string_view BACKSPACE_KEY = "Rücktaste"_cp;
constexpr std::string_view BACKSPACE_ACTION = "Zeichen links löschen"_cp;
constexpr std::string_view DELETE_WORD_ACTION = "Wort löschen"_cp;
constexpr std::string_view PASTE_ACTION = "Ausgeschnittenes einfügen"_cp;
constexpr std::string_view ENTER_ACTION = "Eingabe übernehmen"_cp;

constexpr HelpLine EDITING_KEYS[] = {
    {"Pfeil links/rechts", "Cursor bewegen"},
    {"Strg+Pfeil links/rechts", WORD_ACTION},
    {"Pos1", "Anfang des Textes, dann des Feldes"},
    {"Ende", "Ende des Textes, dann des Feldes"},
    {"Einfg", INSERT_ACTION},
    {"Entf", DELETE_ACTION},
    {BACKSPACE_KEY, BACKSPACE_ACTION},
    {"Strg+T", DELETE_WORD_ACTION},
    {"Strg+Y", "Feld ausschneiden"},
    {"Strg+C", PASTE_ACTION},
};

// A one-character question is answered by its text, whichever of the two keys ends it.
void showFieldHelp(Console& console, std::string_view permitted, std::string_view exitKeys) {
  const bool question = permitted == YES_NO_CHARS;
  std::vector<HelpLine> lines;
  lines.push_back(question ? HelpLine{"J, N", "Antwort tippen"} : HelpLine{"Zeichen", TYPE_ACTION});
  if (takesCommaAsPoint(permitted))
    lines.push_back({"Komma oder Punkt", "Dezimalpunkt"});
  lines.insert(lines.end(), std::begin(EDITING_KEYS), std::end(EDITING_KEYS));
  const bool enter = containsChar(exitKeys, KEY_RET);
  const bool esc = containsChar(exitKeys, KEY_ESC);
  if (question && (enter || esc)) {
    lines.push_back({enter && esc ? "Enter, Esc" : enter ? "Enter" : "Esc", "Antwort geben"});
  } else {
    if (enter)
      lines.push_back({"Enter", ENTER_ACTION});
    if (esc)
      lines.push_back({"Esc", "abbrechen"});
  }
  showHelpBox(console, "Eingabefeld", lines);
}

}  // namespace

char editField(Console& console, std::string& text, int col, int row, int width,
               std::string_view permitted, std::string_view exitKeys, int& insertMode, int attr) {
  width = std::max(width, 1);
  FieldEdit edit(text, width);
  console.setCursorShape(insertMode != 0 ? console.cursorNormal() : console.cursorLarge());
  char current = ' ';
  bool firstKey = true;
  while (!containsChar(exitKeys, current)) {
    const std::string shown = edit.visible();
    console.printAt(col, row, shown, attr);
    console.locate(row, col + edit.pos() - edit.offset());
    console.showCursor(true);
    const Key key = console.waitKey();
    console.showCursor(false);
    if (isHelpKey(key)) {
      // The help leaves everything as it was, the first-key rule included.
      showFieldHelp(console, permitted, exitKeys);
      continue;
    }
    const char ch = typedChar(key, permitted);
    const bool typed = !key.extended && containsChar(permitted, ch);
    if (firstKey) {
      firstKey = false;
      if (typed)
        edit.clear();
    }
    if (typed) {
      edit.type(ch, insertMode);
      current = ' ';
      continue;
    }
    // Looked up by the character alone: a capital S typed into a digits field deletes like Del.
    edit.edit(key.ch, insertMode, console);
    current = key.ch;
  }
  text = trimRight(edit.field());
  console.setCursorShape(console.cursorNormal());
  return current;
}

}  // namespace depot
