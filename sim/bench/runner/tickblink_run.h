// What tickblink-sim and tickblink-pil do: run the LED demonstration from its idle point for a
// while and report every level change of PF1 with its time, the ticks and the final `counter`.
// The host build and the ARM image in the emulator print the same report, so the two can be
// held side by side.
#pragma once

#include <string>

namespace sim::bench {

class Machine;

inline constexpr double kTickblinkDefaultSeconds = 0.1;
inline constexpr double kTickblinkMaxSeconds = 3600.0;

// The value of --seconds: seconds in (0, 3600]; std::invalid_argument saying so (with the text
// quoted) when `text` is not one.
double Parse_Tickblink_Seconds(const std::string& text);

// Boots `machine` (tickblink, with its variable `counter`), runs it for `seconds` and returns
// the report.
std::string Run_Tickblink(Machine& machine, double seconds);

}  // namespace sim::bench
