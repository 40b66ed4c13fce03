#pragma once
// Small text routines shared by the toolkit and the application. Texts are CP437 bytes;
// positions are 1-based.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace depot {

// Whether ch is one of the characters of set.
inline bool containsChar(std::string_view set, char ch) {
  return set.find(ch) != std::string_view::npos;
}

// text followed by blanks up to width; a longer text is returned unchanged.
std::string padRight(std::string_view text, int width);
// Removes count characters from pos on; with keepLength, blanks refill the old length.
std::string deleteChars(std::string_view text, int pos, int count, bool keepLength);
// Puts insert in front of character pos (length + 1 appends); with keepLength, the result is cut
// to the old length.
std::string insertText(std::string_view text, std::string_view insert, int pos, bool keepLength);
// The first position at or after pos whose character is not in set, or 0; pos is advanced to
// the result (left at the end of text when the result is 0).
int skipChars(std::string_view text, std::string_view set, int& pos);
// Case conversion of A-Z and the umlauts; everything else (ß among it) unchanged.
std::string toLower(std::string_view text);
std::string toUpper(std::string_view text);
// One character of toUpper.
char upperChar(char ch);
// Whether a comes before b by unsigned character codes (the order of sorted lists).
bool lessByCodes(std::string_view a, std::string_view b);
// Sorts elements first to last (1-based) by unsigned character codes.
void sortTexts(std::vector<std::string>& texts, int first, int last);
// Splits at the last ':' or '\'; the separator belongs to neither part.
void splitPath(std::string_view path, std::string& dir, std::string& name);
// The text without trailing blanks.
std::string trimRight(std::string_view text);

// 64-bit FNV-1a: the hash of a text, or of the text added to what `hash` has seen so far. The
// names of temporaries and the journal's and currency file's hashes of a pair are made with it,
// and the files keep the latter, so its constants never change.
inline constexpr std::uint64_t FNV1A_START = 0xcbf29ce484222325ULL;
constexpr std::uint64_t fnv1a(std::string_view bytes, std::uint64_t hash = FNV1A_START) {
  for (const char c : bytes) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001b3ULL;
  }
  return hash;
}

// What std::to_chars writes for value in fixed notation with `decimals` places (the binary
// value rounded to the nearest, half to even), into [first, last); the end of it, or null when
// it does not fit. Quicker than to_chars for the values of a long read-out (below 1e11 units of
// the last place, 0 to 6 places): to_chars is left only what lies near a tie or beyond.
char* fixedChars(char* first, char* last, double value, int decimals);

}  // namespace depot
