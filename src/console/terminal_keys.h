#pragma once
// Turns what curses reads from the terminal into DOS keys: one CP437 character for an ordinary
// key, NUL and the scan code for an extended key, "" for a key the program has no use for.
// Kept apart from the terminal back end so that the table can be checked without a terminal.

#include <optional>
#include <string>

namespace depot {

// Key codes of our own, for the Ctrl+arrow sequences we add where terminfo lacks them. They lie
// well above curses' own codes and those it gives the terminal's extended key names.
inline constexpr int CODE_CTRL_LEFT = 0x4000;
inline constexpr int CODE_CTRL_RIGHT = 0x4001;

// The codes curses gave the terminal's own Ctrl+Left and Ctrl+Right (terminfo kLFT5, kRIT5),
// 0 where it has none.
struct TerminalKeyCodes {
  int ctrlLeft = 0;
  int ctrlRight = 0;
};

// A function key, cursor key or other special key as curses reports it (KEY_UP, ...).
std::string dosKeyForCode(int code, const TerminalKeyCodes& terminal);
// A typed character: characters that exist in CP437 arrive as their code; Backspace is 8
// whether the terminal sends 8 or 127.
std::string dosKeyForChar(char32_t typed);

// Gathers the bytes the terminal sends, one at a time, into the characters they encode in
// UTF-8. A byte that can be no part of a character is dropped alone: what follows it in the same
// burst still arrives, as does the byte that cut a sequence short.
class TypedCharacters {
 public:
  // The character this byte completes; nothing while a sequence is open or for a dropped byte.
  std::optional<char32_t> add(unsigned char byte);
  // A key that is no character came between the bytes of one: the begun sequence is dropped.
  void interrupt() { pending_.clear(); }

 private:
  std::string pending_;  // the bytes of the sequence begun so far
};

}  // namespace depot
