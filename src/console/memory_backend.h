#pragma once
// A console back end in memory for the tests: the screen is the Console's own buffer, keys come
// from a script. A test whose script runs out fails at once with ScriptExhausted instead of
// waiting for a key that never comes.

#include <deque>
#include <string>
#include <string_view>

#include "console/console.h"

namespace depot {

// Not a std::exception on purpose: the program's fatal-error handler must not swallow it.
struct ScriptExhausted {
  std::string message;
};

class MemoryBackend : public ConsoleBackend {
 public:
  explicit MemoryBackend(bool monochrome = false) : monochrome_(monochrome) {}

  // Queues ordinary keys, one per byte of the (CP437) text.
  MemoryBackend& type(std::string_view text);
  MemoryBackend& key(char ordinary);
  MemoryBackend& extended(char scanCode);
  MemoryBackend& enter() { return key(KEY_RET); }
  MemoryBackend& esc() { return key(KEY_ESC); }

  std::size_t keysLeft() const { return keys_.size(); }
  int beeps() const { return beeps_; }
  const CursorState& presentedCursor() const { return cursor_; }

  bool isMonochrome() const override { return monochrome_; }
  void present(const ScreenCells& cells, const CursorState& cursor) override;
  std::string pollKey() override;
  std::string waitForKey() override;
  void beep() override { ++beeps_; }

 private:
  bool monochrome_;
  std::deque<std::string> keys_;
  int beeps_ = 0;
  CursorState cursor_{};
};

}  // namespace depot
