#include "console/cp437.h"

namespace depot::cp437 {

void appendUtf8(std::string& out, unsigned char code) {
  const char32_t c = TO_UNICODE[code];
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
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
    const auto b0 = static_cast<unsigned char>(utf8Text[i]);
    const std::size_t extra = b0 >= 0xF0 && b0 < 0xF8 ? 3 : b0 >= 0xE0 ? 2 : b0 >= 0xC0 ? 1 : 0;
    bool valid = b0 < 0x80 || extra > 0;
    for (std::size_t k = 1; valid && k <= extra; ++k) {
      valid =
          i + k < utf8Text.size() && (static_cast<unsigned char>(utf8Text[i + k]) & 0xC0) == 0x80;
    }
    if (!valid) {  // a stray or cut-off byte stands for one unknown character
      out += '?';
      ++i;
      continue;
    }
    const int code = fromUnicode(detail::decodeUtf8(utf8Text.data(), i));
    out += code < 0 ? '?' : static_cast<char>(code);
  }
  return out;
}

bool isValidUtf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto b0 = static_cast<unsigned char>(text[i]);
    if (b0 < 0x80) {
      ++i;
      continue;
    }
    const std::size_t extra = b0 >= 0xC2 && b0 < 0xE0   ? 1
                              : b0 >= 0xE0 && b0 < 0xF0 ? 2
                              : b0 >= 0xF0 && b0 < 0xF5 ? 3
                                                        : 0;
    if (extra == 0 || i + extra >= text.size())
      return false;
    char32_t c = b0 & (0x3F >> extra);
    for (std::size_t k = 1; k <= extra; ++k) {
      const auto b = static_cast<unsigned char>(text[i + k]);
      if ((b & 0xC0) != 0x80)
        return false;
      c = (c << 6) | (b & 0x3F);
    }
    const char32_t least = extra == 1 ? 0x80 : extra == 2 ? 0x800 : 0x10000;
    if (c < least || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000))
      return false;
    i += extra + 1;
  }
  return true;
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
