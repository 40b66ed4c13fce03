#include "toolkit/field_editor.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "console/memory_backend.h"
#include "strings/cp437.h"

namespace depot {
namespace {

struct FieldEditorTest : ::testing::Test {
  MemoryBackend keys;
  Console console{keys};
  int insertMode = 0;

  FieldEditorTest() { console.initConsole(); }

  // Edits text in a field at column 10, row 5 and returns the exit key.
  char edit(std::string& text, int width, std::string_view permitted) {
    return editField(console, text, 10, 5, width, permitted, EXIT_KEYS, insertMode, 4);
  }
  std::string shown(int width) const { return console.rowText(5).substr(9, width); }
};

struct EditCase {
  const char* what;
  std::string proposed;
  int width;
  std::string_view permitted;
  int insertMode;
  std::function<void(MemoryBackend&)> script;
  std::string result;
  char key = KEY_RET;
};

TEST_F(FieldEditorTest, KeyScripts) {
  const EditCase cases[] = {
      {"Enter at once keeps the proposal", "12.5", 7, DECIMAL_CHARS, 0,
       [](MemoryBackend& k) { k.enter(); }, "12.5"},
      {"a typed first key replaces the proposal", "12.5", 7, DECIMAL_CHARS, 0,
       [](MemoryBackend& k) { k.type("9").enter(); }, "9"},
      {"a move first keeps the proposal and edits in place", "12.5", 7, DECIMAL_CHARS, 0,
       [](MemoryBackend& k) { k.extended(SCAN_RIGHT).type("9").enter(); }, "19.5"},
      {"a key outside the set as first key does not clear", "12.5", 7, DIGITS, 0,
       [](MemoryBackend& k) { k.type("x").enter(); }, "12.5"},
      {"width 1 overwrites in its one cell", "", 1, YES_NO_CHARS, 0,
       [](MemoryBackend& k) { k.type("jn").enter(); }, "n"},
      {"overwrite stops at the last cell", "", 3, DIGITS, 0,
       [](MemoryBackend& k) { k.type("12345").enter(); }, "125"},
      {"insert pushes the rest right", "1234", 5, DIGITS, 1,
       [](MemoryBackend& k) { k.extended(SCAN_RIGHT).type("9").enter(); }, "19234"},
      {"insert into a full field is ignored, Del makes room", "12345", 5, DIGITS, 1,
       [](MemoryBackend& k) {
         k.extended(SCAN_RIGHT).type("9").extended(SCAN_DEL).type("8").enter();
       },
       "18345"},
      {"Ins switches to insert within the call", "abc", 6, KEYBOARD_CHARS, 0,
       [](MemoryBackend& k) {
         k.extended(SCAN_END).extended(SCAN_INS).extended(SCAN_HOME).type("x").enter();
       },
       "xabc"},
      {"Backspace deletes left, nothing in cell 1", "abc", 5, KEYBOARD_CHARS, 0,
       [](MemoryBackend& k) { k.key(KEY_BACKSPACE).extended(SCAN_END).key(KEY_BACKSPACE).enter(); },
       "ab"},
      {"Left in cell 1 and Right in the last cell change nothing", "ab", 2, KEYBOARD_CHARS, 0,
       [](MemoryBackend& k) {
         k.extended(SCAN_LEFT)
             .type("x")
             .extended(SCAN_RIGHT)
             .extended(SCAN_RIGHT)
             .type("y")
             .enter();
       },
       "xy"},
      {"capital S, R, M, G are editing keys in a digits field", "1234", 6, DIGITS, 0,
       [](MemoryBackend& k) {
         // M: right; S: delete the 2; R: insert mode; 9 inserted; G: Home to cell 1; 7 over 1.
         k.type("MSR9G").extended(SCAN_INS).type("7").enter();
       },
       "7934"},
      {"the same capitals are typed in a free-text field", "1234", 6, KEYBOARD_CHARS, 0,
       [](MemoryBackend& k) { k.type("SRMG").enter(); }, "SRMG"},
      {"lower-case t and s move by words in a digits field", "12 34 56", 8, DIGITS, 0,
       [](MemoryBackend& k) { k.type("tt").type("s").type("9").enter(); }, "12 94 56"},
      {"Ctrl+Y then Ctrl+C gives the field back", "ab cd", 8, KEYBOARD_CHARS, 0,
       [](MemoryBackend& k) {
         k.extended(SCAN_END).key(KEY_CTRL_Y).key(KEY_CTRL_C).type("x").enter();
       },
       "xb cd"},
      {"Ctrl+C with an empty cut buffer changes nothing", "ab", 4, KEYBOARD_CHARS, 0,
       [](MemoryBackend& k) { k.key(KEY_CTRL_C).enter(); }, "ab"},
      {"Ctrl+C without room at the end changes nothing", "abcd", 6, KEYBOARD_CHARS, 0,
       [](MemoryBackend& k) { k.key(KEY_CTRL_T).type("xyz").key(KEY_CTRL_C).enter(); }, "xyz"},
      {"Ctrl+T cuts a word, Ctrl+C pastes it at the cursor", "ab cd", 8, KEYBOARD_CHARS, 0,
       [](MemoryBackend& k) { k.key(KEY_CTRL_T).extended(SCAN_END).key(KEY_CTRL_C).enter(); },
       " cdab"},
      {"Ctrl+T twice takes the word, then the blank", "ab cd", 8, KEYBOARD_CHARS, 0,
       [](MemoryBackend& k) { k.key(KEY_CTRL_T).key(KEY_CTRL_T).enter(); }, "cd"},
      {"Ctrl+T keeps the last letter of a word ending in the last cell", "abc", 3, KEYBOARD_CHARS,
       0, [](MemoryBackend& k) { k.key(KEY_CTRL_T).enter(); }, "c"},
      {"Ctrl+T on a separator takes just that one", "a,b", 4, KEYBOARD_CHARS, 0,
       [](MemoryBackend& k) { k.extended(SCAN_RIGHT).key(KEY_CTRL_T).enter(); }, "ab"},
      {"word right lands on the next word, word left on its start", "ab, cd.ef", 12, KEYBOARD_CHARS,
       0,
       [](MemoryBackend& k) {
         k.extended(SCAN_CTRL_RIGHT)
             .type("X")
             .extended(SCAN_CTRL_RIGHT)
             .type("Y")
             .extended(SCAN_CTRL_LEFT)
             .extended(SCAN_CTRL_LEFT)
             .type("Z")
             .enter();
       },
       "ab, Zd.Yf"},
      {"word right stops in the last cell", "abc", 5, KEYBOARD_CHARS, 0,
       [](MemoryBackend& k) { k.extended(SCAN_CTRL_RIGHT).type("x").enter(); }, "abc x"},
      {"Home goes to the text, a second Home to cell 1", "  ab", 6, KEYBOARD_CHARS, 0,
       [](MemoryBackend& k) {
         k.extended(SCAN_END)
             .extended(SCAN_HOME)
             .type("x")
             .extended(SCAN_HOME)
             .extended(SCAN_HOME)
             .type("y")
             .enter();
       },
       "y xb"},
      {"End goes behind the text, from its last letter to the last cell", "ab", 5, KEYBOARD_CHARS,
       0,
       [](MemoryBackend& k) {
         k.extended(SCAN_END).type("c").extended(SCAN_LEFT).extended(SCAN_END).type("z").enter();
       },
       "abc z"},
      {"Home in a blank field goes to the last cell, then from the text to cell 1", "", 4, DIGITS,
       0,
       [](MemoryBackend& k) {
         k.extended(SCAN_HOME).type("1").extended(SCAN_HOME).type("2").enter();
       },
       "2  1"},
      {"a second Home in a blank field returns to cell 1", "", 4, DIGITS, 0,
       [](MemoryBackend& k) { k.extended(SCAN_HOME).extended(SCAN_HOME).type("1").enter(); }, "1"},
      {"End in a blank field goes to the last cell", "", 4, DIGITS, 0,
       [](MemoryBackend& k) { k.extended(SCAN_END).type("1").enter(); }, "   1"},
      {"Esc ends with the text as edited so far", "12", 4, DIGITS, 0,
       [](MemoryBackend& k) { k.extended(SCAN_END).type("3").esc(); }, "123", KEY_ESC},
  };
  for (const EditCase& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryBackend script;
    Console screen{script};
    screen.initConsole();
    c.script(script);
    std::string text = c.proposed;
    int mode = c.insertMode;
    EXPECT_EQ(editField(screen, text, 10, 5, c.width, c.permitted, EXIT_KEYS, mode, 4), c.key);
    EXPECT_EQ(text, c.result);
    EXPECT_EQ(script.keysLeft(), 0u);
    EXPECT_EQ(script.beeps(), 0);
  }
}

TEST_F(FieldEditorTest, ShowsTheFieldAndLeavesTheCursorHiddenAndNormal) {
  console.printAt(1, 5, std::string(80, '='), 7);
  std::string text = "12.5";
  keys.enter();
  EXPECT_EQ(edit(text, 7, DECIMAL_CHARS), KEY_RET);
  EXPECT_EQ(shown(7), "12.5   ");
  for (int col = 10; col < 17; ++col)
    EXPECT_EQ(console.cellAt(5, col).attr, 4);
  EXPECT_EQ(console.cellAt(5, 9).ch, '=');
  EXPECT_EQ(console.cellAt(5, 17).ch, '=');
  // While waiting: visible on cell 1 with the large cursor of overwrite mode.
  EXPECT_TRUE(keys.presentedCursor().visible);
  EXPECT_EQ(keys.presentedCursor().col, 10);
  EXPECT_EQ(keys.presentedCursor().row, 5);
  EXPECT_EQ(keys.presentedCursor().shape, console.cursorLarge());
  EXPECT_FALSE(console.cursor().visible);
  EXPECT_EQ(console.cursor().shape, console.cursorNormal());
}

TEST_F(FieldEditorTest, InsKeepsTheModeChosenAndItsCursorShape) {
  std::string text = "ab";
  keys.extended(SCAN_INS).extended(SCAN_RIGHT).enter();
  edit(text, 4, KEYBOARD_CHARS);
  EXPECT_EQ(insertMode, 1);
  EXPECT_EQ(keys.presentedCursor().shape, console.cursorNormal());
  EXPECT_EQ(keys.presentedCursor().col, 11);

  keys.extended(SCAN_INS).esc();
  EXPECT_EQ(edit(text, 4, KEYBOARD_CHARS), KEY_ESC);
  EXPECT_EQ(insertMode, 0);
  EXPECT_EQ(keys.presentedCursor().shape, console.cursorLarge());
  EXPECT_FALSE(console.cursor().visible);
  EXPECT_EQ(console.cursor().shape, console.cursorNormal());
}

// Quotes and target prices are offered as numberText in fields of 7.
TEST_F(FieldEditorTest, OverlongProposalDropsTheSignBlankWhenThatMakesItFit) {
  std::string text = " 1234.56";
  keys.enter();
  edit(text, 7, DECIMAL_CHARS);
  EXPECT_EQ(shown(7), "1234.56");
  EXPECT_EQ(text, "1234.56");
}

TEST_F(FieldEditorTest, OverlongProposalIsKeptWholeAndScrollsWithTheCursor) {
  console.printAt(1, 5, std::string(80, '='), 7);
  std::string text = " 12345.67";
  keys.enter();
  edit(text, 7, DECIMAL_CHARS);
  EXPECT_EQ(shown(7), "12345.6");
  EXPECT_EQ(text, "12345.67");

  keys.extended(SCAN_END).enter();
  edit(text, 7, DECIMAL_CHARS);
  EXPECT_EQ(shown(7), "2345.67");
  EXPECT_EQ(keys.presentedCursor().col, 16);
  EXPECT_EQ(console.cellAt(5, 17).ch, '=');
  EXPECT_EQ(text, "12345.67");

  // Edited in place, the characters not touched stay.
  keys.extended(SCAN_RIGHT)
      .extended(SCAN_RIGHT)
      .type("9")
      .extended(SCAN_END)
      .key(KEY_BACKSPACE)
      .enter();
  edit(text, 7, DECIMAL_CHARS);
  EXPECT_EQ(text, "12945.7");

  text = " 1.234568E+08";
  keys.enter();
  edit(text, 7, DECIMAL_CHARS);
  EXPECT_EQ(text, "1.234568E+08");
}

TEST_F(FieldEditorTest, TypingOverAnOverlongProposalGivesAFieldOfItsWidth) {
  std::string text = " 12345.67";
  keys.type("123456789").enter();
  edit(text, 7, DECIMAL_CHARS);
  EXPECT_EQ(text, "1234569");
  EXPECT_EQ(shown(7), "1234569");
}

TEST(FieldEditorCharacterSets, AreTheKeyboardRowsInCodePage437) {
  const std::string keyboard = cp437::fromUtf8(
                                   "yxcvbnm,.-asdfghjklöäqwertzuiopü+#1234567890ß'<"
                                   "YXCVBNM;:_ASDFGHJKLÖÄQWERTZUIOPÜ*^!") +
                               '\x15' + "$%&/()=?`>\\ " + '"';
  EXPECT_EQ(KEYBOARD_CHARS, keyboard);
  EXPECT_EQ(KEYBOARD_CHARS.size(), 96u);
  EXPECT_EQ(std::set<char>(KEYBOARD_CHARS.begin(), KEYBOARD_CHARS.end()).size(), 96u);

  const std::string separators = std::string(",;.:!") + '\x15' + "$%&/()=?<>#^+-*_\\' " + '"';
  EXPECT_EQ(WORD_SEPARATORS, separators);
  EXPECT_EQ(WORD_SEPARATORS.size(), 26u);
}

}  // namespace
}  // namespace depot
