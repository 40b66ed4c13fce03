/*
 * Runs a program as the child of a pseudo-terminal and keeps a libvterm screen in step with what
 * it writes. Output takes one path: pump() reads the master descriptor, feed() records the bytes
 * and passes them to libvterm, and cell() and the text queries built on it read the resulting
 * screen. The waits are loops around pump(), so a query sees only what was last read. master_ is
 * -1 once closed, drained_ marks the end of the output, and status_ keeps the child's end, which
 * waitpid() reports only once; reap() is the one place that collects it.
 */
#include "e2e/pty_terminal.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>
#include <stdexcept>

#include "strings/cp437.h"

extern char** environ;

namespace depot::e2e {

const char* depotBinary() {
  return DEPOT_BINARY;
}

std::string_view keys::function(int n) {
  // A table, because the numbers in the sequences have gaps: F5 is 15 but F6 is 17, and F10 is 21
  // but F11 is 23.
  static constexpr std::string_view sequences[] = {"\x1bOP",   "\x1bOQ",   "\x1bOR",   "\x1bOS",
                                                   "\x1b[15~", "\x1b[17~", "\x1b[18~", "\x1b[19~",
                                                   "\x1b[20~", "\x1b[21~", "\x1b[23~", "\x1b[24~"};
  if (n < 1 || n > 12)
    throw std::out_of_range("no such function key");
  return sequences[n - 1];
}

std::vector<std::string> processStatFields(pid_t pid) {
  // Read with plain read(): a process that ends between the open and the read makes read()
  // fail with ESRCH, which the stream library turns into an exception instead of an empty read.
  const int fd = open(("/proc/" + std::to_string(pid) + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return {};
  std::string stat;
  char buffer[1024];
  for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) > 0;)
    stat.append(buffer, static_cast<std::size_t>(got));
  close(fd);
  // The command name may itself contain ')', so the last one ends it: "7 (a) b) S 1" yields "S"
  // and "1".
  const auto nameEnd = stat.rfind(')');
  if (nameEnd == std::string::npos)
    return {};
  std::istringstream line(stat.substr(nameEnd + 1));
  std::vector<std::string> fields;
  for (std::string field; line >> field;)
    fields.push_back(field);
  return fields;
}

std::string describe(const ExitStatus& status) {
  if (status.exited)
    return "exit status " + std::to_string(status.code);
  return std::string("killed by signal ") + std::to_string(status.signal) + " (" +
         strsignal(status.signal) + ")";
}

namespace {

using Clock = std::chrono::steady_clock;

constexpr Millis QUIET_AFTER_MATCH = 20ms;

// Any code point a cell holds, not only the glyphs of code page 437: the harness reads what the
// terminal shows without the program's table, so that a wrong glyph shows as itself.
void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    // Example: U+00E4 gives 0xC0 | 3 = 0xC3, then 0x80 | 0x24 = 0xA4.
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::string trimRight(std::string text) {
  while (!text.empty() && text.back() == ' ')
    text.pop_back();
  return text;
}

int colourNumber(const VTermColor& colour, bool foreground) {
  // The default flag is tested first because libvterm keeps it apart from the colour's type: a
  // default colour is still stored as an indexed or RGB one.
  if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&colour) : VTERM_COLOR_IS_DEFAULT_BG(&colour)) {
    return -1;
  }
  if (VTERM_COLOR_IS_INDEXED(&colour))
    return colour.indexed.idx;
  return -2;  // an RGB colour: the program never sets one
}

