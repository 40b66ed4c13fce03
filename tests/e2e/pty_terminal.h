#pragma once
// Drives the real depot binary in a pseudo-terminal and reads its screen through libvterm, as a
// user at a terminal would see it.
//
//   PtyTerminal term({.args = {}, .workingDirectory = dir});   // starts DEPOT_BINARY, 80x25
//   ASSERT_TRUE(term.waitForText("V 2.1"));                    // pumps output until it appears
//   term.send(keys::UP);                                       // bytes, as the keyboard sends them
//   EXPECT_EQ(term.cell(3, 10).fg, 12);
//   term.closeMaster();
//   auto status = term.waitForExit();                          // std::nullopt on timeout
//
// Rows and columns are 1-based, as everywhere in the program. Every wait takes a timeout and
// returns false (or nullopt) when it runs out; the screen is only updated while the harness reads
// the program's output, which every wait, pump() and settle() do. Nothing here sleeps a fixed
// time as an assertion: waits poll the pty and return as soon as the condition holds.
//
// The child gets the parent's environment with TERM=xterm-256color and without LINES, COLUMNS,
// NO_COLOR and ESCDELAY, then the test's overrides. Its standard input, output and error are the
// pty's slave; the pty is its controlling terminal.

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct VTerm;
struct VTermScreen;

namespace depot::e2e {

using namespace std::chrono_literals;
using Millis = std::chrono::milliseconds;

inline constexpr Millis DEFAULT_TIMEOUT = 5000ms;

// The path of the depot binary under test (set by the build).
const char* depotBinary();

// Key presses as a terminal of type xterm sends them.
namespace keys {
inline constexpr std::string_view ENTER = "\r";
inline constexpr std::string_view ESC = "\x1b";
inline constexpr std::string_view BACKSPACE = "\x7f";  // what most terminals send
inline constexpr std::string_view TAB = "\t";
inline constexpr std::string_view UP = "\x1bOA";  // the application cursor keys ncurses asks for
inline constexpr std::string_view DOWN = "\x1bOB";
inline constexpr std::string_view RIGHT = "\x1bOC";
inline constexpr std::string_view LEFT = "\x1bOD";
inline constexpr std::string_view HOME = "\x1bOH";
inline constexpr std::string_view END = "\x1bOF";
inline constexpr std::string_view INSERT = "\x1b[2~";
inline constexpr std::string_view DELETE = "\x1b[3~";
inline constexpr std::string_view PAGE_UP = "\x1b[5~";
inline constexpr std::string_view PAGE_DOWN = "\x1b[6~";
inline constexpr std::string_view CTRL_LEFT = "\x1b[1;5D";
inline constexpr std::string_view CTRL_RIGHT = "\x1b[1;5C";
// Ctrl+letter: ctrl('c') is byte 3.
constexpr char ctrl(char letter) {
  return static_cast<char>(letter & 0x1f);
}
// F1 to F12 as xterm sends them.
std::string_view function(int n);
}  // namespace keys

struct StartOptions {
  std::vector<std::string> args{};  // after the program name
  // Environment overrides: a value sets the variable, nullopt removes it.
  std::vector<std::pair<std::string, std::optional<std::string>>> env{};
  std::string workingDirectory{};  // empty: the test's own
  int rows = 25;
  int cols = 80;
  std::string binary{};  // empty: depotBinary()
};

// How the program ended.
struct ExitStatus {
  bool exited = false;  // ended through exit(); code is valid
  int code = -1;
  int signal = 0;  // the signal that ended it, when !exited
  bool operator==(const ExitStatus&) const = default;
};
std::string describe(const ExitStatus& status);

// The fields of /proc/<pid>/stat after the command name, which is in parentheses and may hold
// blanks: the state letter first ("R", "S", "T" for stopped), then the parent, the process
// group, the session and so on. Empty when there is no such process.
std::vector<std::string> processStatFields(pid_t pid);

// Terminal colour numbers as the program set them: 0-255, or -1 for the terminal's default.
struct ScreenCell {
  std::u32string text;  // the cell's characters (one, unless combining marks follow)
  int fg = -1;
  int bg = -1;
  bool bold = false;
  bool blink = false;
  bool reverse = false;
  bool underline = false;
};

class PtyTerminal {
 public:
  explicit PtyTerminal(const StartOptions& options = {});
  ~PtyTerminal();  // kills the program if it is still running
  PtyTerminal(const PtyTerminal&) = delete;
  PtyTerminal& operator=(const PtyTerminal&) = delete;

