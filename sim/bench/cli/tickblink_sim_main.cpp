// tickblink-sim: the LED demonstration built for the host, on the virtual chip. Prints every
// level change of PF1 with its time and the final value of `counter`.
#include <cstdio>
#include <string>
#include <vector>

#include "board/state_table.h"
#include "common/files/standard_streams.h"
#include "common/names/closest_name.h"
#include "common/names/option_args.h"
#include "sim/bench/machine/host_machine.h"
#include "sim/bench/runner/tickblink_run.h"
#include "sim/input/quoted_text.h"

int tickblink_main();
extern "C" void SysTickIntHandler();

namespace {

int Usage_Error(const std::string& message) {
  std::fprintf(stderr, "tickblink-sim: %s\nTry 'tickblink-sim --help'.\n", message.c_str());
  return 2;
}

int Tickblink_Sim(int argc, char** argv) {
  double seconds = sim::bench::kTickblinkDefaultSeconds;
  names::OptionArgs options(std::vector<std::string>(argv + 1, argv + argc));
  try {
    while (options.next()) {
      const std::string& option = options.option();
      if (option == "--seconds") {
        seconds = sim::bench::Parse_Tickblink_Seconds(options.value());
      } else if (option == "-h" || option == "--help") {
        std::puts(
            "usage: tickblink-sim [--seconds S]   (default 0.1)\n"
            "Runs tickblink on the virtual chip and prints every level change of PF1.");
        return 0;
      } else if (option == "--version") {
        std::puts("tickblink-sim " BENCH_VERSION);
        return 0;
      } else {
        return Usage_Error("unknown option " + sim::input::Quoted(option) +
                           names::did_you_mean(option, {"--seconds", "--help", "--version"}));
      }
    }
  } catch (const names::OptionError& e) {
    return Usage_Error(e.what());
  } catch (const std::invalid_argument& e) {
    return Usage_Error(e.what());
  }
  try {
    sim::bench::HostMachine machine({tickblink_main, SysTickIntHandler, nullptr,
                                     state_table::entries(), state_table::restore_start_values});
    std::fputs(sim::bench::Run_Tickblink(machine, seconds).c_str(), stdout);
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tickblink-sim: %s\n", e.what());
    return 1;
  }
}

}  // namespace

int main(int argc, char** argv) {
  return files::Checked_Exit_Status("tickblink-sim", Tickblink_Sim(argc, argv));
}
