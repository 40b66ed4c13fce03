// A portfolio kept through the screens over two years, a save on each day, quotes imported from
// files on later days: what `performance`, `chart` and the statement's second page make of the
// history the saves wrote, checked against what `show --balance` says on the last day.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "e2e/e2e_support.h"

namespace depot::e2e {
namespace {

// The command line on `today` (YYYY-MM-DD), with no terminal: what a script would see.
DepotRun runOn(const TempDir& dir, const std::string& today, const std::vector<std::string>& args) {
  return runDepot(dir.path(), args, "", {{"DEPOT_TEST_TODAY", today}});
}

std::vector<std::string> splitOn(const std::string& text, char separator) {
  std::vector<std::string> pieces;
  std::size_t at = 0;
  for (std::size_t next; (next = text.find(separator, at)) != std::string::npos; at = next + 1)
    pieces.push_back(text.substr(at, next - at));
  pieces.push_back(text.substr(at));
  return pieces;
}

// The CSV rows by their first column, each a map from the heading to the field.
std::map<std::string, std::map<std::string, std::string>> rowsByFirstColumn(
    const std::string& csv) {
  std::vector<std::string> lines = splitOn(csv, '\n');
  for (std::string& line : lines)
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
  std::map<std::string, std::map<std::string, std::string>> rows;
  if (lines.empty())
    return rows;
  const std::vector<std::string> headings = splitOn(lines[0], ',');
  for (std::size_t k = 1; k < lines.size(); ++k) {
    if (lines[k].empty())
      continue;
    const std::vector<std::string> fields = splitOn(lines[k], ',');
    auto& row = rows[fields[0]];
    for (std::size_t c = 0; c < headings.size() && c < fields.size(); ++c)
      row[headings[c]] = fields[c];
  }
  return rows;
}

double number(const std::string& text) {
  return std::stod(text);
}

// A session of the program on `today`; the portfolio of the directory is loaded first when
// there is one.
struct Session {
  Session(const TempDir& dir, const std::string& today, bool load)
      : term({.env = {{"DEPOT_TEST_TODAY", today}}, .workingDirectory = dir.path()}) {
    startAtMenu(term);
    if (load)
      loadTheOneFile(term, "depot.dpt");
  }

  // "Aktienkurse eingeben": one quote for each holding, in the order the screen asks.
  void enterQuotes(std::initializer_list<std::string_view> quotes) {
    term.send("A");
    ASSERT_TRUE(term.waitForText("Kursziele ändern")) << term.screenText();
    term.send("n");
    ASSERT_TRUE(term.waitForText("Aktienkurse eingeben")) << term.screenText();
    for (std::string_view quote : quotes)
      typeField(term, quote);
    ASSERT_TRUE(term.waitForText("Weiter mit beliebiger Taste.")) << term.screenText();
    term.send(" ");
    ASSERT_TRUE(term.waitForText(MENU_STATUS)) << term.screenText();
  }

  void saveAndEnd() {
    saveUnderProposedName(term);
    endProgram(term);  // saved: no question
  }

