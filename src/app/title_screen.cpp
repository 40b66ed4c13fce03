#include <array>
#include <string>
#include <string_view>

#include "app/app.h"
#include "strings/cp437.h"

namespace depot {

namespace {

constexpr char SHADE = '\xB0';       // ░
constexpr char FULL_BLOCK = '\xDB';  // █
constexpr char UPPER_HALF = '\xDF';  // ▀

// Letters of the logo as bitmaps, '#' for a set pixel.
using Glyph8 = std::array<std::string_view, 8>;
using Glyph7 = std::array<std::string_view, 7>;

constexpr Glyph8 BIG_D = {"####.", "#...#", "#...#", "#...#", "#...#", "#...#", "#...#", "####."};
constexpr Glyph8 BIG_E = {"#####", "#....", "#....", "####.", "#....", "#....", "#....", "#####"};
constexpr Glyph8 BIG_P = {"####.", "#...#", "#...#", "#...#", "####.", "#....", "#....", "#...."};
constexpr Glyph8 BIG_O = {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."};
constexpr Glyph8 BIG_T = {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."};

constexpr Glyph7 SMALL_V = {"#...#", "#...#", "#...#", "#...#", "#...#", ".#.#.", "..#.."};
constexpr Glyph7 SMALL_E = {"#####", "#....", "#....", "####.", "#....", "#....", "#####"};
constexpr Glyph7 SMALL_R = {"####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"};
constexpr Glyph7 SMALL_W = {"#...#", "#...#", "#...#", "#.#.#", "#.#.#", "##.##", "#...#"};
constexpr Glyph7 SMALL_A = {".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"};
constexpr Glyph7 SMALL_L = {"#....", "#....", "#....", "#....", "#....", "#....", "#####"};
constexpr Glyph7 SMALL_T = {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."};
constexpr Glyph7 SMALL_U = {"#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."};
constexpr Glyph7 SMALL_N = {"#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#", "#...#"};
constexpr Glyph7 SMALL_G = {".###.", "#...#", "#....", "#.###", "#...#", "#...#", ".###."};

// "DEPOT" in rows 3-10, two columns per pixel, letters two columns apart.
constexpr std::array<const Glyph8*, 5> BIG_WORD = {&BIG_D, &BIG_E, &BIG_P, &BIG_O, &BIG_T};
constexpr int BIG_FIRST_ROW = 3;
constexpr int BIG_COL = 12;

// "VERWALTUNG" in rows 13-19, one column per pixel, letters one column apart.
constexpr std::array<const Glyph7*, 10> SMALL_WORD = {&SMALL_V, &SMALL_E, &SMALL_R, &SMALL_W,
                                                      &SMALL_A, &SMALL_L, &SMALL_T, &SMALL_U,
                                                      &SMALL_N, &SMALL_G};
constexpr int SMALL_FIRST_ROW = 13;
constexpr int SMALL_COL = 11;

constexpr int BOX_ROW = 7;
constexpr int BOX_COL = 12;
constexpr int BOX_WIDTH = 57;

// The notice in the box of the second screen, each line starting with five blanks.
constexpr std::array<std::string_view, 5> NOTICE = {
    "     DEPOT",           "     Aktiendepotverwaltung", "     Version 2.1",
    "     Freie Software,", "     ohne jede Gewähr"_cp,
};

using ScreenRows = std::array<std::string, 24>;

// Inks the '#' pixels of a bitmap word into rows: each pixel pixelWidth columns wide, each
// letter step columns to the right of the one before.
template <typename Word>
void paintWord(ScreenRows& rows, const Word& word, std::size_t firstRow, std::size_t firstCol,
               std::size_t pixelWidth, std::size_t step, char ink) {
  for (std::size_t letter = 0; letter < word.size(); ++letter) {
    const auto& glyph = *word[letter];
    for (std::size_t y = 0; y < glyph.size(); ++y) {
      for (std::size_t x = 0; x < glyph[y].size(); ++x) {
        if (glyph[y][x] == '#')
          rows[firstRow - 1 + y].replace(firstCol - 1 + letter * step + x * pixelWidth, pixelWidth,
                                         pixelWidth, ink);
      }
    }
  }
}

ScreenRows firstScreenRows() {
  ScreenRows rows;
  rows.fill(std::string(80, SHADE));
  paintWord(rows, BIG_WORD, BIG_FIRST_ROW, BIG_COL, 2, 12, FULL_BLOCK);
  paintWord(rows, SMALL_WORD, SMALL_FIRST_ROW, SMALL_COL, 1, 6, UPPER_HALF);
  rows[21] = std::string(37, SHADE) + " V 2.1 " + std::string(36, SHADE);
  return rows;
}

std::string boxRow(int row) {
  const int textRow = row - BOX_ROW - 2;  // 0 for row 9, the blank line above the notice
  if (textRow < 0 || textRow > 6)
    return std::string(BOX_WIDTH, SHADE);
  std::string text = textRow >= 1 && textRow <= 5 ? std::string(NOTICE[textRow - 1]) : "";
  text.resize(29, ' ');
  return std::string(15, SHADE) + text + std::string(13, SHADE);
}

}  // namespace

void showTitleScreen(Console& console) {
  console.setColor(9, 0);
  console.locate(1, 1);
  // Each row is exactly 80 characters, so the cursor moves on by itself; the 24th leaves it on
  // row 25 without scrolling.
  for (const std::string& row : firstScreenRows())
    console.printText(row, false);
  console.waitKey();

  console.clearScreen();
  console.setColor(10, 1);
  for (int row = BOX_ROW; row < BOX_ROW + 11; ++row) {
    console.locate(row, BOX_COL);
    console.printText(boxRow(row), false);
  }
  console.waitKey();

  console.setColor(7, 0);
  console.clearScreen();
}

}  // namespace depot