// The returned pointers point into `store`, so it must stay alive and unchanged until execve() has
// used them.
std::vector<char*> childEnvironment(const StartOptions& options, std::vector<std::string>& store) {
  std::map<std::string, std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    // Splits at the first '=', so "A=b=c" is the name "A" with the value "b=c".
    const auto eq = entry.find('=');
    if (eq != std::string::npos)
      env[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  env["TERM"] = "xterm-256color";
  // ncurses prefers LINES and COLUMNS to the window size of the pty, so values inherited from the
  // developer's shell would change the layout under test.
  for (const char* name : {"LINES", "COLUMNS", "NO_COLOR", "ESCDELAY"})
    env.erase(name);
  for (const auto& [name, value] : options.env) {
    if (value) {
      env[name] = *value;
    } else {
      env.erase(name);
    }
  }
  store.clear();
  for (const auto& [name, value] : env)
    store.push_back(name + "=" + value);
  // Pointers are taken only after `store` is complete; a push_back() that reallocates would leave
  // earlier ones dangling.
  std::vector<char*> pointers;
  for (auto& entry : store)
    pointers.push_back(entry.data());
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

struct PtyTerminalCallbacks {
  static int settermprop(VTermProp prop, VTermValue* value, void* user) {
    auto* self = static_cast<PtyTerminal*>(user);
    if (prop == VTERM_PROP_CURSORVISIBLE)
      self->cursorVisible_ = value->boolean != 0;
    if (prop == VTERM_PROP_CURSORSHAPE)
      self->cursorShape_ = value->number;
    return 1;
  }
  static int bell(void* user) {
    ++static_cast<PtyTerminal*>(user)->bells_;
    return 1;
  }
  // Answers to the program's queries go back through the pty.
  static void output(const char* bytes, std::size_t length, void* user) {
    // Runs inside vterm_input_write(), that is, during feed(). The check covers the time before
    // forkpty() has set master_ and after closeMaster().
    auto* self = static_cast<PtyTerminal*>(user);
    if (self->master_ >= 0)
      (void)!::write(self->master_, bytes, length);
  }
};

namespace {
// libvterm keeps the pointer to this table, not a copy, so it needs static storage. Changes to
// cells need no callback, since cell() asks for them on demand.
const VTermScreenCallbacks SCREEN_CALLBACKS = {
    .damage = nullptr,
    .moverect = nullptr,
    .movecursor = nullptr,
    .settermprop = PtyTerminalCallbacks::settermprop,
    .bell = PtyTerminalCallbacks::bell,
    .resize = nullptr,
    .sb_pushline = nullptr,
    .sb_popline = nullptr,
};
}  // namespace

PtyTerminal::PtyTerminal(const StartOptions& options) : rows_(options.rows), cols_(options.cols) {
  vt_ = vterm_new(rows_, cols_);
  vterm_set_utf8(vt_, 1);
  // libvterm holds on to `this` here and in the screen callbacks, so the object must keep its
  // address for life; that is one reason it cannot be copied.
  vterm_output_set_callback(vt_, PtyTerminalCallbacks::output, this);
  screen_ = vterm_obtain_screen(vt_);
  vterm_screen_set_callbacks(screen_, &SCREEN_CALLBACKS, this);
  vterm_screen_enable_altscreen(screen_, 1);
  vterm_screen_reset(screen_, 1);

  const std::string binary = options.binary.empty() ? depotBinary() : options.binary;
  // Arguments and environment are built before the fork, so the child only has to change directory
  // and call execve().
  std::vector<std::string> argStore{binary};
  for (const auto& arg : options.args)
    argStore.push_back(arg);
  std::vector<char*> argv;
  for (auto& arg : argStore)
    argv.push_back(arg.data());
  argv.push_back(nullptr);
  std::vector<std::string> envStore;
  std::vector<char*> envp = childEnvironment(options, envStore);

  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows_);
  size.ws_col = static_cast<unsigned short>(cols_);
  // Passing the size here means the program finds it at its first query, without a SIGWINCH.
  pid_ = forkpty(&master_, nullptr, nullptr, &size);
  if (pid_ < 0)
    throw std::runtime_error(std::string("forkpty: ") + std::strerror(errno));
  if (pid_ == 0) {
    if (!options.workingDirectory.empty() && chdir(options.workingDirectory.c_str()) != 0) {
      std::perror("chdir");
      // _exit() and not exit(): the child is a copy of the test process, and exit() would run its
      // exit handlers and flush its stdio buffers a second time. The perror() text goes to the pty
      // and so ends up in the transcript.
      _exit(126);
    }
    execve(argv[0], argv.data(), envp.data());
    std::perror("execve");
    _exit(127);
  }
  // Never blocked writing keys to a program that is itself blocked writing to us.
  fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
}

PtyTerminal::~PtyTerminal() {
  // Once the child is reaped its pid may belong to another process, so it is signalled only while
  // status_ is empty. SIGKILL cannot be caught, which lets the blocking reap(0) return.
  if (pid_ > 0 && !status_) {
    ::kill(pid_, SIGKILL);
    reap(0);
  }
  if (master_ >= 0)
    ::close(master_);
  vterm_free(vt_);
}

void PtyTerminal::send(std::string_view bytes) {
  if (master_ < 0)
    throw std::logic_error("the pty is closed");
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR)
        continue;
      if (errno == EAGAIN) {
        pump(10ms);  // the program is not reading: drain its output meanwhile
        continue;
      }
      throw std::runtime_error(std::string("writing to the pty: ") + std::strerror(errno));
    }
    // A write may take only part: if 6 of 10 bytes go out, the next round offers the remaining 4.
    done += static_cast<std::size_t>(n);
  }
}

