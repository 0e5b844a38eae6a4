/*
 * Holds simulated time to a clock by keeping the offset between them, and moves that offset
 * whenever a tick is late. Clock and sleep are passed in, so the pacing can run without real time.
 */
#include "sim/bench/realtime_pacer.h"

#include <chrono>
#include <cstdio>
#include <thread>

namespace sim::bench {
namespace {

double Steady_Seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void Sleep_Until(double until_s) {
  const double wait = until_s - Steady_Seconds();
  if (wait > 0) std::this_thread::sleep_for(std::chrono::duration<double>(wait));
}

}  // namespace

RealtimePacer::RealtimePacer() : RealtimePacer(Steady_Seconds, Sleep_Until) {}

RealtimePacer::RealtimePacer(Clock clock, Sleep sleep)
    : clock_(std::move(clock)), sleep_(std::move(sleep)) {}

void RealtimePacer::wait_until(double time_s) {
  const double now = clock_();
  if (!started_) {
    started_ = true;
    // The first call sets the offset without waiting: time 1.0 at clock 50.0 gives 49.0.
    offset_s_ = now - time_s;
    return;
  }
  const double due = time_s + offset_s_;
  if (now <= due) {
    sleep_(due);
    return;
  }
  // Late: this tick goes now and the ones after it keep their spacing from here.
  const double late = now - due;
  // If the tick at 1.5, due at 50.5, comes at 50.7, the offset becomes 49.2 and the tick at 2.0 is
  // due at 51.2. Shorter delays shift it too, but are not counted as stalls.
  offset_s_ += late;
  if (late > kStallSeconds) {
    stalls_.count++;
    stalls_.total_s += late;
    if (late > stalls_.longest_s) {
      stalls_.longest_s = late;
      stalls_.longest_at_s = time_s;
    }
  }
}

std::string RealtimePacer::report() const {
  if (!stalls_.count) return "";
  char text[256];
  std::snprintf(text, sizeof text,
                "  realtime: %llu stall%s, %.3f s in all (longest %.3f s, before the tick at "
                "%.3f s); the clock was re-based, not caught up\n",
                static_cast<unsigned long long>(stalls_.count), stalls_.count == 1 ? "" : "s",
                stalls_.total_s, stalls_.longest_s, stalls_.longest_at_s);
  return text;
}

}  // namespace sim::bench
