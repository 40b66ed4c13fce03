#include "strings/cp437.h"

#include <gtest/gtest.h>

namespace depot {
namespace {

TEST(Cp437, LiteralsAreConvertedAtCompileTime) {
  static_assert("Käufe"_cp == std::string_view("K\x84ufe"));
  static_assert("ÄÖÜäöüß§"_cp == std::string_view("\x8E\x99\x9A\x84\x94\x81\xE1\x15"));
  static_assert("╔═╗░█▀"_cp == std::string_view("\xC9\xCD\xBB\xB0\xDB\xDF"));
  static_assert("\x15\x1a"_cp.size() == 2);
  EXPECT_EQ("Stückzahl:"_cp.size(), 10u);
}

TEST(Cp437, EveryCodeRoundTripsThroughUnicode) {
  for (int code = 1; code < 256; ++code) {
    const std::string one(1, static_cast<char>(code));
    const std::string utf8 = cp437::toUtf8(one);
    if (code < 32 || code == 127) {
      // Control codes show as their glyphs; reading the glyph back gives the code again.
      EXPECT_EQ(cp437::fromUnicode(cp437::TO_UNICODE[code]), code) << code;
    } else {
      EXPECT_EQ(cp437::fromUtf8(utf8), one) << code;
    }
  }
  EXPECT_EQ(cp437::toUtf8("\x15\x1a\x1b"), "§→←");
  EXPECT_EQ(cp437::fromUtf8("ä€"), "\x84?");
  EXPECT_EQ(cp437::fromUtf8("\xC3"), "?");  // cut-off sequence
  // Stray bytes count one character each and take nothing after them.
  EXPECT_EQ(cp437::fromUtf8("\xff\xfe.dpt"), "??.dpt");
  EXPECT_EQ(cp437::fromUtf8("a\xC3.b"), "a?.b");
  EXPECT_EQ(cp437::fromUtf8("\x80\xE4\xB8"), "???");
}

}  // namespace
}  // namespace depot
