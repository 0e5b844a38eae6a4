// Host time of a run: monotonic seconds since the run started (for rates, gaps and the plot) and
// the wall clock (for the CSV), read together.
#pragma once

#include <cstdint>
#include <string>

namespace telemetry {

struct Instant {
  double seconds = 0;   // monotonic, since the run started
  int64_t wall_ms = 0;  // milliseconds since 1970-01-01 UTC
};

class RunClock {
 public:
  RunClock();
  Instant now() const;

 private:
  int64_t start_ns_;
};

// "2024-05-01T12:34:56.789Z".
std::string iso8601_utc(int64_t wall_ms);

}  // namespace telemetry
