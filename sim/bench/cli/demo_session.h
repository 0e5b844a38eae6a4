// The bench's demonstration: a scripted session from the start values through PID velocity and
// position steps to the adaptive controller on both loops with both reference models, ending
// with a plot, a CSV, a trace and a summary.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "sim/bench/machine/machine.h"
#include "sim/bench/runner/session.h"

namespace sim::bench {

// The operator's script of the demonstration, as --set arguments.
const std::vector<std::string>& Demo_Script();
double Demo_Seconds();

// `program` names the tool that runs it, in the plot's title; `quiet` leaves out the list of
// writes and the summary.
int Run_Demo(Machine& machine, const std::string& out_dir, std::string_view program, bool quiet,
             const std::function<void(Machine&, SessionConfig&)>& before,
             const std::function<void(Machine&, const SessionResult&)>& after);

}  // namespace sim::bench
