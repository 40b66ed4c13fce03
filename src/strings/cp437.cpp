#include "strings/cp437.h"

namespace depot::cp437 {

void appendUtf8(std::string& out, unsigned char code) {
  utf8::append(out, TO_UNICODE[code]);
}

std::string toUtf8(std::string_view cp437Text) {
  std::string out;
  out.reserve(cp437Text.size() * 2);
  for (char ch : cp437Text)
    appendUtf8(out, static_cast<unsigned char>(ch));
  return out;
}

std::string fromUtf8(std::string_view utf8Text) {
  std::string out;
  for (std::size_t i = 0; i < utf8Text.size();) {
    const int code = fromUnicode(utf8::decode(utf8Text, i));
    out += code < 0 ? '?' : static_cast<char>(code);
  }
  return out;
}

std::string fromWindows1252(std::string_view text) {
  // 0x80 to 0x9F; 0xA0 and above are Latin-1, the first 256 code points of Unicode.
  static constexpr std::array<char32_t, 32> HIGH_CONTROLS = {
      U'\u20AC', 0,         U'\u201A', U'\u0192', U'\u201E', U'\u2026', U'\u2020', U'\u2021',
      U'\u02C6', U'\u2030', U'\u0160', U'\u2039', U'\u0152', 0,         U'\u017D', 0,
      0,         U'\u2018', U'\u2019', U'\u201C', U'\u201D', U'\u2022', U'\u2013', U'\u2014',
      U'\u02DC', U'\u2122', U'\u0161', U'\u203A', U'\u0153', 0,         U'\u017E', U'\u0178'};
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    const auto byte = static_cast<unsigned char>(ch);
    const char32_t c = byte >= 0x80 && byte < 0xA0 ? HIGH_CONTROLS[byte - 0x80] : byte;
    const int code = c == 0 && byte != 0 ? -1 : fromUnicode(c);
    out += code < 0 ? '?' : static_cast<char>(code);
  }
  return out;
}

}  // namespace depot::cp437
