// motorctl-pil: the bench of motorctl-sim, with the real ARM image on the emulated core in place
// of the host build. Same commands, options and outputs, plus the image to run, a report of what
// the run measured, a flood on the serial receive line and a gdb stub.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>

#include "common/files/standard_streams.h"
#include "pil/default_image.h"
#include "pil/emulated_machine.h"
#include "pil/gdb_stub.h"
#include "pil/image_kind.h"
#include "pil/pil_report.h"
#include "pil/sweep_tick_meter.h"
#include "sim/bench/cli/bench_cli.h"
#include "sim/bench/machine/motorctl_variables.h"
#include "sim/bench/outputs/output_file.h"
#include "sim/bench/outputs/stop_signals.h"
#include "sim/sweep/sweep_main.h"

namespace {

// The machine owns its debugger stub, so the stub goes before the core it serves.
class DebuggableMachine : public pil::EmulatedMachine {
 public:
  using pil::EmulatedMachine::EmulatedMachine;
  std::unique_ptr<pil::GdbStub> stub;
};

constexpr const char* kOptions =
    "  --report FILE|-        what the run measured: memory, handler instructions and cycles,\n"
    "                         SysTick latency, stack high-water, emulation speed, and the\n"
    "                         tick handler's cycles by function\n"
    "  --rx-flood             bytes back to back on UART0's receive line for the whole run\n"
    "  --gdb [ADDRESS:]PORT   a gdb stub (loopback unless ADDRESS is given):\n"
    "                         gdb-multiarch IMAGE -ex 'target remote :PORT'\n"
    "  --gdb-wait             with --gdb: start only once a debugger has connected\n";

std::string Usage(const std::string& default_elf) {
  return "\nmotorctl-pil options:\n  --elf IMAGE            the firmware image (default: " +
         default_elf + ")\n" + kOptions;
}

std::string Read_Image_Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

int main(int argc, char** argv) {
  std::string elf = pil::Default_Image("motorctl.elf", MOTORCTL_DEFAULT_ELF);
  std::string report_path;
  bool rx_flood = false, gdb_wait = false;
  std::optional<std::string> gdb;
  DebuggableMachine* machine = nullptr;
  sim::bench::OutputFile report;
  std::chrono::steady_clock::time_point start;

  sim::bench::CliHooks hooks;
  hooks.extra_usage = Usage(elf);
  hooks.extra_option_names = {"--elf", "--report", "--rx-flood", "--gdb", "--gdb-wait"};
  hooks.extra_option = [&](names::OptionArgs& args) {
    const std::string& option = args.option();
    if (option == "--elf") {
      elf = args.file("IMAGE");
    } else if (option == "--report") {
      report_path = args.file();
    } else if (option == "--rx-flood") {
      rx_flood = true;
    } else if (option == "--gdb") {
      gdb = args.value();
      try {
        pil::Parse_Gdb_Endpoint(*gdb);  // a bad value fails before anything runs
      } catch (const std::exception& e) {
        throw sim::bench::UsageError(e.what());
      }
    } else if (option == "--gdb-wait") {
      gdb_wait = true;
    } else {
      return false;
    }
    return true;
  };
  hooks.extra_outputs = [&]() -> std::vector<sim::bench::NamedOutput> {
    if (report_path.empty()) return {};
    return {{"--report", report_path}};
  };
  hooks.extra_input = [&]() -> sim::bench::NamedOutput { return {"--elf", elf}; };
  hooks.make_machine = [&]() -> std::unique_ptr<sim::bench::Machine> {
    if (gdb_wait && !gdb) throw sim::bench::UsageError("--gdb-wait needs --gdb [ADDRESS:]PORT");
    std::unique_ptr<DebuggableMachine> made;
    try {
      made = std::make_unique<DebuggableMachine>(elf, sim::bench::Motorctl_Variables());
    } catch (const std::runtime_error& e) {
      // The LED demonstration has none of the servo's variables: point at its own program.
      if (pil::Image_Kind(elf) == pil::ImageKind::Tickblink) {
        throw std::runtime_error(std::string(e.what()) +
                                 "; this is the tickblink image: run it with tickblink-pil");
      }
      throw;
    }
    made->set_rx_flood(rx_flood);
    machine = made.get();
    return made;
  };
  hooks.before_session = [&](sim::bench::Machine&, sim::bench::SessionConfig& config) {
    config.title += " (" + elf + " on the emulated Cortex-M4)";
    config.held_seconds = [&] { return machine->emulator().debugger_held_seconds(); };
    if (!report_path.empty()) machine->emulator().enable_tick_profile();
    // Opened before the run, so a bad path fails before a long one.
    if (!report_path.empty()) report = sim::bench::OutputFile("report", report_path);
    if (gdb) {
      // A stop signal ends the run at its next tick even while the debugger holds the core.
      machine->emulator().set_debugger_give_up(
          [] { return sim::bench::StopSignals::received() != 0; });
      machine->stub = std::make_unique<pil::GdbStub>(machine->emulator().debug_target(),
                                                     pil::Parse_Gdb_Endpoint(*gdb));
      const pil::GdbEndpoint endpoint = pil::Parse_Gdb_Endpoint(*gdb);
      std::fprintf(stderr, "gdb stub on %s:%u: gdb-multiarch %s -ex 'target remote %s:%u'\n",
                   endpoint.host.c_str(), machine->stub->port(), elf.c_str(), endpoint.host.c_str(),
                   machine->stub->port());
      if (gdb_wait) {
        std::fputs("waiting for the debugger to connect\n", stderr);
        machine->stub->wait_for_debugger([] { return sim::bench::StopSignals::received() != 0; });
      }
    }
    start = std::chrono::steady_clock::now();
  };
  hooks.after_session = [&](sim::bench::Machine&, const sim::bench::SessionResult& result) {
    if (report_path.empty()) return;
    pil::RunFigures figures;
    figures.boot_clocks = result.boot_clocks;
    figures.wall_seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    figures.rx_flood = rx_flood;
    report.append(pil::Pil_Report(*machine, figures));
    report.commit();
  };
  sim::sweep::SweepHooks sweep;
  sweep.machine_metrics = pil::Sweep_Tick_Metrics();
  sweep.meter = [](sim::bench::Machine& m) {
    return pil::Make_Sweep_Tick_Meter(static_cast<pil::EmulatedMachine&>(m));
  };
  // A sweep's results belong to the image that made them: its bytes are part of the sweep's hash.
  sweep.identity = [&] { return "motorctl-pil\n" + Read_Image_Bytes(elf); };
  return files::Checked_Exit_Status(
      "motorctl-pil", sim::sweep::Bench_Or_Sweep_Main(argc, argv, "motorctl-pil", hooks, sweep));
}
