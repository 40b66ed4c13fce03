#pragma once
// The single-line field editor behind every input of the program.

#include <string>
#include <string_view>

#include "console/console.h"
#include "strings/cp437.h"

namespace depot {

// The permitted set of free-text fields, in the order of the German keyboard rows; code 21 is
// the section sign.
inline constexpr std::string_view KEYBOARD_CHARS =
    "yxcvbnm,.-asdfghjklöäqwertzuiopü+#1234567890ß'<YXCVBNM;:_ASDFGHJKLÖÄQWERTZUIOPÜ*^!\x15$%&/()=?`>\\ \""_cp;

// The characters that end a word for the word keys.
inline constexpr std::string_view WORD_SEPARATORS = ",;.:!\x15$%&/()=?<>#^+-*_\\' \""_cp;

inline constexpr std::string_view EXIT_KEYS = "\x1b\r";  // Esc and Enter

inline constexpr std::string_view DIGITS = "1234567890";
inline constexpr std::string_view DECIMAL_CHARS = "1234567890.";
inline constexpr std::string_view SIGNED_DECIMAL_CHARS = "1234567890.-";
inline constexpr std::string_view YES_NO_CHARS = "JjNn";

// Edits text in the width cells at (col, row) and returns the key that ended the edit (one of
// exitKeys). text receives the edited content without trailing blanks; insertMode (0 overwrite,
// 1 insert) is toggled in place by Ins. On return the cursor is hidden with the normal shape.
char editField(Console& console, std::string& text, int col, int row, int width,
               std::string_view permitted, std::string_view exitKeys, int& insertMode, int attr);

}  // namespace depot
