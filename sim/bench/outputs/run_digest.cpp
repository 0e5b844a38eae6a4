#include "sim/bench/outputs/run_digest.h"

#include "sim/bench/outputs/session_outputs.h"

namespace sim::bench {

void RunDigest::keep_sample(double t, double y) {
  std::vector<double>& ts = step_->t;
  std::vector<double>& ys = step_->y;
  const size_t n = ys.size();
  if (n >= 2 && ys[n - 1] == y && ys[n - 2] == y) {
    ts[n - 1] = t;  // the stretch of this value goes on: its last sample moves
    return;
  }
  ts.push_back(t);
  ys.push_back(y);
}

void RunDigest::start_from(int32_t set_frequency, int32_t set_position) {
  reset_setpoints_ = std::pair{set_frequency, set_position};
}

void RunDigest::begin_step(const TickRecord& b, bool position, int32_t before, int32_t after) {
  step_ = SetpointStep{position, modes_.back().name, double(before), double(after), !last_, {}, {}};
  step_mode_running_ = true;
  keep_sample(b.time_s, position ? b.position : b.frequency);
}

void RunDigest::add(const TickRecord& b) {
  count_++;
  // The mode is named only when it may have changed: a name is built from the selectors.
  const bool mode_may_change = !last_ || last_->controller != b.controller ||
                               last_->velocity_position != b.velocity_position ||
                               last_->velocity_model != b.velocity_model ||
                               last_->position_model != b.position_model;
  if (mode_may_change) {
    std::string name = Mode_Name(b);
    if (modes_.empty() || modes_.back().name != name) {
      modes_.push_back({b.time_s, b.tick, std::move(name)});
    }
  }
  const bool position = b.velocity_position == 1;
  const int32_t setpoint = position ? b.set_position : b.set_frequency;
  if (!last_ && reset_setpoints_) {
    const int32_t at_reset = position ? reset_setpoints_->second : reset_setpoints_->first;
    if (at_reset != setpoint) begin_step(b, position, at_reset, setpoint);
  } else if (last_) {
    // The last tick whose loop's setpoint differs from the previous tick's, within one loop.
    const TickRecord& a = *last_;
    const bool same_loop = (a.velocity_position == 1) == position;
    const int32_t before = position ? a.set_position : a.set_frequency;
    if (same_loop && before != setpoint) {
      begin_step(b, position, before, setpoint);
    } else if (step_mode_running_) {
      if (mode_may_change && Mode_Name(b) != step_->mode) {
        step_mode_running_ = false;
      } else {
        keep_sample(b.time_s, step_->position ? b.position : b.frequency);
      }
    }
  }
  last_ = b;
}

}  // namespace sim::bench
