#pragma once
// One program running in a pseudo-terminal of 80x25 for the benchmark: keys go in, every byte it
// writes is counted and fed to a terminal emulator (libvterm), so the driver can wait until a
// screen is complete and read the resources the process used from /proc.

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct VTerm;
struct VTermScreen;

namespace bench {

using Clock = std::chrono::steady_clock;
using Millis = std::chrono::milliseconds;

class PtySession {
 public:
  // Starts argv[0] with the given arguments in a fresh pseudo-terminal, in directory workDir.
  PtySession(const std::vector<std::string>& argv, const std::string& workDir);
  ~PtySession();
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  void send(std::string_view keys);
  // A cursor or function key, by its libvterm VTermKey number (VTERM_KEY_DOWN, ...).
  void sendKey(int vtermKey);
  // Reads until nothing has arrived for `quiet`, at most `limit`; returns the bytes read.
  std::size_t drain(Millis quiet = Millis(150), Millis limit = Millis(5000));
  // Reads for exactly `duration`, whatever arrives; returns the bytes read.
  std::size_t readFor(Millis duration);
  // Reads until the screen satisfies done or timeout passes; true when it did.
  bool waitForScreen(const std::function<bool(const PtySession&)>& done, Millis timeout);

  // Row 1..25 of the emulated screen as UTF-8.
  std::string rowText(int row) const;
  bool rowContains(int row, std::string_view text) const;
  std::string screenText() const;

  Clock::time_point started() const { return started_; }
  std::size_t bytesRead() const { return bytesRead_; }
  pid_t pid() const { return pid_; }
  // CPU time the process has used so far, in seconds.
  double cpuSeconds() const;
  // Voluntary context switches so far: how often the process went to sleep.
  long sleeps() const;
  // Peak resident set size so far, in KiB.
  long peakResidentKiB() const;
  // The shared objects mapped into the process now (the dynamic loader and vDSO not counted).
  int sharedLibraries() const;
  // Ends the session by closing the terminal and returns the exit status (-1 when killed).
  int hangUp();
  // Waits for the program to end by itself; the exit status, or -1 on timeout or signal.
  int waitForExit(Millis timeout);

 private:
  bool readOnce(int timeoutMs);
  static void writeToMaster(const char* bytes, std::size_t length, void* self);

  int master_ = -1;
  pid_t pid_ = -1;
  int exitStatus_ = -1;
  bool exited_ = false;
  Clock::time_point started_;
  std::size_t bytesRead_ = 0;
  VTerm* vterm_ = nullptr;
  VTermScreen* screen_ = nullptr;
};

}  // namespace bench
