#pragma once
// What the fuzz targets share: a check that stops the run as a crash does, so that libFuzzer
// keeps the input, and keys scripted from the input's bytes.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "console/memory_backend.h"

namespace depot::fuzz {

inline void check(bool condition) {
  if (!condition)
    std::abort();
}

// Bytes from..end-1 as keys: a zero byte followed by another is that extended key, any other
// byte the key of its code.
inline void scriptKeys(MemoryBackend& keys, const std::uint8_t* data, std::size_t from,
                       std::size_t end) {
  for (std::size_t i = from; i < end; ++i) {
    if (data[i] == 0 && i + 1 < end) {
      keys.extended(static_cast<char>(data[++i]));
    } else {
      keys.key(static_cast<char>(data[i]));
    }
  }
}

}  // namespace depot::fuzz
