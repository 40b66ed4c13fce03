#include "console/terminal_keys.h"

#include "console/keys.h"
#include "strings/cp437.h"
#include "strings/utf8.h"
// After our own key names: curses has macros of the same names.
#include <curses.h>

namespace depot {

namespace {

std::string extended(char scanCode) {
  return std::string{'\0', scanCode};
}

}  // namespace

std::string dosKeyForCode(int code, const TerminalKeyCodes& terminal) {
  if (code == CODE_CTRL_LEFT || (terminal.ctrlLeft != 0 && code == terminal.ctrlLeft)) {
    return extended(SCAN_CTRL_LEFT);
  }
  if (code == CODE_CTRL_RIGHT || (terminal.ctrlRight != 0 && code == terminal.ctrlRight)) {
    return extended(SCAN_CTRL_RIGHT);
  }
  if (code >= KEY_F(1) && code <= KEY_F(10)) {
    return extended(static_cast<char>(SCAN_F1 + (code - KEY_F(1))));
  }
  switch (code) {
    case KEY_UP:
      return extended(SCAN_UP);
    case KEY_DOWN:
      return extended(SCAN_DOWN);
    case KEY_LEFT:
      return extended(SCAN_LEFT);
    case KEY_RIGHT:
      return extended(SCAN_RIGHT);
    case KEY_HOME:
    case KEY_A1:
      return extended(SCAN_HOME);
    case KEY_END:
    case KEY_C1:
      return extended(SCAN_END);
    case KEY_PPAGE:
    case KEY_A3:
      return extended(SCAN_PGUP);
    case KEY_NPAGE:
    case KEY_C3:
      return extended(SCAN_PGDN);
    case KEY_B2:
      return extended(SCAN_CENTER);
    case KEY_IC:
      return extended(SCAN_INS);
    case KEY_DC:
      return extended(SCAN_DEL);
    case KEY_F(11):
      return extended(SCAN_F11);
    case KEY_F(12):
      return extended(SCAN_F12);
    case KEY_BTAB:
      return extended(SCAN_SHIFT_TAB);
    case KEY_BACKSPACE:
      return std::string(1, '\b');
    case KEY_ENTER:
      return std::string(1, '\r');  // the keypad's Enter
    default:
      return "";
  }
}

std::string dosKeyForChar(char32_t typed) {
  if (typed == 127 || typed == 8)
    return std::string(1, '\b');
  if (typed == 0)
    return "";  // a lone NUL would read as half an extended key
  const int code = cp437::fromUnicode(typed);
  if (code < 0)
    return "";
  return std::string(1, static_cast<char>(code));
}

std::optional<char32_t> TypedCharacters::add(unsigned char byte) {
  if (!pending_.empty() && (byte & 0xC0) != 0x80)
    pending_.clear();  // the sequence was cut short; this byte begins afresh
  pending_ += static_cast<char>(byte);
  const std::size_t length = utf8::sequenceLength(static_cast<unsigned char>(pending_[0]));
  if (length == 0) {
    pending_.clear();  // no character begins with this byte
    return std::nullopt;
  }
  if (pending_.size() < length)
    return std::nullopt;  // more bytes to come
  std::size_t end = 0;
  const char32_t typed = utf8::decode(pending_, end);
  pending_.clear();
  // An overlong form or a surrogate: complete, but no character.
  if (typed == utf8::REPLACEMENT)
    return std::nullopt;
  return typed;
}

}  // namespace depot
