// A bus write as the register models see it: the value in its word position and the byte lanes
// the access drives. A 32-bit store drives all four lanes, a byte store one; the lanes it does not
// drive keep their contents, which is what byte access to priority registers relies on.
#pragma once

#include <cstdint>

namespace sim::chip {

struct RegisterWrite {
  uint32_t value;  // shifted into the lanes it drives
  uint32_t lanes;  // 0xFF per driven byte lane

  // The register's new contents when every bit is plain storage.
  uint32_t merged(uint32_t old) const { return (old & ~lanes) | (value & lanes); }
  // The bits the write sets to 1 (for write-one-to-set/clear registers).
  uint32_t ones() const { return value & lanes; }
  bool full_word() const { return lanes == 0xFFFFFFFFu; }
};

inline RegisterWrite word_write(uint32_t value) {
  return {value, 0xFFFFFFFFu};
}

}  // namespace sim::chip
