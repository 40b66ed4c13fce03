// Any value, NaN and infinities included, gives a bounded text of the mask's width or one that
// starts with the overflow mark; any text parses without harm; plain texts read back.
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "console/number_format.h"
#include "fuzz/fuzz_support.h"

using depot::fuzz::check;

namespace {

constexpr std::array<std::string_view, 7> MASKS = {"###",     "####",     "####.#",     "#####.#",
                                                   "###.##",  "#####.##", "########.##"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 9) return 0;
  const std::string_view mask = MASKS[data[0] % MASKS.size()];
  double value;
  std::memcpy(&value, data + 1, sizeof value);
  const auto single = static_cast<float>(value);

  for (double v : {value, static_cast<double>(single)}) {
    const std::string text = depot::formatNumber(mask, v);
    check(text.size() == mask.size() || (!text.empty() && text[0] == depot::OVERFLOW_MARK));
    check(text.size() <= mask.size() + 16);
  }
  const std::string plain = depot::numberText(single);
  check(!plain.empty() && plain.size() <= 16);
  if (std::isfinite(single) && plain.find('E') == std::string::npos) {
    const double back = depot::parseNumber(plain);
    check(std::fabs(back - single) <= std::fabs(static_cast<double>(single)) * 5.1e-7);
  }

  const std::string_view text(reinterpret_cast<const char*>(data + 9), size - 9);
  const double parsed = depot::parseNumber(text);
  (void)depot::formatNumber(mask, parsed);
  return 0;
}
