#pragma once
// The error number a file operation fails with, for tests that expect one.

#include <functional>
#include <system_error>

namespace depot::testing {

// The value of the error code the action throws as std::system_error, or 0 when it succeeds.
inline int errorOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const std::system_error& e) {
    return e.code().value();
  }
  return 0;
}

}  // namespace depot::testing
