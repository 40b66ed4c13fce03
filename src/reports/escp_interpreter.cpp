/*
 * Turns a stream of ESC/P printer bytes into printed lines made of text runs, each with its
 * position, pitch and size. The bytes are walked once: control codes change the printer state, and
 * printable bytes join the last run of the current line or open a new one. An escape sequence that
 * does not affect these runs is only measured and skipped, so that its parameters are not printed
 * as text. Reader, state and unfinished line are shared along the way, so the order of the bytes
 * decides the result.
 */
#include "reports/escp_interpreter.h"

#include <array>
#include <cstddef>
#include <cstdint>

#include "strings/cp437.h"
#include "strings/utf8.h"

namespace depot::escp {

namespace {

constexpr char ESC = 27;
constexpr char SO = 14;
constexpr char SI = 15;
constexpr char DC2 = 18;
constexpr char DC4 = 20;
constexpr char CR = 13;
constexpr char LF = 10;
constexpr char VT = 11;
constexpr char FF = 12;

// Negative, so it cannot be mistaken for a real number of parameter bytes.
constexpr int VARIABLE = -1;

// The parameter bytes after ESC and its command byte. Commands that carry data of their own
// length are marked VARIABLE and measured by escapeLength; any code not listed takes none.
constexpr std::array<int, 128> PARAMETER_COUNTS = [] {
  std::array<int, 128> counts{};
  for (const char c : std::string_view(" !%+-/3AIJNQRSUWahijklmpqrstwx\x19")) {
    counts[static_cast<unsigned char>(c)] = 1;
  }
  for (const char c : std::string_view("$?\\cef"))
    counts[static_cast<unsigned char>(c)] = 2;
  for (const char c : std::string_view(":X"))
    counts[static_cast<unsigned char>(c)] = 3;
  for (const char c : std::string_view("BCDKLYZ*^&(.b")) {
    counts[static_cast<unsigned char>(c)] = VARIABLE;
  }
  return counts;
}();

// A cursor that stays within the bytes: reading at the end gives 0 and skipping stops there, so a
// sequence cut short needs no checks by its caller.
class Reader {
 public:
  Reader(std::string_view bytes, std::size_t start) : bytes_(bytes), pos_(start) {}
  bool atEnd() const { return pos_ >= bytes_.size(); }
  std::size_t position() const { return pos_; }
  int next() { return atEnd() ? 0 : static_cast<unsigned char>(bytes_[pos_++]); }
  void skip(std::size_t count) { pos_ = std::min(bytes_.size(), pos_ + count); }
  void skipPastNul() {
    while (!atEnd() && next() != 0) {
    }
  }
  // Low byte first: 44 and 1 give 300. Two statements fix the order of the reads, which a single
  // expression would leave open.
  std::size_t nextCount() {
    const int low = next();
    const int high = next();
    return static_cast<std::size_t>(low + 256 * high);
  }

 private:
  std::string_view bytes_;
  std::size_t pos_;
};

// A byte holds eight dots of a column, so 3 bytes make 24 dots and 6 make 48.
std::size_t bitImageBytesPerColumn(int mode) {
  if (mode >= 64)
    return 6;
  if (mode >= 32)
    return 3;
  return 1;
}

// Run-length data as raster graphics send it: a count below 128 is followed by count+1 bytes
// as they are, a higher one by one byte repeated 257-count times.
void skipRunLengthData(Reader& in, std::size_t unpackedBytes) {
  // Counts unpacked bytes, not those read: a counter of 254 skips one byte but adds 3.
  std::size_t done = 0;
  while (done < unpackedBytes && !in.atEnd()) {
    const int counter = in.next();
    if (counter < 128) {
      in.skip(static_cast<std::size_t>(counter) + 1);
      done += static_cast<std::size_t>(counter) + 1;
    } else {
      in.skip(1);
      done += static_cast<std::size_t>(257 - counter);
    }
  }
}

// Expects the command byte to be consumed already and leaves the reader behind the sequence.
void skipVariableParameters(Reader& in, char command) {
  switch (command) {
    case 'B':
    case 'D':
      in.skipPastNul();
      break;
    case 'b':
      in.skip(1);
      in.skipPastNul();
      break;
    case 'C':
      // A 0 here announces one more byte; any other value is the whole parameter.
      if (in.next() == 0)
        in.skip(1);
      break;
    case 'K':
    case 'L':
    case 'Y':
    case 'Z':
    case '(':
      if (command == '(')
        in.skip(1);
      // The count is read before the skip begins, so its own two bytes are not part of it.
      in.skip(in.nextCount());
      break;
    case '*': {
      const int mode = in.next();
      in.skip(in.nextCount() * bitImageBytesPerColumn(mode));
      break;
    }
    case '^':
      in.skip(1);
      in.skip(in.nextCount() * 2);
      break;
    case '&': {
      in.skip(1);
      const int first = in.next();
      const int last = in.next();
      // Each character has three leading bytes, the middle one its width, then three bytes a
      // column: width 10 skips 1 + 30 after it. With last below first there are none.
      for (int code = first; code <= last && !in.atEnd(); ++code) {
        in.skip(1);
        const int width = in.next();
        in.skip(1 + 3 * static_cast<std::size_t>(width));
      }
      break;
    }
    case '.': {
      const int compression = in.next();
      in.skip(2);
      const int rows = in.next();
      const std::size_t dots = in.nextCount();
      // Each row is padded to whole bytes: 10 dots take 2 bytes, so 24 rows take 48.
      const std::size_t unpacked = static_cast<std::size_t>(rows) * ((dots + 7) / 8);
      if (compression == 1) {
        skipRunLengthData(in, unpacked);
      } else {
        in.skip(unpacked);
      }
      break;
    }
    default:
      break;
  }
}

// 1 and '1' switch on, 0 and '0' off.
bool isOn(int parameter) {
  // The lowest bit serves both forms, as '0' is 48 and '1' is 49.
  return (parameter & 1) != 0;
}

// The two double-width flags are kept apart so that a line end clears one and leaves the other.
struct PrinterState {
  bool condensed = false;
  bool doubleWidth = false;         // ESC W: until switched off
  bool oneLineDoubleWidth = false;  // SO: until the end of the line
  bool doubleHeight = false;

