// What a sweep reports of one case, gathered tick by tick in one pass over the run, in memory
// that does not grow with its length (the last seconds' window is the only store, bounded by the
// spec's window, not by the run).
//
// The step metrics belong to the last setpoint step of the run: the tick where the setpoint of
// the loop in use changed (a write before start-up is a step at the first tick, from where the
// signal stood), or where the loop switched. The signal is the firmware's measurement (Frequency
// or Position) or, with the plant signal, the motor's own speed. A metric without a meaning for
// the case (no step, a step of zero size, a band never entered) is empty, never 0.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "sim/bench/machine/machine.h"
#include "sim/bench/outputs/tick_record.h"
#include "sim/sweep/sweep_spec.h"

namespace sim::sweep {

struct MetricInfo {
  std::string name;
  std::string unit;  // one word, "-" for none
};

// The metrics of every bench run, in column order.
const std::vector<MetricInfo>& Run_Metrics();

// One case's metrics: `name` -> text ("" when empty).
using MetricFields = std::vector<std::pair<std::string, std::string>>;

class CaseMetrics {
 public:
  // The machine's variables the estimator's health is read from (`P`, `lamda`).
  CaseMetrics(const SweepSpec& spec, const sim::bench::Machine& machine);

  // Once per tick, after the tick's handler returned.
  void add(const sim::bench::TickRecord& r, sim::bench::Machine& machine);

  MetricFields fields() const;

 private:
  struct Sample {
    double t, y, r;
  };
  void start_step(const sim::bench::TickRecord& r, double y, double setpoint);

  const SweepSpec& spec_;
  bool plant_signal_;
  double tick_s_ = 0.005;
  const sim::bench::VarInfo *lamda_, *P_, *forgetting_;

  uint64_t ticks_ = 0;
  double first_t_ = 0.0, last_t_ = 0.0;
  // The loop and setpoint of the previous tick (the start values before the first).
  bool position_loop_ = false;
  double setpoint_ = 0.0;
  // The last step.
  bool stepped_ = false;
  double step_t_ = 0.0, from_ = 0.0, to_ = 0.0;
  std::optional<double> t10_, t90_;
  double peak_ = 0.0;  // the most the signal went past `to_`, in units of the step
  std::optional<double> outside_2_, outside_5_;  // the last sample outside each band
  bool ever_2_ = false, ever_5_ = false;         // a sample after the step
  double iae_ = 0.0, ise_ = 0.0;
  // The whole run.
  uint64_t saturated_ = 0, reversals_ = 0, floor_ticks_ = 0;
  std::optional<bool> pd2_;
  std::optional<uint64_t> first_nonfinite_;
  double theta_[6] = {};
  std::deque<Sample> window_;                 // the last window_ticks_ samples
  std::optional<uint64_t> last_out_of_hold_;  // tick of the last sample outside the hold band
};

}  // namespace sim::sweep