  PtyTerminal term;
};

TEST(ReturnsOverTimeEndToEnd, TheHistoryOfTheScreensSavesGivesPerformanceChartAndPage) {
  TempDir dir;
  {
    // Money paid in and a first purchase.
    Session day(dir, "2024-01-15", false);
    payInFromMenu(day.term, "10000");
    buyFromMenu(day.term, {"Siemens", "20", "100", "20", "15.01.24", "150"});
    day.saveAndEnd();
  }
  {
    // More paid in, a second purchase, new quotes by hand.
    Session day(dir, "2024-09-02", true);
    payInFromMenu(day.term, "2000");
    buyFromMenu(day.term, {"BASF", "100", "50", "30", "02.09.24", "0"});
    day.enterQuotes({"110", "50"});
    day.saveAndEnd();
  }
  // Two files of quotes, each imported on its own day.
  writeFile(dir.file("maerz.csv"), "Siemens;130\nBASF;45\n");
  writeFile(dir.file("dezember.csv"), "Name;Kurs\nSiemens;125,50\nBASF;52\n");
  for (const auto& [today, file] :
       {std::pair{"2025-03-31", "maerz.csv"}, std::pair{"2025-12-30", "dezember.csv"}}) {
    const DepotRun quotes = runOn(dir, today, {"quotes", "Depot.dpt", file});
    ASSERT_EQ(quotes.status, 0) << quotes.err;
  }

  const std::string lastDay = "2025-12-30";
  const DepotRun balance =
      runOn(dir, lastDay, {"show", "Depot.dpt", "--balance", "--format", "csv"});
  ASSERT_EQ(balance.status, 0) << balance.err;
  const auto balanceRows = rowsByFirstColumn(balance.out);
  ASSERT_TRUE(balanceRows.contains("depotValue")) << balance.out;
  const std::string depotValue = balanceRows.at("depotValue").at("current");
  // 20 Siemens at 125.50 and 100 BASF at 52, net of the 1.5 % selling cost, and the 4950 left of
  // the 12000 paid in after the purchases' 2020 and 5030.
  const double expectedValue = std::round((20 * 125.50 + 100 * 52) * 0.985 * 100) / 100 + 4950;
  EXPECT_NEAR(number(depotValue), expectedValue, 0.005) << balance.out;
  EXPECT_EQ(balanceRows.at("paidInCapital").at("current"), "12000.00") << balance.out;

  const DepotRun performance =
      runOn(dir, lastDay, {"performance", "Depot.dpt", "--by", "year", "--format", "csv"});
  ASSERT_EQ(performance.status, 0) << performance.err;
  EXPECT_EQ(performance.err, "");
  const auto rows = rowsByFirstColumn(performance.out);
  ASSERT_EQ(rows.size(), 3u) << performance.out;
  ASSERT_TRUE(rows.contains("2024") && rows.contains("2025") && rows.contains("gesamt"))
      << performance.out;
  const auto& y2024 = rows.at("2024");
  const auto& y2025 = rows.at("2025");
  const auto& total = rows.at("gesamt");
  // The history starts with the first save's day and ends with the last import's.
  EXPECT_EQ(y2024.at("from"), "2024-01-15");
  EXPECT_EQ(total.at("from"), "2024-01-15");
  EXPECT_EQ(total.at("to"), lastDay);
  EXPECT_EQ(y2025.at("from"), "2025-01-01");
  EXPECT_EQ(total.at("end_value"), depotValue);
  EXPECT_EQ(y2025.at("end_value"), depotValue);
  EXPECT_EQ(y2024.at("end_value"), y2025.at("start_value"));
  EXPECT_EQ(total.at("paid_in"), "12000.00");
  EXPECT_EQ(y2024.at("paid_in"), "12000.00");
  EXPECT_EQ(y2025.at("paid_in"), "0.00");
  EXPECT_EQ(total.at("taken_out"), "0.00");
  EXPECT_EQ(total.at("expenses"), "50.00");  // the two purchases' 20 and 30
  EXPECT_NEAR(number(total.at("gain")), expectedValue - 12000, 0.005);
  // The years' time-weighted returns link to the whole span's.
  const double linked =
      ((1 + number(y2024.at("twr_percent")) / 100) * (1 + number(y2025.at("twr_percent")) / 100) -
       1) *
      100;
  EXPECT_NEAR(linked, number(total.at("twr_percent")), 0.011) << performance.out;
  // Nothing was taken out and the depot ends above what was paid in: a positive rate exists.
  EXPECT_EQ(total.at("irr_note"), "");
  EXPECT_GT(number(total.at("irr_percent")), 0) << performance.out;

  const DepotRun chart =
      runOn(dir, lastDay, {"chart", "Depot.dpt", "--width", "80", "--height", "16"});
  ASSERT_EQ(chart.status, 0) << chart.err;
  EXPECT_EQ(std::count(chart.out.begin(), chart.out.end(), '\n'), 16) << chart.out;
  EXPECT_EQ(chart.out.find('\x1b'), std::string::npos) << "colours in a pipe";
  for (const char* expected : {"Depotwert", "Eingezahltes Kapital", "in DM", "01.2024", "12.000"})
    EXPECT_NE(chart.out.find(expected), std::string::npos) << expected << "\n" << chart.out;

  const DepotRun statement = runOn(dir, lastDay, {"statement", "Depot.dpt", "-o", "auszug.pdf"});
  ASSERT_EQ(statement.status, 0) << statement.err;
  const std::string pdf = dir.file("auszug.pdf").string();
  const std::string info = runShell("pdfinfo '" + pdf + "'").output;
  EXPECT_NE(info.find("Pages:           2"), std::string::npos) << info;
  const std::string page = runShell("pdftotext -layout -f 2 -l 2 '" + pdf + "' -").output;
  for (const char* expected : {"Depotverlauf", "Beträge in DM", "2024", "2025", "Gesamt",
                               "Zeitgew. Rendite", "Depotwert", "Eingezahltes Kapital"})
    EXPECT_NE(page.find(expected), std::string::npos) << expected << "\n" << page;
  // The end value as the page writes it, in German: 10.118,67 for 10118.67.
  std::string german = depotValue;
  german[german.find('.')] = ',';
  if (german.size() > 6)
    german.insert(german.size() - 6, ".");
  EXPECT_NE(page.find(german), std::string::npos) << german << "\n" << page;
  // The chart is lines and text: pdfimages lists its two heading lines and no image.
  const std::string images = runShell("pdfimages -list '" + pdf + "'").output;
  EXPECT_EQ(splitOn(images, '\n').size(), 3u) << images;
}

}  // namespace
}  // namespace depot::e2e
