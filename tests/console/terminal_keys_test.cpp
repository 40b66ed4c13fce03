#include "console/terminal_keys.h"

#include <gtest/gtest.h>

#include <string>

#include "console/keys.h"
// Last: curses' key macros would clash with ours.
#include <curses.h>

namespace depot {
namespace {

std::string ext(int scan) {
  return std::string{'\0', static_cast<char>(scan)};
}

TEST(TerminalKeys, SpecialKeysBecomeTheirDosScanCodes) {
  const TerminalKeyCodes none{};
  const struct {
    int code;
    std::string dos;
  } table[] = {
      {KEY_UP, ext(SCAN_UP)},
      {KEY_DOWN, ext(SCAN_DOWN)},
      {KEY_LEFT, ext(SCAN_LEFT)},
      {KEY_RIGHT, ext(SCAN_RIGHT)},
      {KEY_HOME, ext(SCAN_HOME)},
      {KEY_END, ext(SCAN_END)},
      {KEY_IC, ext(SCAN_INS)},
      {KEY_DC, ext(SCAN_DEL)},
      {KEY_PPAGE, ext(SCAN_PGUP)},
      {KEY_NPAGE, ext(SCAN_PGDN)},
      {KEY_F(1), ext(59)},
      {KEY_F(10), ext(68)},
      {KEY_F(11), ext(133)},
      {KEY_F(12), ext(134)},
      {KEY_BTAB, ext(15)},
      {KEY_A1, ext(SCAN_HOME)},
      {KEY_C3, ext(SCAN_PGDN)},
      {KEY_B2, ext(SCAN_CENTER)},
      {KEY_BACKSPACE, "\b"},
      {KEY_ENTER, "\r"},
      {CODE_CTRL_LEFT, ext(115)},
      {CODE_CTRL_RIGHT, ext(116)},
      {KEY_MOUSE, ""},
      {KEY_F(20), ""},
  };
  for (const auto& [code, dos] : table)
    EXPECT_EQ(dosKeyForCode(code, none), dos) << code;
}

TEST(TerminalKeys, TheTerminalsOwnCtrlArrowsAreRecognised) {
  const TerminalKeyCodes xterm{600, 601};
  EXPECT_EQ(dosKeyForCode(600, xterm), ext(SCAN_CTRL_LEFT));
  EXPECT_EQ(dosKeyForCode(601, xterm), ext(SCAN_CTRL_RIGHT));
  EXPECT_EQ(dosKeyForCode(602, xterm), "");
}

TEST(TerminalKeys, TypedCharactersArriveAsCp437OrNotAtAll) {
  const struct {
    char32_t typed;
    std::string dos;
  } table[] = {
      {U'H', "H"},    {U'\r', "\r"},  {U'\x1b', "\x1b"}, {3, "\x03"}, {20, "\x14"},
      {25, "\x19"},   {26, "\x1a"},   {127, "\b"},       {8, "\b"},   {U'ä', "\x84"},
      {U'Ö', "\x99"}, {U'ß', "\xE1"}, {U'§', "\x15"},    {U'€', ""},  {U'é', "\x82"},
      {0, ""},        {0x1F600, ""},
  };
  for (const auto& [typed, dos] : table) {
    EXPECT_EQ(dosKeyForChar(typed), dos) << static_cast<unsigned>(typed);
  }
}

// Bytes as the terminal sends them; '|' stands for a key that is no character (an arrow, say).
TEST(TerminalKeys, BytesBecomeCharactersAndABadByteIsDroppedAlone) {
  const struct {
    std::string bytes;
    std::u32string characters;
  } table[] = {
      {"A\xff\x42\x43", U"ABC"},
      {"\xc3\xa4\xe2\x82\xac\xf0\x9f\x98\x80", U"ä€\U0001F600"},
      {"\x80\xbf\x41", U"A"},                          // continuation bytes without a lead
      {"\xc3\x41\xe2\x82\x42", U"AB"},                 // sequences cut short by the next character
      {"\xc0\xaf\xe0\x80\x80\xed\xa0\x80\x43", U"C"},  // overlong forms, a surrogate
      {"\xf5\x80\xf4\x90\x80\x80\x44", U"D"},          // codes beyond U+10FFFF
      {"\xc3|\xa4\x45", U"E"},                         // a key between the bytes of one character
  };
  for (const auto& [bytes, characters] : table) {
    TypedCharacters reader;
    std::u32string got;
    for (const char byte : bytes) {
      if (byte == '|') {
        reader.interrupt();
      } else if (const auto c = reader.add(static_cast<unsigned char>(byte))) {
        got += *c;
      }
    }
    EXPECT_EQ(got, characters) << ::testing::PrintToString(bytes);
  }
}

}  // namespace
}  // namespace depot
