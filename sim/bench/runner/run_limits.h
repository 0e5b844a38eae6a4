// The longest run the bench makes: one hour of simulated time, 720,000 ticks of 5 ms. Every
// tick keeps a record for the plot and the summary (about 120 bytes), so this also bounds the
// memory a run takes.
#pragma once

#include <cstdint>

namespace sim::bench {

inline constexpr double kMaxRunSeconds = 3600.0;
inline constexpr uint64_t kMaxRunTicks = 720'000;

}  // namespace sim::bench
