#include "pty_session.h"

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace bench {

namespace {

constexpr int ROWS = 25;
constexpr int COLS = 80;

void appendUtf8(std::string& out, std::uint32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// The value of a "Name:   value" line of /proc/PID/status, or -1.
long statusField(pid_t pid, const std::string& name) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(name + ":", 0) == 0)
      return std::strtol(line.c_str() + name.size() + 1, nullptr, 10);
  }
  return -1;
}

}  // namespace

PtySession::PtySession(const std::vector<std::string>& argv, const std::string& workDir) {
  winsize size{};
  size.ws_row = ROWS;
  size.ws_col = COLS;
  started_ = Clock::now();
  pid_ = forkpty(&master_, nullptr, nullptr, &size);
  if (pid_ < 0)
    throw std::runtime_error("forkpty failed");
  if (pid_ == 0) {
    if (chdir(workDir.c_str()) != 0)
      _exit(126);
    setenv("TERM", "xterm-256color", 1);
    setenv("LANG", "C.UTF-8", 1);
    unsetenv("LC_ALL");
    unsetenv("NO_COLOR");
    unsetenv("LINES");
    unsetenv("COLUMNS");
    std::vector<char*> args;
    for (const auto& arg : argv)
      args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    _exit(127);
  }
  vterm_ = vterm_new(ROWS, COLS);
  vterm_set_utf8(vterm_, 1);
  vterm_output_set_callback(vterm_, &PtySession::writeToMaster, this);
  screen_ = vterm_obtain_screen(vterm_);
  vterm_screen_reset(screen_, 1);
}

PtySession::~PtySession() {
  if (!exited_ && pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (master_ >= 0)
    close(master_);
  if (vterm_ != nullptr)
    vterm_free(vterm_);
}

// The emulator's answers to the program's queries go back to the program.
void PtySession::writeToMaster(const char* bytes, std::size_t length, void* self) {
  auto* session = static_cast<PtySession*>(self);
  while (length > 0) {
    const ssize_t written = write(session->master_, bytes, length);
    if (written <= 0)
      return;
    bytes += written;
    length -= static_cast<std::size_t>(written);
  }
}

void PtySession::send(std::string_view keys) {
  writeToMaster(keys.data(), keys.size(), this);
}

// The emulator encodes the key as the terminal would in its current keypad mode.
void PtySession::sendKey(int vtermKey) {
  vterm_keyboard_key(vterm_, static_cast<VTermKey>(vtermKey), VTERM_MOD_NONE);
}

bool PtySession::readOnce(int timeoutMs) {
  pollfd fd{master_, POLLIN, 0};
  const int ready = poll(&fd, 1, timeoutMs);
  if (ready <= 0)
    return false;
  char buffer[65536];
  const ssize_t got = read(master_, buffer, sizeof buffer);
  if (got <= 0)
    return false;
  bytesRead_ += static_cast<std::size_t>(got);
  vterm_input_write(vterm_, buffer, static_cast<std::size_t>(got));
  return true;
}

std::size_t PtySession::drain(Millis quiet, Millis limit) {
  const std::size_t before = bytesRead_;
  const auto end = Clock::now() + limit;
  while (Clock::now() < end) {
    if (!readOnce(static_cast<int>(quiet.count())))
      break;
  }
  return bytesRead_ - before;
}

std::size_t PtySession::readFor(Millis duration) {
  const std::size_t before = bytesRead_;
  const auto end = Clock::now() + duration;
  for (auto now = Clock::now(); now < end; now = Clock::now()) {
    const auto left = std::chrono::duration_cast<Millis>(end - now).count();
    if (!readOnce(static_cast<int>(left) + 1)) {
      // Nothing more to read; sleep out the rest without spinning if the terminal is gone.
      std::this_thread::sleep_until(end);
      break;
    }
  }
  return bytesRead_ - before;
}

bool PtySession::waitForScreen(const std::function<bool(const PtySession&)>& done, Millis timeout) {
  const auto end = Clock::now() + timeout;
  while (!done(*this)) {
    const auto now = Clock::now();
    if (now >= end)
      return false;
    const auto left = std::chrono::duration_cast<Millis>(end - now).count();
    if (!readOnce(static_cast<int>(left) + 1) && Clock::now() < end) {
      // A closed terminal makes poll return at once; do not spin on it.
      if (waitpid(pid_, &exitStatus_, WNOHANG) == pid_) {
        exited_ = true;
        return done(*this);
      }
      std::this_thread::sleep_for(Millis(5));
    }
  }
  return true;
}

std::string PtySession::rowText(int row) const {
  std::string text;
  for (int col = 0; col < COLS; ++col) {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen_, VTermPos{row - 1, col}, &cell);
    if (cell.width == 0)
      continue;
    appendUtf8(text, cell.chars[0] == 0 ? ' ' : cell.chars[0]);
  }
  return text;
}

