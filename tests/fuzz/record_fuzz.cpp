// Any 67 bytes decode to a record that encodes back to the same bytes: a damaged file is kept
// exactly as it was read.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fuzz/fuzz_support.h"
#include "portfolio/position.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  for (std::size_t at = 0; at + depot::POSITION_SIZE <= size; at += depot::POSITION_SIZE) {
    depot::PositionBytes bytes;
    std::memcpy(bytes.data(), data + at, bytes.size());
    depot::fuzz::check(depot::encodePosition(depot::decodePosition(bytes)) == bytes);
  }
  return 0;
}
