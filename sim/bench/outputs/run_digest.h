// What the summary needs of a run, gathered tick by tick in memory that does not grow with the
// run's length: the count, the last tick, the modes visited, and the response to the last
// setpoint step (a step response depends only on where the signal changes, so only the first and
// last sample of each stretch of one value is kept).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "sim/bench/outputs/tick_record.h"

namespace sim::bench {

class RunDigest {
 public:
  // The setpoints the firmware held at reset, before any write: when the first tick's loop has
  // another, that tick starts with a step (one written before start-up).
  void start_from(int32_t set_frequency, int32_t set_position);
  void add(const TickRecord& r);

  struct ModeEntry {
    double time_s;
    uint64_t tick;
    std::string name;
  };
  struct SetpointStep {
    bool position;  // the position loop's setpoint, else the velocity loop's
    std::string mode;
    double from, to;               // the setpoint before and after
    bool before_start_up = false;  // written before start-up: from is the setpoint at reset
    // The measurement from the step until the mode changed or the run ended.
    std::vector<double> t, y;
  };

  uint64_t count() const { return count_; }
  const std::optional<TickRecord>& last() const { return last_; }
  const std::vector<ModeEntry>& modes() const { return modes_; }
  const std::optional<SetpointStep>& last_step() const { return step_; }

 private:
  void keep_sample(double t, double y);
  void begin_step(const TickRecord& b, bool position, int32_t before, int32_t after);

  uint64_t count_ = 0;
  std::optional<TickRecord> last_;
  std::vector<ModeEntry> modes_;
  std::optional<SetpointStep> step_;
  bool step_mode_running_ = false;
  std::optional<std::pair<int32_t, int32_t>> reset_setpoints_;  // Set_Frequency, Set_Position
};

}  // namespace sim::bench
