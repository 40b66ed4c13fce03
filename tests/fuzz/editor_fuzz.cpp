// The field editor under any keys: it draws only its own cells, never grows the text beyond what
// it was given or the field, and always leaves the cursor hidden with the normal shape.
#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "console/console.h"
#include "console/memory_backend.h"
#include "fuzz/fuzz_support.h"
#include "strings/string_helpers.h"
#include "toolkit/field_editor.h"

using depot::fuzz::check;

namespace {

constexpr std::array<std::string_view, 5> PERMITTED = {
    depot::KEYBOARD_CHARS, depot::DIGITS, depot::DECIMAL_CHARS, depot::SIGNED_DECIMAL_CHARS,
    depot::YES_NO_CHARS};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const std::string_view permitted = PERMITTED[data[0] % PERMITTED.size()];
  const int width = 1 + data[1] % 20;
  const std::size_t initialLength = std::min<std::size_t>(data[2] % (width + 4), size - 3);
  std::string text(reinterpret_cast<const char*>(data + 3), initialLength);
  const std::size_t originalLength = depot::trimRight(text).size();

  depot::MemoryBackend keys;
  depot::fuzz::scriptKeys(keys, data, 3 + initialLength, size);
  // Every script ends the edit; a help box opened by the last key takes the first Esc.
  keys.esc().esc();

  depot::Console console(keys);
  console.initConsole();
  console.printAt(1, 1, std::string(2000, '\xB0'), 0x1E);
  const depot::ScreenCells before = console.cells();
  const int col = 70 - width, row = 12;
  int insertMode = data[0] & 1;
  const char exitKey = depot::editField(console, text, col, row, width, permitted,
                                        depot::EXIT_KEYS, insertMode, 4);

  check(exitKey == depot::KEY_ESC || exitKey == depot::KEY_RET);
  check(text.size() <= std::max<std::size_t>(static_cast<std::size_t>(width), originalLength));
  check(text.empty() || text.back() != ' ');
  check(!console.cursor().visible && console.cursor().shape == console.cursorNormal());
  for (int r = 1; r <= depot::SCREEN_ROWS; ++r) {
    for (int c = 1; c <= depot::SCREEN_COLS; ++c) {
      if (r == row && c >= col && c < col + width) continue;
      const auto at = static_cast<std::size_t>((r - 1) * depot::SCREEN_COLS + c - 1);
      check(console.cells()[at] == before[at]);
    }
  }
  return 0;
}