void PtyTerminal::feed(const char* bytes, std::size_t length) {
  transcript_.append(bytes, length);
  bytesRead_ += length;
  // A piece may end in the middle of an escape sequence or a UTF-8 character; libvterm keeps its
  // parser state between calls.
  vterm_input_write(vt_, bytes, length);
}

bool PtyTerminal::pump(Millis timeout) {
  if (master_ < 0)
    return false;
  bool any = false;
  int wait = static_cast<int>(timeout.count());
  for (;;) {
    pollfd fd{master_, POLLIN, 0};
    const int ready = ::poll(&fd, 1, wait);
    if (ready < 0 && errno == EINTR)
      continue;
    if (ready <= 0)
      return any;
    char buffer[8192];
    // The poll result is not examined further: a hang-up also makes poll() return, and then read()
    // tells remaining output from the end.
    const ssize_t n = ::read(master_, buffer, sizeof buffer);
    if (n < 0 && (errno == EINTR || errno == EAGAIN))
      return any;
    if (n <= 0) {  // EIO: every slave side is closed, the program has gone
      drained_ = true;
      return any;
    }
    feed(buffer, static_cast<std::size_t>(n));
    any = true;
    // Only the first byte is waited for; after that the loop takes what is ready and stops.
    wait = 0;
  }
}

void PtyTerminal::settle(Millis quiet, Millis timeout) {
  const auto deadline = Clock::now() + timeout;
  // Each pump() that reads something starts the quiet period anew. The deadline is checked between
  // pumps, so the last one may run past it by up to `quiet`.
  while (Clock::now() < deadline && pump(quiet)) {
  }
}

bool PtyTerminal::waitUntil(const std::function<bool()>& condition, Millis timeout) {
  const auto deadline = Clock::now() + timeout;
  // Takes in output that is already there, so even a zero timeout judges the current screen.
  pump();
  for (;;) {
    // The program writes a whole update at once, but it reaches us in pieces: once the
    // condition holds, take in the rest of that update before saying so.
    if (condition()) {
      settle(QUIET_AFTER_MATCH, QUIET_AFTER_MATCH * 10);
      // Tested again because the rest of the update may have undone the match; if so, the waiting
      // goes on.
      if (condition())
        return true;
    }
    const auto left = std::chrono::duration_cast<Millis>(deadline - Clock::now());
    if (left <= 0ms)
      return false;
    // Output wakes us at once; the cap only bounds how late a timeout is noticed.
    if (!pump(std::min(left, Millis(50))) && (master_ < 0 || drained_))
      return condition();
  }
}

bool PtyTerminal::waitForText(std::string_view utf8, Millis timeout) {
  return waitUntil([&] { return screenContains(utf8); }, timeout);
}

bool PtyTerminal::waitForTextGone(std::string_view utf8, Millis timeout) {
  // Also succeeds at once when the text was never shown, so a caller who means "disappeared" must
  // first have seen it.
  return waitUntil([&] { return !screenContains(utf8); }, timeout);
}

bool PtyTerminal::waitForRow(int row, std::string_view utf8, Millis timeout) {
  const std::string wanted = trimRight(std::string(utf8));
  return waitUntil([&] { return trimRight(rowText(row)) == wanted; }, timeout);
}

ScreenCell PtyTerminal::cell(int row, int col) const {
  if (row < 1 || row > rows_ || col < 1 || col > cols_)
    throw std::out_of_range("cell outside");
  VTermScreenCell vc{};
  vterm_screen_get_cell(screen_, VTermPos{row - 1, col - 1}, &vc);
  ScreenCell out;
  for (int k = 0; k < VTERM_MAX_CHARS_PER_CELL && vc.chars[k] != 0; ++k)
    out.text += vc.chars[k];
  // A cell never written to reads as a blank, so `text` is never empty; rowCp437() relies on this
  // when it takes text[0].
  if (out.text.empty())
    out.text = U" ";
  out.fg = colourNumber(vc.fg, true);
  out.bg = colourNumber(vc.bg, false);
  out.bold = vc.attrs.bold != 0;
  out.blink = vc.attrs.blink != 0;
  out.reverse = vc.attrs.reverse != 0;
  out.underline = vc.attrs.underline != 0;
  return out;
}

// Offsets in the result are bytes, not columns: a character such as "ä" takes two.
std::string PtyTerminal::rowText(int row) const {
  std::string out;
  for (int col = 1; col <= cols_; ++col) {
    for (char32_t c : cell(row, col).text)
      appendUtf8(out, c);
  }
  return out;
}

