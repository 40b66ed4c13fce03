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

}  // namespace depot::cp437
