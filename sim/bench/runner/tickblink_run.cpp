#include "sim/bench/runner/tickblink_run.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "sim/bench/machine/machine.h"
#include "sim/bench/machine/variable_values.h"
#include "sim/chip/chip.h"
#include "sim/input/quoted_text.h"

namespace sim::bench {

double Parse_Tickblink_Seconds(const std::string& text) {
  double seconds = 0.0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
  if (error != std::errc() || end != text.data() + text.size() || !(seconds > 0.0) ||
      seconds > kTickblinkMaxSeconds) {
    throw std::invalid_argument("--seconds " + sim::input::Quoted(text) +
                                ": expected seconds in (0, 3600]");
  }
  return seconds;
}

std::string Run_Tickblink(Machine& machine, double seconds) {
  const VarInfo* counter = machine.find("counter");
  if (!counter) throw std::runtime_error("the firmware has no variable counter");
  machine.boot();
  sim::chip::Chip& chip = machine.chip();
  const double hz = chip.system_clock_hz();
  // Start-up's own pin writes (the LEDs set low) are no blinking.
  const size_t events_before = chip.pin_events().size();
  machine.run(static_cast<uint64_t>(std::llround(seconds * hz)));

  std::string report;
  char line[128];
  std::snprintf(line, sizeof line, "PF1 edges (clock %.0f Hz):\n", hz);
  report += line;
  const auto& events = chip.pin_events();
  for (size_t n = events_before; n < events.size(); n++) {
    const sim::chip::PinEvent& e = events[n];
    if (e.port != 'F' || e.pin != 1) continue;
    std::snprintf(line, sizeof line, "  %10.6f s  clock %12llu  PF1 %s\n",
                  static_cast<double>(e.clock) / hz, static_cast<unsigned long long>(e.clock),
                  e.level ? "high" : "low");
    report += line;
  }
  std::snprintf(line, sizeof line, "ticks: %llu\ncounter = %.1f\n",
                static_cast<unsigned long long>(machine.ticks()),
                As_Double(machine.read_raw(*counter, 0)));
  report += line;
  return report;
}

}  // namespace sim::bench
