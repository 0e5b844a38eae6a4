// tickblink-sim: the LED demonstration built for the host, on the virtual chip. Prints every
// level change of PF1 with its time and the final value of `counter`.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>

#include "board/state_table.h"
#include "sim/bench/host_machine.h"
#include "sim/bench/variable_values.h"
#include "sim/chip/chip.h"
#include "tools/names/closest_name.h"

int tickblink_main();
extern "C" void SysTickIntHandler();

namespace {

int Usage_Error(const std::string& message) {
  std::fprintf(stderr, "tickblink-sim: %s\nTry 'tickblink-sim --help'.\n", message.c_str());
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = 0.1;
  for (int n = 1; n < argc; n++) {
    const std::string option = argv[n];
    if ((option == "--seconds") && n + 1 < argc) {
      const std::string text = argv[++n];
      const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
      if (error != std::errc() || end != text.data() + text.size() || !(seconds > 0.0) ||
          seconds > 3600.0) {
        return Usage_Error("--seconds '" + text + "': expected seconds in (0, 3600]");
      }
    } else if (option == "-h" || option == "--help") {
      std::puts(
          "usage: tickblink-sim [--seconds S]   (default 0.1)\n"
          "Runs tickblink on the virtual chip and prints every level change of PF1.");
      return 0;
    } else if (option == "--version") {
      std::puts("tickblink-sim " BENCH_VERSION);
      return 0;
    } else if (option == "--seconds") {
      return Usage_Error("--seconds needs a value");
    } else {
      return Usage_Error("unknown option '" + option + "'" +
                         names::did_you_mean(option, {"--seconds", "--help", "--version"}));
    }
  }
  try {
    sim::bench::HostMachine machine({tickblink_main, SysTickIntHandler, nullptr,
                                     state_table::entries(), state_table::restore_start_values});
    machine.boot();
    sim::chip::Chip& chip = machine.chip();
    const double hz = chip.system_clock_hz();
    const size_t events_before = chip.pin_events().size();
    machine.run(static_cast<uint64_t>(std::llround(seconds * hz)));
    std::printf("PF1 edges (clock %.0f Hz):\n", hz);
    const auto& events = chip.pin_events();
    for (size_t n = events_before; n < events.size(); n++) {
      const sim::chip::PinEvent& e = events[n];
      if (e.port != 'F' || e.pin != 1) continue;
      std::printf("  %10.6f s  clock %12llu  PF1 %s\n", static_cast<double>(e.clock) / hz,
                  static_cast<unsigned long long>(e.clock), e.level ? "high" : "low");
    }
    const sim::bench::VarInfo* counter = machine.find("counter");
    std::printf("ticks: %llu\ncounter = %.1f\n", static_cast<unsigned long long>(machine.ticks()),
                sim::bench::As_Double(machine.read_raw(*counter, 0)));
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tickblink-sim: %s\n", e.what());
    return 1;
  }
}