std::string PtyTerminal::rowCp437(int row) const {
  std::string out;
  for (int col = 1; col <= cols_; ++col) {
    // Just the first character of a cell counts, so the result has exactly one byte per column and
    // index k is column k + 1.
    const int code = cp437::fromUnicode(cell(row, col).text[0]);
    out += code < 0 ? '?' : static_cast<char>(code);
  }
  return out;
}

std::string PtyTerminal::screenText() const {
  std::string out;
  for (int row = 1; row <= rows_; ++row) {
    if (row > 1)
      out += '\n';
    out += trimRight(rowText(row));
  }
  return out;
}

// Rows are searched one by one, so text that wraps onto the next row is not found.
bool PtyTerminal::screenContains(std::string_view utf8) const {
  for (int row = 1; row <= rows_; ++row) {
    if (rowText(row).find(utf8) != std::string::npos)
      return true;
  }
  return false;
}

int PtyTerminal::cursorRow() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos.row + 1;
}

int PtyTerminal::cursorCol() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos.col + 1;
}

void PtyTerminal::resize(int rows, int cols) {
  rows_ = rows;
  cols_ = cols;
  // The screen model takes the new size before the program hears of it, so what it redraws in
  // response meets a screen of that size.
  vterm_set_size(vt_, rows, cols);
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(cols);
  if (master_ >= 0)
    ioctl(master_, TIOCSWINSZ, &size);  // the kernel sends SIGWINCH
}

termios PtyTerminal::terminalModes() const {
  termios modes{};
  if (master_ < 0 || tcgetattr(master_, &modes) != 0) {
    throw std::runtime_error("cannot read the terminal modes");
  }
  return modes;
}

void PtyTerminal::closeMaster() {
  if (master_ >= 0)
    ::close(master_);
  // The -1 makes send() throw and pump() return false, and keeps the destructor from closing a
  // descriptor number that may since have been reused.
  master_ = -1;
}

void PtyTerminal::sendSignal(int signal) {
  if (pid_ > 0 && !status_)
    ::kill(pid_, signal);
}

// With 0 this blocks until the child ends; with WNOHANG waitpid() returns 0 for a child still
// running, which gives false.
bool PtyTerminal::reap(int options) {
  if (status_)
    return true;
  int raw = 0;
  pid_t got;
  do {
    got = ::waitpid(pid_, &raw, options);
  } while (got < 0 && errno == EINTR);
  if (got != pid_)
    return false;
  ExitStatus status;
  status.exited = WIFEXITED(raw);
  // An exit with 3 gives code 3 and signal 0; a death by signal 9 gives code -1 and signal 9.
  status.code = status.exited ? WEXITSTATUS(raw) : -1;
  status.signal = WIFSIGNALED(raw) ? WTERMSIG(raw) : 0;
  status_ = status;
  return true;
}

bool PtyTerminal::running() {
  return !reap(WNOHANG);
}

std::optional<ExitStatus> PtyTerminal::waitForExit(Millis timeout) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    // Keep reading: a program blocked writing to a full pty could not end.
    pump(0ms);
    if (reap(WNOHANG)) {
      // Collects what the program wrote between the previous pump and its end.
      pump(0ms);
      return status_;
    }
    if (Clock::now() >= deadline)
      return std::nullopt;
    // Once the pty is closed or drained, pump() returns immediately instead of waiting, and the
    // loop would spin without the pause below.
    if (!pump(5ms) && (master_ < 0 || drained_)) {
      // Nothing to read from: wait for the child in small steps.
      pollfd none{-1, 0, 0};
      ::poll(&none, 0, 5);
    }
  }
}

Millis PtyTerminal::cpuTime() const {
  const std::vector<std::string> fields = processStatFields(pid_);
  if (fields.empty())
    throw std::runtime_error("cannot read the program's CPU time");
  // utime and stime, fields 14 and 15 of the whole line.
  const auto ticksAt = [&](std::size_t k) {
    return fields.size() > k ? std::stoll(fields[k]) : 0LL;
  };
  const long ticks = sysconf(_SC_CLK_TCK);
  // The list starts at field 3 of the line, so field 14 is index 11. With 100 ticks a second, 150
  // ticks give 150 * 1000 / 100 = 1500 ms; multiplying first keeps the fractions of a second.
  return Millis((ticksAt(11) + ticksAt(12)) * 1000 / ticks);
}

}  // namespace depot::e2e
