#include "strings/string_helpers.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>

namespace depot {

namespace {

constexpr unsigned char UPPER_UMLAUTS[] = {0x8E, 0x99, 0x9A};  // Ä Ö Ü
constexpr unsigned char LOWER_UMLAUTS[] = {0x84, 0x94, 0x81};  // ä ö ü

char lowerChar(char ch) {
  const auto c = static_cast<unsigned char>(ch);
  if (c >= 'A' && c <= 'Z')
    return static_cast<char>(c + 32);
  for (int i = 0; i < 3; ++i) {
    if (c == UPPER_UMLAUTS[i])
      return static_cast<char>(LOWER_UMLAUTS[i]);
  }
  return ch;
}

}  // namespace

std::string padRight(std::string_view text, int width) {
  std::string out(text);
  if (static_cast<int>(out.size()) < width)
    out.append(static_cast<std::size_t>(width) - out.size(), ' ');
  return out;
}

std::string deleteChars(std::string_view text, int pos, int count, bool keepLength) {
  std::string out(text);
  if (pos >= 1 && pos <= static_cast<int>(out.size()) && count > 0) {
    out.erase(static_cast<std::size_t>(pos - 1), static_cast<std::size_t>(count));
  }
  if (keepLength)
    out = padRight(out, static_cast<int>(text.size()));
  return out;
}

std::string insertText(std::string_view text, std::string_view insert, int pos, bool keepLength) {
  std::string out(text);
  const auto at =
      static_cast<std::size_t>(std::clamp(pos, 1, static_cast<int>(out.size()) + 1) - 1);
  out.insert(at, insert);
  if (keepLength)
    out.resize(text.size());
  return out;
}

int skipChars(std::string_view text, std::string_view set, int& pos) {
  const int length = static_cast<int>(text.size());
  for (int p = std::max(pos, 1); p <= length; ++p) {
    if (!containsChar(set, text[static_cast<std::size_t>(p - 1)])) {
      pos = p;
      return p;
    }
  }
  pos = length;
  return 0;
}

std::string toLower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), lowerChar);
  return out;
}

char upperChar(char ch) {
  const auto c = static_cast<unsigned char>(ch);
  if (c >= 'a' && c <= 'z')
    return static_cast<char>(c - 32);
  for (int i = 0; i < 3; ++i) {
    if (c == LOWER_UMLAUTS[i])
      return static_cast<char>(UPPER_UMLAUTS[i]);
  }
  return ch;
}

std::string toUpper(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), upperChar);
  return out;
}

bool lessByCodes(std::string_view a, std::string_view b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
  });
}

void sortTexts(std::vector<std::string>& texts, int first, int last) {
  if (first < 1 || last > static_cast<int>(texts.size()) || first >= last)
    return;
  std::sort(texts.begin() + (first - 1), texts.begin() + last, lessByCodes);
}

void splitPath(std::string_view path, std::string& dir, std::string& name) {
  const auto d = path.find_last_of(":\\");
  if (d == std::string_view::npos) {
    dir.clear();
    name = std::string(path);
    return;
  }
  dir = std::string(path.substr(0, d));  // empty when the separator is the first character
  name = std::string(path.substr(d + 1));
}

std::string trimRight(std::string_view text) {
  const auto end = text.find_last_not_of(' ');
  return end == std::string_view::npos ? std::string() : std::string(text.substr(0, end + 1));
}

char* fixedChars(char* first, char* last, double value, int decimals) {
  constexpr double SCALES[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6};
  // Below 1e11 the scaled product is off from the exact one by less than 1e-5 of a unit, so
  // that away from a tie both round to the same whole number of units.
  if (decimals >= 0 && decimals <= 6 && std::isfinite(value) && last - first >= 32) {
    const double scaled = std::fabs(value) * SCALES[decimals];
    const double below = std::floor(scaled);
    if (scaled < 1e11 && std::fabs(scaled - below - 0.5) > 1e-3) {
      const auto units = static_cast<std::uint64_t>(below) + (scaled - below > 0.5 ? 1 : 0);
      const auto scale = static_cast<std::uint64_t>(SCALES[decimals]);
      char* end = first;
      if (std::signbit(value))
        *end++ = '-';
      end = std::to_chars(end, last, units / scale).ptr;
      if (decimals > 0) {
        std::uint64_t fraction = units % scale;
        *end = '.';
        for (int k = decimals; k >= 1; --k, fraction /= 10)
          end[k] = static_cast<char>('0' + fraction % 10);
        end += decimals + 1;
      }
      return end;
    }
  }
  const auto written = std::to_chars(first, last, value, std::chars_format::fixed, decimals);
  return written.ec == std::errc() ? written.ptr : nullptr;
}

}  // namespace depot
