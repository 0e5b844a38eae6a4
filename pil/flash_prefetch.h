// The TM4C123's flash prefetch buffer as the timing model sees it (cycle_table.h): which flash
// lines the core can fetch from without a wait state.
//
// Above 40 MHz the flash runs at half the system clock and delivers a line of two words per
// read, so straight-line code, which the prefetcher keeps ahead of, never waits. A fetch that a
// taken branch or an exception redirects waits for a read unless its line is one of the two the
// buffer holds: the last two lines fetched, which keeps short loops in the buffer.
#pragma once

#include <cstdint>

#include "pil/cycle_table.h"

namespace pil {

class FlashPrefetch {
 public:
  void reset() { recent_ = older_ = kNone; }
  bool operator==(const FlashPrefetch&) const = default;

  // The core fetched the instruction at [address, address + size) in straight-line flow.
  void sequential(uint32_t address, unsigned size) {
    touch(address / cycles::kFlashLineBytes);
    touch((address + size - 1) / cycles::kFlashLineBytes);
  }

  // The fetch was redirected to the instruction at `address`: the wait states it costs.
  unsigned redirected(uint32_t address, unsigned size) {
    const uint32_t line = address / cycles::kFlashLineBytes;
    const bool buffered = line == recent_ || line == older_;
    sequential(address, size);
    return buffered ? 0 : cycles::kFlashLineMiss;
  }

 private:
  static constexpr uint32_t kNone = 0xFFFFFFFF;
  void touch(uint32_t line) {
    if (line != recent_) {
      older_ = recent_;
      recent_ = line;
    }
  }
  uint32_t recent_ = kNone, older_ = kNone;
};

}  // namespace pil
