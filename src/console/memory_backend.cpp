#include "console/memory_backend.h"

namespace depot {

MemoryBackend& MemoryBackend::type(std::string_view text) {
  for (char ch : text)
    keys_.push_back(std::string(1, ch));
  return *this;
}

MemoryBackend& MemoryBackend::key(char ordinary) {
  keys_.push_back(std::string(1, ordinary));
  return *this;
}

MemoryBackend& MemoryBackend::extended(char scanCode) {
  keys_.push_back(std::string{'\0', scanCode});
  return *this;
}

void MemoryBackend::present(const ScreenCells&, const CursorState& cursor) {
  cursor_ = cursor;
}

std::string MemoryBackend::pollKey() {
  if (keys_.empty())
    return "";
  std::string key = keys_.front();
  keys_.pop_front();
  return key;
}

std::string MemoryBackend::waitForKey() {
  if (keys_.empty())
    throw ScriptExhausted{"the test's key script ran out while the program waited"};
  return pollKey();
}

}  // namespace depot
