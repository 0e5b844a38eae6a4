// motorctl-sim: the control firmware built for the host, on the virtual chip with the motor
// plant, or replaying recorded encoder readings.
#include "board/state_table.h"
#include "common/files/standard_streams.h"
#include "sim/bench/cli/bench_cli.h"
#include "sim/bench/machine/host_machine.h"
#include "sim/sweep/sweep_main.h"

int motorctl_main();
extern "C" void SysTickIntHandler();
extern "C" void UART0IntHandler();

int main(int argc, char** argv) {
  sim::bench::CliHooks hooks;
  hooks.make_machine = [] {
    return std::make_unique<sim::bench::HostMachine>(
        sim::bench::FirmwareImage{motorctl_main, SysTickIntHandler, UART0IntHandler,
                                  state_table::entries(), state_table::restore_start_values});
  };
  hooks.before_session = [](sim::bench::Machine&, sim::bench::SessionConfig& config) {
    config.title += " (host build on the virtual chip)";
  };
  sim::sweep::SweepHooks sweep;
  return files::Checked_Exit_Status(
      "motorctl-sim", sim::sweep::Bench_Or_Sweep_Main(argc, argv, "motorctl-sim", hooks, sweep));
}
