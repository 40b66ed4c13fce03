#include "strings/utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace depot {
namespace {

std::vector<char32_t> decodeAll(std::string_view text) {
  std::vector<char32_t> out;
  for (std::size_t i = 0; i < text.size();)
    out.push_back(utf8::decode(text, i));
  return out;
}

constexpr char32_t BAD = utf8::REPLACEMENT;

// Every byte that does not begin a well-formed sequence is one character of its own, and the
// bytes after it are read afresh, so that a name on disk that is not UTF-8 keeps its length.
TEST(Utf8, DecodesWellFormedSequencesAndEachBadByteAlone) {
  struct Case {
    std::string bytes;
    std::vector<char32_t> decoded;
  };
  const Case cases[] = {
      {"a\xC3\xA4", {U'a', U'ä'}},
      {"\xE2\x94\x80", {U'─'}},
      {"\xF0\x9F\x98\x80", {U'\U0001F600'}},
      {"\xF4\x8F\xBF\xBF", {U'\U0010FFFF'}},
      {"\xC3", {BAD}},                             // cut off at the end
      {"\xE2\x94x", {BAD, BAD, U'x'}},             // cut off before an ASCII byte
      {"\x80\xBF", {BAD, BAD}},                    // stray continuation bytes
      {"\xC0\x80", {BAD, BAD}},                    // an overlong NUL
      {"\xC1\xBF", {BAD, BAD}},                    // an overlong DEL
      {"\xE0\x80\xAF", {BAD, BAD, BAD}},           // an overlong "/"
      {"\xF0\x80\x80\xAF", {BAD, BAD, BAD, BAD}},  // another
      {"\xED\xA0\x80", {BAD, BAD, BAD}},           // a surrogate
      {"\xF4\x90\x80\x80", {BAD, BAD, BAD, BAD}},  // beyond U+10FFFF
      {"\xF5\x80\x80\x80", {BAD, BAD, BAD, BAD}},  // a lead byte no sequence has
      {"\xFF\xFE.", {BAD, BAD, U'.'}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(decodeAll(c.bytes), c.decoded) << ::testing::PrintToString(c.bytes);
    EXPECT_EQ(utf8::length(c.bytes), c.decoded.size());
  }
}

TEST(Utf8, EncodesWhatItDecodes) {
  for (const char32_t c : {U'A', U'ä', U'€', U'─', U'\U0001F600', U'\U0010FFFF'}) {
    std::string bytes;
    utf8::append(bytes, c);
    std::size_t i = 0;
    EXPECT_EQ(utf8::decode(bytes, i), c);
    EXPECT_EQ(i, bytes.size());
  }
}

}  // namespace
}  // namespace depot