  TextRun newRun(int position) const {
    TextRun run;
    run.position = position;
    run.pitch = condensed ? Pitch::Condensed : Pitch::Normal;
    run.doubleWidth = doubleWidth || oneLineDoubleWidth;
    run.doubleHeight = doubleHeight;
    return run;
  }
};

class Interpreter {
 public:
  std::vector<PrintedLine> run(std::string_view bytes) {
    Reader in(bytes, 0);
    while (!in.atEnd()) {
      const auto byte = static_cast<char>(in.next());
      switch (byte) {
        case ESC:
          escape(in);
          break;
        // Goes back to the left edge without ending the line, so text printed over it becomes
        // further runs of the same line.
        case CR:
          state_.oneLineDoubleWidth = false;
          position_ = 0;
          break;
        case LF:
        case VT:
          endLine(false);
          break;
        case FF:
          endLine(true);
          break;
        case SO:
          state_.oneLineDoubleWidth = true;
          break;
        case DC4:
          state_.oneLineDoubleWidth = false;
          break;
        case SI:
          state_.condensed = true;
          break;
        case DC2:
          state_.condensed = false;
          break;
        default:
          // Compared unsigned, since CP437 characters from 128 up may be negative as char.
          if (static_cast<unsigned char>(byte) >= 32 && byte != 127)
            print(byte);
          break;
      }
    }
    // Keeps a last line that has no line end; without text it is dropped.
    if (!line_.runs.empty())
      lines_.push_back(std::move(line_));
    return std::move(lines_);
  }

 private:
  void escape(Reader& in) {
    if (in.atEnd())
      return;
    const auto command = static_cast<char>(in.next());
    switch (command) {
      case SO:
        state_.oneLineDoubleWidth = true;
        return;
      case SI:
        state_.condensed = true;
        return;
      // Resets the modes only; position and current line stay.
      case '@':
        state_ = PrinterState{};
        return;
      case 'W': {
        const bool on = isOn(in.next());
        state_.doubleWidth = on;
        if (!on)
          state_.oneLineDoubleWidth = false;
        return;
      }
      case 'w':
        state_.doubleHeight = isOn(in.next());
        return;
      default:
        break;
    }
    const auto code = static_cast<unsigned char>(command);
    // Codes above 127 lie outside the table and count as having no parameters.
    const int count = code < PARAMETER_COUNTS.size() ? PARAMETER_COUNTS[code] : 0;
    if (count == VARIABLE) {
      skipVariableParameters(in, command);
    } else {
      in.skip(static_cast<std::size_t>(count));
    }
  }

  void print(char byte) {
    const TextRun wanted = state_.newRun(position_);
    TextRun* last = line_.runs.empty() ? nullptr : &line_.runs.back();
    // A run goes on only in the same style and where its text ends: 5 characters from position 0
    // must meet 5 advances. Characters are counted, not bytes, as the text is UTF-8.
    const bool continues = last != nullptr && last->pitch == wanted.pitch &&
                           last->doubleWidth == wanted.doubleWidth &&
                           last->doubleHeight == wanted.doubleHeight &&
                           last->position + characterCount(*last) * last->advance() == position_;
    if (!continues) {
      line_.runs.push_back(wanted);
      last = &line_.runs.back();
    }
    cp437::appendUtf8(last->text, static_cast<unsigned char>(byte));
    position_ += wanted.advance();
  }

  void endLine(bool formFeed) {
    state_.oneLineDoubleWidth = false;
    position_ = 0;
    lines_.push_back(std::move(line_));
    line_ = PrintedLine{};
    // The mark belongs to the line after the form feed, not to the one just stored.
    line_.startsNewPage = formFeed;
  }

  PrinterState state_;
  int position_ = 0;
  PrintedLine line_;
  std::vector<PrintedLine> lines_;
};

}  // namespace

// A new interpreter for each call, so no mode carries over.
std::vector<PrintedLine> interpret(std::string_view printerBytes) {
  return Interpreter{}.run(printerBytes);
}

int characterCount(const TextRun& run) {
  return static_cast<int>(utf8::length(run.text));
}

}  // namespace depot::escp
