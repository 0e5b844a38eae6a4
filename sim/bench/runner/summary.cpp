// The short report at the end of a session: modes visited, final values, the response to the
// last setpoint step, where the outputs went.
#include <cmath>
#include <cstdio>
#include <sstream>

#include "common/names/signal_name.h"
#include "sim/bench/outputs/run_digest.h"
#include "sim/bench/outputs/session_outputs.h"
#include "sim/bench/outputs/step_response.h"
#include "sim/bench/runner/session.h"
#include "sim/plant/motor_plant.h"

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

std::string Step_Report(const std::optional<RunDigest::SetpointStep>& step) {
  if (!step) return "  last setpoint step: none in this run\n";
  // Measured from where the signal stood when the step came, which need not be the old setpoint.
  const StepResponse r = Analyse_Step(step->t, step->y, step->y.front(), step->to);
  const std::string signal = step->position ? "Position" : "Frequency";
  std::string text =
      "  last setpoint step: " + std::string(step->position ? "Set_Position" : "Set_Frequency") +
      " " + General(step->from) + " -> " + General(step->to) + " " +
      (step->before_start_up ? "written before start-up" : "at " + Fixed(r.step_time_s) + " s") +
      " (" + step->mode + ")\n";
  // Within the settling band of the old setpoint, the loop stood there.
  const bool at_old = std::fabs(r.from - step->from) <= 0.02 * std::fabs(step->to - step->from);
  text += "    measured from " + signal + " at the step, " + General(r.from) +
          (at_old ? " (the old setpoint)\n" : " (the loop was not at the old setpoint)\n");
  std::string rise = "not reached";
  if (r.rise_s) {
    rise = Fixed(*r.rise_s) + " s";
    if (*r.rise_s == 0.0) rise += " (past 10 % and 90 % in one tick)";
  }
  text += "    rise time 10-90 %: " + rise + "\n";
  text += "    overshoot: " + Fixed(r.overshoot_percent, 1) + " %\n";
  text += "    settling to +-2 %: " +
          (r.settling_s ? Fixed(*r.settling_s) + " s" : std::string("not settled by the end")) +
          "\n";
  text += "    final " + signal + ": " + General(r.final_value) + "\n";
  return text;
}

}  // namespace

std::string Summary(const SessionConfig& config, const SessionResult& result) {
  std::ostringstream out;
  const RunDigest& digest = result.digest;
  out << "Summary: " << digest.count() << " ticks";
  const bool by_time = !config.replay && !config.ticks;
  if (digest.count() != result.planned_ticks) out << " of " << result.planned_ticks;
  if (by_time) out << " due within " << General(config.seconds) << " s after reset";
  if (digest.last()) out << ", the last started at " << Fixed(digest.last()->time_s, 6) << " s";
  out << (config.replay ? " (replay of recorded encoder readings)" : " (motor plant)") << "\n";
  if (config.what_if_fresh_velocity) {
    out << "  WHAT-IF fresh-velocity: the QEI speed register gave the edges of the last tick x "
           "200\n"
           "    per second, not the count of the last one-second period the firmware is set for\n";
  }
  if (result.stop_signal) {
    out << "  stopped by " << names::signal_name(result.stop_signal) << " after tick "
        << result.last_tick << "\n";
  } else if (result.stopped_by_output) {
    out << "  stopped by a failed write after tick " << result.last_tick << "\n";
  }
  out << "  start-up: main reached its idle loop " << result.boot_clocks << " clocks ("
      << Fixed(static_cast<double>(result.boot_clocks) / sim::plant::kBenchClockHz * 1e6, 1)
      << " us) after reset,\n    so every tick starts about that long after it is due\n";
  out << "  modes visited:\n";
  for (const RunDigest::ModeEntry& m : digest.modes()) {
    out << "    from " << Fixed(m.time_s) << " s (tick " << m.tick << "): " << m.name << "\n";
  }
  if (digest.last()) {
    const TickRecord& f = *digest.last();
    out << "  final values: Frequency " << f.frequency << ", Position " << f.position << ", out "
        << General(f.out) << ", compare " << f.compare << ", PD2 " << (f.pd2 ? 1 : 0) << "\n";
    out << "  final estimate theta: ";
    for (int n = 0; n < 6; n++) out << (n ? ", " : "") << General(f.theta[n]);
    out << "\n";
  }
  out << Step_Report(digest.last_step());
  for (const std::string& where : result.outputs_written) out << "  " << where << "\n";
  return out.str();
}

}  // namespace sim::bench
