#include "sim/bench/cli/realtime_pacer.h"

#include <algorithm>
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

void RealtimePacer::wait_until(double time_s, double held_s) {
  const double now = clock_();
  const double held = held_s - held_s_;
  held_s_ = held_s;
  if (!started_) {
    started_ = true;
    offset_s_ = now - time_s;
    return;
  }
  if (held > kStallSeconds) {
    holds_.count++;
    holds_.total_s += held;
  }
  const double due = time_s + offset_s_;
  if (now <= due) {
    sleep_(due);
    return;
  }
  // Late: this tick goes now and the ones after it keep their spacing from here. What the bench
  // was held for since the last tick is no stall.
  const double late = now - due;
  offset_s_ += late;
  const double stalled = late - std::max(held, 0.0);
  if (stalled > kStallSeconds) {
    stalls_.count++;
    stalls_.total_s += stalled;
    if (stalled > stalls_.longest_s) {
      stalls_.longest_s = stalled;
      stalls_.longest_at_s = time_s;
    }
  }
}

std::string RealtimePacer::report() const {
  if (!stalls_.count && !holds_.count) return "";
  char text[256];
  std::string out = "  realtime:";
  if (holds_.count) {
    std::snprintf(text, sizeof text, " held %llu time%s, %.3f s in all (console pause or debugger halt)%s",
                  static_cast<unsigned long long>(holds_.count), holds_.count == 1 ? "" : "s",
                  holds_.total_s, stalls_.count ? ";" : ",");
    out += text;
  }
  if (stalls_.count) {
    std::snprintf(text, sizeof text,
                  " %llu stall%s, %.3f s in all (longest %.3f s, before the tick at %.3f s);",
                  static_cast<unsigned long long>(stalls_.count), stalls_.count == 1 ? "" : "s",
                  stalls_.total_s, stalls_.longest_s, stalls_.longest_at_s);
    out += text;
  }
  return out + " the clock was re-based, not caught up\n";
}

}  // namespace sim::bench
