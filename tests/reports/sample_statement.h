#pragma once
// A statement-shaped printer stream built by hand: the control lines, the 134-column framed
// table with one line per holding and a balance line, as the printout lays them out.

#include <cstdio>
#include <string>

#include "console/cp437.h"

namespace depot::testing {

inline std::string sampleStatement(int holdings) {
  const std::string crlf = "\r\n";
  auto border = [](std::string_view left, std::string_view join, std::string_view right) {
    std::string line = "     " + std::string(left);
    const int groups[] = {17, 5, 10, 7, 10, 8, 9, 5, 9, 5, 10, 10, 10};
    for (std::size_t g = 0; g < std::size(groups); ++g) {
      if (g > 0)
        line += join;
      line += std::string(static_cast<std::size_t>(groups[g]), '\xCD');
    }
    return line + std::string(right);
  };
  std::string s;
  s += "\x1bw\x01" + crlf + "\x1b\x0e" + crlf;
  s += std::string(24, ' ') + "Depotausdruck vom 20.12.93" + crlf;
  s += "\x1bw" + std::string(1, '\0') + crlf + "\x1b\x0f" + crlf + "\x1bU\x01" + crlf;
  s += border("╔"_cp, "╤"_cp, "╗"_cp) + crlf;
  s += std::string(
           "     ║ Aktie           │ STK │ Kaufkurs │ Spesen│ Akt.Kurs │ Divid. │ Gewinn  │  %  "
           "│ Änderung│  %  │ Kaufdatum│ Kursziel │ Stoploss ║"_cp) +
       crlf;
  s += border("╠"_cp, "╪"_cp, "╣"_cp) + crlf;
  for (int i = 1; i <= holdings; ++i) {
    char line[256];
    std::snprintf(line, sizeof line,
                  "     ║ %-15s │ %3d │ %8.2f │ %6.2f│ %8.2f │ %6.2f │%8.2f │%4d │%8.2f │%4d │ "
                  "%8s │ %8.2f │ %8.2f ║",
                  ("Aktie " + std::to_string(i)).c_str(), 100, 412.5, 12.3, 430.0, 5.0, 1711.25, 4,
                  0.0, 0, "01.02.93", 500.0, 367.13);
    s += cp437::fromUtf8(line) + crlf;
  }
  s += border("╚"_cp, "╧"_cp, "╝"_cp) + crlf + crlf + crlf;
  s += std::string(25, ' ') + "Depotbilanz:" + std::string(31, ' ') +
       std::string("Änderung seit 20.12.93"_cp) + crlf;
  const std::string gap(11, ' ');
  const std::string top = "╔"_cp.data() + std::string(40, '\xCD') + "╗"_cp.data();
  const std::string bottom = "╚"_cp.data() + std::string(40, '\xCD') + "╝"_cp.data();
  s += gap + top + std::string(10, ' ') + top + "       " + crlf;
  for (const char* label : {"Eingezahltes Kapital:", "Kurswert:", "Liquidität:", "Depotwert:",
                            "Gewinn / Verlust:", "Gewinn / Verlust in % :"}) {
    char box[128];
    std::snprintf(box, sizeof box, "║ %-24s%11.2f    ║", label, 12345.67);
    const std::string cell = cp437::fromUtf8(box);
    s += gap + cell + std::string(10, ' ') + cell + crlf;
  }
  s += gap + bottom + std::string(10, ' ') + bottom + "       " + crlf;
  s += "\x12" + crlf + "\x1bU" + std::string(1, '\0') + crlf;
  return s;
}

}  // namespace depot::testing
