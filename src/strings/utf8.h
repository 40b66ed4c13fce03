#pragma once
// The program's one UTF-8 codec. Whatever comes in as UTF-8 (the terminal's texts, names on
// disk, messages of other programs, the source's literals) is decoded here, and whatever goes
// out as UTF-8 (the screen, the printout) is encoded here.

#include <cstddef>
#include <string>
#include <string_view>

namespace depot::utf8 {

// What decode returns for a byte that does not begin a complete, well-formed sequence: a stray
// continuation byte, a lead byte that no sequence has (C0, C1, F5-FF), a sequence cut off, an
// overlong form, a surrogate or a code beyond U+10FFFF. Such a byte stands for one character of
// its own, so that the bytes after it are read afresh.
inline constexpr char32_t REPLACEMENT = U'\uFFFD';

// The length of the sequence that the byte begins: 1 to 4, or 0 for a byte that begins none (a
// continuation byte, C0, C1, F5-FF).
constexpr std::size_t sequenceLength(unsigned char lead) {
  return lead < 0x80                    ? 1
         : lead >= 0xC2 && lead <= 0xDF ? 2
         : lead >= 0xE0 && lead <= 0xEF ? 3
         : lead >= 0xF0 && lead <= 0xF4 ? 4
                                        : 0;
}

// Decodes the sequence that starts at text[i] and moves i past it (past the one byte when it
// is not well-formed). Requires i < text.size().
constexpr char32_t decode(std::string_view text, std::size_t& i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  if (lead < 0x80) {
    i += 1;
    return lead;
  }
  const std::size_t length = sequenceLength(lead);
  const std::size_t extra = length > 0 ? length - 1 : 0;
  bool wellFormed = extra > 0;
  char32_t c = lead & (0x3F >> extra);
  for (std::size_t k = 1; wellFormed && k <= extra; ++k) {
    wellFormed = i + k < text.size() && (byte(i + k) & 0xC0) == 0x80;
    if (wellFormed)
      c = (c << 6) | (byte(i + k) & 0x3F);
  }
  // The shortest form only, no surrogates, nothing beyond the last code.
  constexpr char32_t SMALLEST[] = {0, 0x80, 0x800, 0x10000};
  if (wellFormed && (c < SMALLEST[extra] || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF))
    wellFormed = false;
  if (!wellFormed) {
    i += 1;
    return REPLACEMENT;
  }
  i += extra + 1;
  return c;
}

// Appends the UTF-8 form of c (at most U+10FFFF).
inline void append(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// The number of characters in text, as decode reads them.
constexpr std::size_t length(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size(); ++count)
    decode(text, i);
  return count;
}

}  // namespace depot::utf8
