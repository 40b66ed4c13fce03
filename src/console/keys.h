#pragma once
// Key codes as the program sees them: an ordinary key is its character code, an extended key is
// NUL followed by its scan code. Include this before <curses.h>, which has macros of the same
// names.

namespace depot {

inline constexpr char KEY_RET = 13;
inline constexpr char KEY_ESC = 27;
inline constexpr char KEY_BACKSPACE = 8;
inline constexpr char KEY_CTRL_C = 3;
inline constexpr char KEY_CTRL_T = 20;
inline constexpr char KEY_CTRL_Y = 25;

inline constexpr char SCAN_F1 = 59;  // F1 to F10 are 59 to 68
inline constexpr char SCAN_HOME = 71;
inline constexpr char SCAN_UP = 72;
inline constexpr char SCAN_PGUP = 73;
inline constexpr char SCAN_LEFT = 75;
inline constexpr char SCAN_CENTER = 76;
inline constexpr char SCAN_RIGHT = 77;
inline constexpr char SCAN_END = 79;
inline constexpr char SCAN_DOWN = 80;
inline constexpr char SCAN_PGDN = 81;
inline constexpr char SCAN_INS = 82;
inline constexpr char SCAN_DEL = 83;
inline constexpr char SCAN_CTRL_LEFT = 115;
inline constexpr char SCAN_CTRL_RIGHT = 116;
inline constexpr char SCAN_F11 = static_cast<char>(133);
inline constexpr char SCAN_F12 = static_cast<char>(134);
inline constexpr char SCAN_SHIFT_TAB = 15;

// What waitKey reports: the character, and whether it came from an extended key.
struct Key {
  char ch = 0;
  bool extended = false;
  bool operator==(const Key&) const = default;
};

}  // namespace depot
