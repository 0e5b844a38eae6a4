// Releases ticks at the pace of the wall clock: each waits until its simulated time has come,
// counted from the first one. When the bench has fallen behind (a debugger halted the core, the
// host was slow) the clock is re-based instead of caught up, so simulated time never runs faster
// than wall time. Being late because the bench was held on purpose (a console pause, a debugger
// halting the core) is a hold; being late for any other reason a stall; each is counted for the
// summary.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace sim::bench {

class RealtimePacer {
 public:
  // The wall clock in seconds and a sleep until such a time; the steady clock by default.
  using Clock = std::function<double()>;
  using Sleep = std::function<void(double until_s)>;
  RealtimePacer();
  RealtimePacer(Clock clock, Sleep sleep);

  // Waits until `time_s` of simulated time (from the first call) has passed on the wall clock.
  // `held_s`: the wall seconds the bench has been held on purpose so far, in all.
  void wait_until(double time_s, double held_s = 0.0);

  // Being late by more than this is a stall worth reporting; less is jitter of the sleep, which
  // is re-based all the same.
  static constexpr double kStallSeconds = 0.02;
  struct Stalls {
    uint64_t count = 0;
    double total_s = 0.0;  // wall time lost to them
    double longest_s = 0.0;
    double longest_at_s = 0.0;  // simulated time of the tick that came late
  };
  const Stalls& stalls() const { return stalls_; }
  struct Holds {
    uint64_t count = 0;
    double total_s = 0.0;
  };
  const Holds& holds() const { return holds_; }
  // "" without stalls or holds, else one line for the summary.
  std::string report() const;

 private:
  Clock clock_;
  Sleep sleep_;
  bool started_ = false;
  double offset_s_ = 0.0;  // wall time minus simulated time a tick is due at
  double held_s_ = 0.0;    // held_s at the last call
  Stalls stalls_;
  Holds holds_;
};

}  // namespace sim::bench
