// One run of motorctl-telemetry: open the input and the outputs, read until a stop condition,
// reconnect when asked to, then finish every output and print the summary.
#pragma once

#include "tools/telemetry/console.h"
#include "tools/telemetry/options.h"

namespace telemetry {

inline constexpr int kExitDone = 0;
inline constexpr int kExitRuntime = 1;
inline constexpr int kExitUsage = 2;

// Returns the exit status: kExitDone when the run ended by end of input, --count, --duration
// or a signal; kExitRuntime when something failed or the device was lost without --reconnect;
// kExitUsage when the input cannot take the options given.
int run_telemetry(const Options& options, Console& console);

}  // namespace telemetry
