#include "console/terminal_style.h"

namespace depot {

int terminalColour(int dosColour) {
  const int c = dosColour & 15;
  return (c & 0b1010) | ((c & 1) << 2) | ((c & 4) >> 2);
}

bool hasBrightColours(const TerminalColours& terminal) {
  return terminal.colours >= 16 && terminal.pairs > 128;
}

short colourPair(int fg, int bg, const TerminalColours& terminal) {
  if (hasBrightColours(terminal))
    return static_cast<short>(bg * 16 + fg + 1);
  const int slot = bg * 8 + (fg & 7);
  return static_cast<short>(slot == 0 ? 7 : slot);
}

CellLook lookOf(std::uint8_t attribute, const TerminalColours& terminal) {
  const int dosFg = attribute & 15;
  const int dosBg = (attribute >> 4) & 7;
  CellLook look;
  look.blink = (attribute & 128) != 0;
  if (terminal.monochrome) {
    // As a monochrome display shows colour attributes: a background brighter than the
    // foreground is inverse video (the menu bar's 112), the brightness bit is bold.
    look.reverse = dosBg != 0 && dosBg >= (dosFg & 7);
    look.bold = (dosFg & 8) != 0;
    return look;
  }
  look.bg = terminalColour(dosBg);
  if (hasBrightColours(terminal)) {
    look.fg = terminalColour(dosFg);
  } else {
    look.fg = terminalColour(dosFg & 7);
    look.bold = (dosFg & 8) != 0;
    if (look.fg == 0 && look.bg == 0 && !look.bold) {
      look.hidden = true;
      look.fg = 7;
    }
  }
  look.pair = colourPair(look.fg, look.bg, terminal);
  return look;
}

}  // namespace depot
