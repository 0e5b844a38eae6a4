#include "sim/bench/cli/demo_session.h"

#include <cstdio>
#include <filesystem>

#include "sim/bench/outputs/stop_signals.h"
#include "sim/bench/runner/operator_writes.h"

namespace sim::bench {

const std::vector<std::string>& Demo_Script() {
  static const std::vector<std::string> script = {
      // PID position loop from rest: out to 400 edges and back.
      "Velocity_Position=1@1s",
      "Set_Position=400@1s",
      "Set_Position=0@8s",
      // The adaptive controller on the same loop: fast reference model, then the slow one.
      "Controller=1@15s",
      "Set_Position=400@16s",
      "Position_Model=2@22s",
      "Set_Position=0@23s",
      // PID velocity loop: a step to 150 edges/s. The measurement changes once a second, so the
      // integrating controller overshoots and swings before it settles.
      "Controller=0@30s",
      "Velocity_Position=0@30s",
      "Set_Frequency=150@30s",
      // The adaptive controller on the velocity loop, fast then slow reference model.
      "Controller=1@42s",
      "Velocity_Model=2@48s",
      "Set_Frequency=100@49s",
  };
  return script;
}

double Demo_Seconds() {
  return 56.0;
}

int Run_Demo(Machine& machine, const std::string& out_dir, std::string_view program, bool quiet,
             const std::function<void(Machine&, SessionConfig&)>& before,
             const std::function<void(Machine&, const SessionResult&)>& after) {
  std::filesystem::create_directories(out_dir);
  SessionConfig config;
  config.seconds = Demo_Seconds();
  for (const std::string& set : Demo_Script()) config.writes.push_back(Parse_Set(machine, set));
  config.plot_paths = {out_dir + "/demo.png"};
  config.csv_path = out_dir + "/demo.csv";
  config.trace_path = out_dir + "/demo.jsonl";
  config.telemetry_path = out_dir + "/demo-telemetry.bin";
  config.title = std::string(program) + " demo: PID, then adaptive control, on the simulated motor";
  config.progress = true;
  config.stop_signal = &StopSignals::received;
  if (!quiet) {
    std::fprintf(stderr, "Demonstration session, %.0f s simulated. Operator writes:\n",
                 config.seconds);
    for (const std::string& set : Demo_Script()) std::fprintf(stderr, "  %s\n", set.c_str());
  }
  if (before) before(machine, config);
  const SessionResult result = Run_Session(machine, config);
  if (after) after(machine, result);
  if (!quiet) std::fputs(Summary(config, result).c_str(), stdout);
  if (!result.output_error.empty()) {
    std::fprintf(stderr, "%s\n", result.output_error.c_str());
    return 1;
  }
  return result.stop_signal ? 128 + result.stop_signal : 0;
}

}  // namespace sim::bench