  pid_t pid() const { return pid_; }
  int rows() const { return rows_; }
  int cols() const { return cols_; }

  // Keyboard.
  void send(std::string_view bytes);
  void send(char byte) { send(std::string_view(&byte, 1)); }
  void type(std::string_view utf8Text) { send(utf8Text); }

  // Reads what the program has written so far, waiting at most `timeout` for the first byte.
  // Returns whether anything was read.
  bool pump(Millis timeout = 0ms);
  // Reads until the program has written nothing for `quiet` (at most `timeout` in all).
  void settle(Millis quiet = 150ms, Millis timeout = DEFAULT_TIMEOUT);

  // Waits, reading output, until the condition holds; false when the timeout runs out. Once it
  // holds, the rest of the update that made it true is read too (until 20 ms pass without
  // output), so that the whole screen can be looked at afterwards.
  bool waitUntil(const std::function<bool()>& condition, Millis timeout = DEFAULT_TIMEOUT);
  // Somewhere on the screen (UTF-8).
  bool waitForText(std::string_view utf8, Millis timeout = DEFAULT_TIMEOUT);
  // The whole row, trailing blanks ignored on both sides.
  bool waitForRow(int row, std::string_view utf8, Millis timeout = DEFAULT_TIMEOUT);
  // Waits until the text is gone from the screen.
  bool waitForTextGone(std::string_view utf8, Millis timeout = DEFAULT_TIMEOUT);

  // Screen contents as last read.
  std::string rowText(int row) const;   // UTF-8, all columns
  std::string rowCp437(int row) const;  // the glyphs as CP437 bytes ('?' for others)
  std::string screenText() const;       // all rows, trailing blanks cut, joined by '\n'
  bool screenContains(std::string_view utf8) const;
  ScreenCell cell(int row, int col) const;
  // The cursor as the terminal shows it.
  int cursorRow() const;
  int cursorCol() const;
  bool cursorVisible() const { return cursorVisible_; }
  int cursorShape() const { return cursorShape_; }  // 1 block, 2 underline, 3 bar
  int bells() const { return bells_; }

  // Output counting: bytesSince(mark()) is what the program wrote after the mark.
  std::size_t mark() const { return bytesRead_; }
  std::size_t bytesSince(std::size_t mark) const { return bytesRead_ - mark; }
  std::size_t totalBytes() const { return bytesRead_; }
  // Everything the program wrote, raw.
  const std::string& transcript() const { return transcript_; }

  // The pty's terminal modes as the program has set them (ICANON, ECHO, ISIG, ...).
  termios terminalModes() const;

  // Changes the window size (the program gets SIGWINCH).
  void resize(int rows, int cols);
  // Closes our side of the pty: the terminal goes away (the program gets a hang-up).
  void closeMaster();
  void sendSignal(int signal);

  // Waits for the program to end, reading its output meanwhile.
  std::optional<ExitStatus> waitForExit(Millis timeout = DEFAULT_TIMEOUT);
  bool running();

  // CPU time the program has used so far (user + system), from /proc.
  Millis cpuTime() const;

 private:
  void feed(const char* bytes, std::size_t length);
  bool reap(int options);

  int master_ = -1;
  pid_t pid_ = -1;
  int rows_;
  int cols_;
  VTerm* vt_ = nullptr;
  VTermScreen* screen_ = nullptr;
  std::size_t bytesRead_ = 0;
  std::string transcript_;
  bool drained_ = false;  // the program's side of the pty is closed and all output read
  std::optional<ExitStatus> status_;
  bool cursorVisible_ = true;
  int cursorShape_ = 1;
  int bells_ = 0;

  friend struct PtyTerminalCallbacks;
};

}  // namespace depot::e2e
