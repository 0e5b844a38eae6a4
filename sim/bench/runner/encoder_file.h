// Recorded encoder readings for replay: one row per tick, what the three QEI reads return
// during that tick.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sim::bench {

struct EncoderReading {
  uint32_t velocity;  // edge count of the last completed velocity period
  int32_t direction;  // +1 forward, -1 backward
  uint32_t position;  // the 32-bit position counter
};

// Reads `tick,velocity,direction,position` with ticks 1, 2, 3, ... in sequence. Throws
// InputError naming the file, line and field of the first bad row.
std::vector<EncoderReading> Load_Encoder_File(const std::string& path);

}  // namespace sim::bench
