#include "tools/telemetry/run_clock.h"

#include <time.h>

#include <cstdio>

namespace telemetry {

namespace {

int64_t nanoseconds(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

}  // namespace

RunClock::RunClock() : start_ns_(nanoseconds(CLOCK_MONOTONIC)) {}

Instant RunClock::now() const {
  Instant instant;
  instant.seconds = static_cast<double>(nanoseconds(CLOCK_MONOTONIC) - start_ns_) * 1e-9;
  instant.wall_ms = nanoseconds(CLOCK_REALTIME) / 1000000;
  return instant;
}

std::string iso8601_utc(int64_t wall_ms) {
  // Floor division, so an instant before 1970 still gets a millisecond part of 0 to 999.
  int64_t seconds = wall_ms / 1000;
  int64_t millis = wall_ms % 1000;
  if (millis < 0) {
    millis += 1000;
    seconds -= 1;
  }
  const time_t t = static_cast<time_t>(seconds);
  tm utc{};
  gmtime_r(&t, &utc);
  char text[80];  // room for any year the formatter could be handed
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900,
                utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                static_cast<int>(millis));
  return text;
}

}  // namespace telemetry
