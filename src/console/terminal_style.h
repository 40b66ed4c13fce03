#pragma once
// How a cell's attribute byte looks on a terminal: which colours, and which of bold, blink and
// reverse. Kept apart from the terminal back end so that it can be checked without a terminal.

#include <cstdint>

namespace depot {

// What the terminal offers, as terminfo and the environment say.
struct TerminalColours {
  int colours = 0;  // number of colours (0: none)
  int pairs = 0;    // number of colour pairs
  bool monochrome = false;
};

struct CellLook {
  short pair = 0;  // colour pair; 0 in monochrome
  int fg = -1;     // terminal colour numbers, -1 in monochrome
  int bg = -1;
  bool bold = false;
  bool blink = false;
  bool reverse = false;
  bool hidden = false;  // black on black where it has no pair of its own: shown as a blank
  bool operator==(const CellLook&) const = default;
};

// The terminal colour of the same name as DOS colour 0-15: the red and blue bits swap
// (DOS 1 blue is ANSI 4, DOS 4 red is ANSI 1), the brightness bit stays.
int terminalColour(int dosColour);

// Whether bright foregrounds can be shown as colours 8-15 (else they are bold).
bool hasBrightColours(const TerminalColours& terminal);

// The colour pair that shows terminal colours fg on bg, as the back end defines them. With 16
// colours every fg 0-15 on bg 0-7 has its pair 1-128; with 8 colours fg and bg 0-7 have pairs
// 1-63, and black on black, which would need pair 0 (fixed to the terminal's defaults), is drawn
// as a blank in light grey on black instead.
short colourPair(int fg, int bg, const TerminalColours& terminal);

CellLook lookOf(std::uint8_t attribute, const TerminalColours& terminal);

}  // namespace depot
