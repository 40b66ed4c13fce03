#include "strings/string_helpers.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace depot
