#include "reports/escp_interpreter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace depot::escp {

void PrintTo(const TextRun& run, std::ostream* os) {
  *os << "{" << run.position << (run.pitch == Pitch::Condensed ? " cond" : " norm")
      << (run.doubleWidth ? " DW" : "") << (run.doubleHeight ? " DH" : "") << " \"" << run.text
      << "\"}";
}
void PrintTo(const PrintedLine& line, std::ostream* os) {
  *os << (line.startsNewPage ? "[page] " : "") << "[";
  for (const auto& run : line.runs)
    PrintTo(run, os);
  *os << "]";
}

namespace {

using namespace std::string_literals;

constexpr auto N = Pitch::Normal;
constexpr auto C = Pitch::Condensed;

TextRun run(int position, Pitch pitch, std::string text, bool dw = false, bool dh = false) {
  return {position, pitch, dw, dh, std::move(text)};
}
PrintedLine line(std::vector<TextRun> runs, bool newPage = false) {
  return {std::move(runs), newPage};
}

struct Case {
  const char* what;
  std::string bytes;
  std::vector<PrintedLine> expected;
};

TEST(EscpInterpreter, TurnsBytesIntoRuns) {
  const std::vector<Case> cases = {
      {"plain line, CR LF", "ab\r\n", {line({run(0, N, "ab")})}},
      {"last line without a line feed still prints",
       "ab\r\ncd",
       {line({run(0, N, "ab")}), line({run(0, N, "cd")})}},
      {"empty lines are kept for the spacing",
       "\r\n\r\nx",
       {line({}), line({}), line({run(0, N, "x")})}},
      {"CP437 umlauts and box characters", "\x84\xBA\xCD", {line({run(0, N, "ä║═")})}},
      {"SI condensed until DC2",
       "a\x0f"
       "bc\x12"
       "d",
       {line({run(0, N, "a"), run(12, C, "bc"), run(26, N, "d")})}},
      {"ESC SI is condensed as well", "\x1b\x0fxy", {line({run(0, C, "xy")})}},
      {"SO doubles the width to the end of the line",
       "\x0e"
       "ab\r\ncd",
       {line({run(0, N, "ab", true)}), line({run(0, N, "cd")})}},
      {"ESC SO on its own line ends with that line",
       "\x1b\x0e\r\nTitel",
       {line({}), line({run(0, N, "Titel")})}},
      {"DC4 ends one-line double width",
       "\x0e"
       "a\x14"
       "b",
       {line({run(0, N, "a", true), run(24, N, "b")})}},
      {"ESC W stays across lines until ESC W 0",
       "\x1bW1a\r\nb\x1bW\x00"
       "c"s,
       {line({run(0, N, "a", true)}), line({run(0, N, "b", true), run(24, N, "c")})}},
      {"condensed double width",
       "\x0f\x0e"
       "ab",
       {line({run(0, C, "ab", true)})}},
      {"ESC w 1 double height across lines, ESC w 0 ends it",
       "\x1bw\x01"
       "a\r\nb\x1bw0c",
       {line({run(0, N, "a", false, true)}), line({run(0, N, "b", false, true), run(12, N, "c")})}},
      {"ESC U n changes nothing on paper",
       "a\x1bU\x01"
       "b\x1bU\x00"
       "c"s,
       {line({run(0, N, "abc")})}},
      {"ESC @ resets every mode",
       "\x0f\x1bW\x01\x1bw\x01"
       "a\x1b@b",
       {line({run(0, C, "a", true, true), run(14, N, "b")})}},
      {"CR alone returns to the left margin and overprints",
       "abc\rX",
       {line({run(0, N, "abc"), run(0, N, "X")})}},
      {"FF begins a new page",
       "a\r\n\x0c"
       "b",
       {line({run(0, N, "a")}), line({}), line({run(0, N, "b")}, true)}},
      {"other control codes print nothing",
       "a\x07\x01\x7f"
       "b",
       {line({run(0, N, "ab")})}},
      {"ESC commands with printable parameters do not leak",
       "a\x1b!Xb\x1b$QRc\x1b"
       "3Zd\x1bX0AB",
       {line({run(0, N, "abcd")})}},
      {"bit image data is skipped whole",
       "a\x1b*\x21\x02\x00"
       "XXXXXX"
       "b"s,
       {line({run(0, N, "ab")})}},
      {"ESC K graphics with a count",
       "a\x1bK\x03\x00"
       "abc"
       "b"s,
       {line({run(0, N, "ab")})}},
      {"ESC ( extended command with its length",
       "a\x1b(U\x01\x00\x0a"
       "b"s,
       {line({run(0, N, "ab")})}},
      {"tab lists run to NUL",
       "a\x1b"
       "D\x08\x10\x00"
       "b"s,
       {line({run(0, N, "ab")})}},
      {"ESC C 0 n takes one byte more",
       "a\x1b"
       "C\x00\x0b"
       "b\x1b"
       "C\x42"
       "c"s,
       {line({run(0, N, "abc")})}},
      {"a command the table does not know takes no parameters",
       "a\x1boZ",
       {line({run(0, N, "aZ")})}},
      {"truncated command at the end", "a\x1bK\x05", {line({run(0, N, "a")})}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(interpret(c.bytes), c.expected) << c.what;
  }
}

TEST(EscpInterpreter, StatementHeaderGivesADoubleHeightTitleAndACondensedTable) {
  const std::string stream =
      "\x1bw\x01\r\n\x1b\x0e\r\n" + std::string(24, ' ') + "Depotausdruck vom 20.12.93\r\n" +
      "\x1bw\x00\r\n\x1b\x0f\r\n\x1bU\x01\r\n"s + "\xBA" + "\r\n\x12\r\n\x1bU\x00\r\n"s;
  const auto lines = interpret(stream);
  ASSERT_EQ(lines.size(), 9u);
  ASSERT_EQ(lines[2].runs.size(), 1u);
  EXPECT_EQ(lines[2].runs[0],
            run(0, N, std::string(24, ' ') + "Depotausdruck vom 20.12.93", false, true));
  EXPECT_EQ(lines[6], line({run(0, C, "║")}));
  for (int i : {0, 1, 3, 4, 5, 7, 8})
    EXPECT_TRUE(lines[i].runs.empty()) << i;
}

}  // namespace
}  // namespace depot::escp
