// The bench's live view (run --serve): its whole state per tick, the setpoint and measurement of
// both loops, the command, the direction line PD2, the PWM compare value and the estimate, with
// a band per mode, and the ticks per wall second against the bench's 200.
#pragma once

#include <chrono>
#include <string>

#include "common/endpoint/endpoint.h"
#include "sim/bench/runner/session.h"
#include "tools/live/feed.h"
#include "tools/live/live_server.h"

namespace sim::bench {

class LiveBench {
 public:
  // Listens at once; throws std::runtime_error when it cannot.
  LiveBench(const live::Endpoint& endpoint, const std::string& title);
  ~LiveBench();

  std::string url() const { return server_.url(); }
  void tick(const TickRecord& record);

 private:
  double ticks_per_second(double wall);

  live::Feed feed_;
  live::LiveServer server_;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  std::string mode_;
  bool position_ran_ = false;  // its panel has values from the first position-loop tick on
  int32_t set_frequency_ = 0, set_position_ = 0;  // at the last tick
  uint64_t ticks_ = 0;
  double window_start_ = 0;  // wall seconds
  uint64_t window_ticks_ = 0;
  double rate_ = 0;
  double next_status_ = 0;
};

}  // namespace sim::bench
