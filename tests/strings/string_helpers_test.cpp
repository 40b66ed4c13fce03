#include "strings/string_helpers.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cstdint>
#include <string_view>
#include <vector>

#include "strings/cp437.h"

namespace depot {
namespace {

TEST(StringHelpers, PadDeleteInsert) {
  EXPECT_EQ(padRight("Datei", 8), "Datei   ");
  EXPECT_EQ(padRight("Datei", 5), "Datei");
  EXPECT_EQ(deleteChars("abcd", 2, 1, false), "acd");
  EXPECT_EQ(deleteChars("abcd", 2, 1, true), "acd ");
  EXPECT_EQ(insertText("abcd", "x", 2, false), "axbcd");
  EXPECT_EQ(insertText("abcd", "x", 2, true), "axbc");
  EXPECT_EQ(insertText("abcd", "x", 5, false), "abcdx");
}

TEST(StringHelpers, SkipChars) {
  int pos = 1;
  EXPECT_EQ(skipChars(" ab", " ", pos), 2);
  EXPECT_EQ(pos, 2);
  pos = 1;
  EXPECT_EQ(skipChars("   ", " ", pos), 0);
  EXPECT_EQ(pos, 3);
}

TEST(StringHelpers, CaseWithUmlauts) {
  EXPECT_EQ(toLower("ÄRGER"_cp), "ärger"_cp);
  EXPECT_EQ(toUpper("größe"_cp), "GRÖßE"_cp);
}

TEST(StringHelpers, SplitPath) {
  struct Case {
    const char* path;
    const char* dir;
    const char* name;
  };
  for (const Case& c : {Case{"C:\\DEPOT\\meins.dpt", "C:\\DEPOT", "meins.dpt"},
                        Case{"C:\\meins.dpt", "C:", "meins.dpt"},
                        Case{"\\Depot.dpt", "", "Depot.dpt"}, Case{"meins.dpt", "", "meins.dpt"}}) {
    std::string dir, name;
    splitPath(c.path, dir, name);
    EXPECT_EQ(dir, c.dir) << c.path;
    EXPECT_EQ(name, c.name) << c.path;
  }
}

TEST(StringHelpers, SortByCodes) {
  std::vector<std::string> texts = {padRight("..", 12), padRight("DATEN", 12),
                                    padRight("alt.dpt", 12), padRight("1998", 12)};
  sortTexts(texts, 1, 4);
  EXPECT_EQ(texts, (std::vector<std::string>{padRight("..", 12), padRight("1998", 12),
                                             padRight("DATEN", 12), padRight("alt.dpt", 12)}));
  std::vector<std::string> umlauts = {"\x84", "z", "A"};
  sortTexts(umlauts, 1, 3);
  EXPECT_EQ(umlauts.back(), "\x84");
}

// The quick way writes what to_chars writes, to the last character: ties, values just beside
// them, zeros of either sign, products of quotes and the selling costs, and values beyond it.
TEST(StringHelpers, FixedCharsAreWhatToCharsWrites) {
  std::vector<double> values = {0,      -0.0,      0.5,        1.5,        2.5,          -2.5,
                                0.125,  0.375,     1.005,      2.675,      1e-7,         -1e-7,
                                0.0005, 99999.995, 123456.785, 1e11 / 1e6, 1e10,         1e12,
                                1e300,  -1e300,    5e-324,     1.95583,    0.985 * 87.08};
  for (int k = -300000; k <= 300000; k += 7)
    values.push_back(k * 0.005);
  std::uint64_t seed = 7;
  for (int k = 0; k < 20000; ++k) {
    seed = seed * 6364136223846793005u + 1442695040888963407u;
    const double quote = static_cast<double>(seed >> 40) / 100;  // cents up to 167772
    values.push_back(quote);
    values.push_back(quote * 0.985);
    values.push_back(-quote / 1.95583);
  }
  for (const int decimals : {0, 2, 4, 6}) {
    for (const double value : values) {
      char quick[400], reference[400];
      const char* end = fixedChars(quick, quick + sizeof quick, value, decimals);
      const auto written = std::to_chars(reference, reference + sizeof reference, value,
                                         std::chars_format::fixed, decimals);
      ASSERT_NE(end, nullptr) << value;
      ASSERT_EQ(std::string_view(quick, end), std::string_view(reference, written.ptr))
          << value << " with " << decimals;
    }
  }
  char small[8];
  EXPECT_EQ(fixedChars(small, small + sizeof small, 123456789.0, 2), nullptr);
}

}  // namespace
}  // namespace depot
