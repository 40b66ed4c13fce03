#include "strings/cp437.h"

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

}  // namespace depot::cp437
