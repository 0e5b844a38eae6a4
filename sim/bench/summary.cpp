// The short report at the end of a session: modes visited, final values, the response to the
// last setpoint step, where the outputs went.
#include <cmath>
#include <cstdio>
#include <sstream>

#include "sim/bench/session.h"
#include "sim/bench/session_outputs.h"
#include "sim/bench/step_response.h"
#include "sim/bench/stop_signals.h"

namespace sim::bench {
namespace {

std::string Fixed(double v, int digits = 3) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", digits, v);
  return text;
}

std::string General(double v) {
  char text[64];
  std::snprintf(text, sizeof text, "%.6g", v);
  return text;
}

std::string Step_Report(const std::vector<TickRecord>& ticks) {
  // The last tick whose loop's setpoint differs from the previous tick's, within one mode.
  size_t step = 0;
  for (size_t n = 1; n < ticks.size(); n++) {
    const TickRecord &a = ticks[n - 1], &b = ticks[n];
    const bool position = b.velocity_position == 1;
    const bool same_loop = (a.velocity_position == 1) == position;
    const int32_t before = position ? a.set_position : a.set_frequency;
    const int32_t after = position ? b.set_position : b.set_frequency;
    if (same_loop && before != after) step = n;
  }
  if (step == 0) return "  last setpoint step: none in this run\n";
  const bool position = ticks[step].velocity_position == 1;
  const std::string mode = Mode_Name(ticks[step]);
  std::vector<double> t, y;
  for (size_t n = step; n < ticks.size() && Mode_Name(ticks[n]) == mode; n++) {
    t.push_back(ticks[n].time_s);
    y.push_back(position ? ticks[n].position : ticks[n].frequency);
  }
  const double from = position ? ticks[step - 1].set_position : ticks[step - 1].set_frequency;
  const double to = position ? ticks[step].set_position : ticks[step].set_frequency;
  // Measured from where the signal stood when the step came, which need not be the old setpoint.
  const StepResponse r = Analyse_Step(t, y, y.front(), to);
  std::string text =
      "  last setpoint step: " + std::string(position ? "Set_Position" : "Set_Frequency") + " " +
      General(from) + " -> " + General(to) + " at " + Fixed(r.step_time_s) + " s (" + mode + ")\n";
  text += "    rise time 10-90 %: " +
          (r.rise_s ? Fixed(*r.rise_s) + " s" : std::string("not reached")) + "\n";
  text += "    overshoot: " + Fixed(r.overshoot_percent, 1) + " %\n";
  text += "    settling to +-2 %: " +
          (r.settling_s ? Fixed(*r.settling_s) + " s" : std::string("not settled by the end")) +
          "\n";
  text += "    final " + std::string(position ? "Position" : "Frequency") + ": " +
          General(r.final_value) + "\n";
  return text;
}

}  // namespace

std::string Summary(const SessionConfig& config, const SessionResult& result) {
  std::ostringstream out;
  const std::vector<TickRecord>& ticks = result.ticks;
  out << "Summary: " << ticks.size() << " ticks";
  if (!ticks.empty()) out << ", " << Fixed(ticks.back().time_s) << " s simulated";
  out << (config.replay ? " (replay of recorded encoder readings)" : " (motor plant)") << "\n";
  if (config.what_if_fresh_velocity) {
    out << "  WHAT-IF fresh-velocity: the QEI speed register gave the edges of the last tick x "
           "200\n"
           "    per second, not the count of the last one-second period the firmware is set for\n";
  }
  if (result.stop_signal) {
    out << "  stopped by " << Signal_Name(result.stop_signal) << " after tick " << result.last_tick
        << "\n";
  } else if (result.stopped_by_output) {
    out << "  stopped by a failed write after tick " << result.last_tick << "\n";
  }
  out << "  start-up: main reached its idle loop " << result.boot_clocks << " clocks after reset\n";
  out << "  modes visited:\n";
  std::string mode;
  for (const TickRecord& r : ticks) {
    const std::string now = Mode_Name(r);
    if (now == mode) continue;
    mode = now;
    out << "    from " << Fixed(r.time_s) << " s (tick " << r.tick << "): " << now << "\n";
  }
  if (!ticks.empty()) {
    const TickRecord& f = ticks.back();
    out << "  final values: Frequency " << f.frequency << ", Position " << f.position << ", out "
        << General(f.out) << ", compare " << f.compare << ", PD2 " << (f.pd2 ? 1 : 0) << "\n";
    out << "  final estimate theta: ";
    for (int n = 0; n < 6; n++) out << (n ? ", " : "") << General(f.theta[n]);
    out << "\n";
  }
  out << Step_Report(ticks);
  for (const std::string& where : result.outputs_written) out << "  " << where << "\n";
  return out.str();
}

}  // namespace sim::bench
