// What a processor-in-the-loop run measured of the real image, for a person: memory use, the
// tick handler's instructions and estimated cycles against the tick period, the worst SysTick
// latency, the stack's high-water mark, and how fast the emulation ran. One `name: value` line
// each; then, when the emulator profiled the ticks, the table of where their cycles went.
#pragma once

#include <cstdint>
#include <string>

#include "pil/emulated_machine.h"

namespace pil {

struct RunFigures {
  uint64_t boot_clocks = 0;   // reset to the idle loop
  double wall_seconds = 0.0;  // of the session, boot included
  bool rx_flood = false;
};

std::string Pil_Report(EmulatedMachine& machine, const RunFigures& run);

// The SysTick handler's cycles by function, for the worst tick and as the mean of all ticks,
// largest first; functions that never ran in a tick are left out.
std::string Tick_Profile_Table(const TickProfile& profile);

}  // namespace pil