bool PtySession::rowContains(int row, std::string_view text) const {
  return rowText(row).find(text) != std::string::npos;
}

std::string PtySession::screenText() const {
  std::string text;
  for (int row = 1; row <= ROWS; ++row)
    text += rowText(row) + "\n";
  return text;
}

double PtySession::cpuSeconds() const {
  // schedstat counts nanoseconds on the CPU; stat only whole clock ticks.
  std::ifstream sched("/proc/" + std::to_string(pid_) + "/schedstat");
  unsigned long long nanos = 0;
  if (sched >> nanos)
    return static_cast<double>(nanos) / 1e9;
  std::ifstream stat("/proc/" + std::to_string(pid_) + "/stat");
  std::string all((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  std::istringstream fields(all.substr(all.rfind(')') + 2));
  std::string field;
  unsigned long long user = 0;
  unsigned long long system = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14)
      user = std::stoull(field);
    if (i == 15)
      system = std::stoull(field);
  }
  return static_cast<double>(user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

long PtySession::sleeps() const {
  return statusField(pid_, "voluntary_ctxt_switches");
}

long PtySession::peakResidentKiB() const {
  return statusField(pid_, "VmHWM");
}

int PtySession::sharedLibraries() const {
  std::ifstream maps("/proc/" + std::to_string(pid_) + "/maps");
  std::set<std::string> objects;
  std::string line;
  while (std::getline(maps, line)) {
    const auto slash = line.find('/');
    if (slash == std::string::npos)
      continue;
    const std::string path = line.substr(slash);
    const std::string name = path.substr(path.find_last_of('/') + 1);
    const bool sharedObject = name.find(".so") != std::string::npos;
    if (sharedObject && name.rfind("ld-linux", 0) != 0)
      objects.insert(path);
  }
  return static_cast<int>(objects.size());
}

int PtySession::waitForExit(Millis timeout) {
  const auto end = Clock::now() + timeout;
  while (!exited_) {
    const pid_t done = waitpid(pid_, &exitStatus_, WNOHANG);
    if (done == pid_) {
      exited_ = true;
      break;
    }
    if (Clock::now() >= end)
      return -1;
    if (!readOnce(20))
      std::this_thread::sleep_for(Millis(5));
  }
  return WIFEXITED(exitStatus_) ? WEXITSTATUS(exitStatus_) : -1;
}

int PtySession::hangUp() {
  if (!exited_) {
    close(master_);
    master_ = -1;
    const auto end = Clock::now() + Millis(2000);
    while (waitpid(pid_, &exitStatus_, WNOHANG) != pid_) {
      if (Clock::now() >= end) {
        kill(pid_, SIGKILL);
        waitpid(pid_, &exitStatus_, 0);
        break;
      }
      std::this_thread::sleep_for(Millis(5));
    }
    exited_ = true;
  }
  return WIFEXITED(exitStatus_) ? WEXITSTATUS(exitStatus_) : -1;
}

}  // namespace bench
