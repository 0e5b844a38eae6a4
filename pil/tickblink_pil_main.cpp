// tickblink-pil: the LED demonstration's ARM image on the emulated core, its peripherals the
// virtual chip. Prints what tickblink-sim prints: every level change of PF1 with its time and
// the final value of `counter`.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "common/files/standard_streams.h"
#include "common/names/closest_name.h"
#include "common/names/option_args.h"
#include "pil/default_image.h"
#include "pil/emulated_machine.h"
#include "pil/image_kind.h"
#include "sim/bench/runner/tickblink_run.h"
#include "sim/input/quoted_text.h"

namespace {

int Usage_Error(const std::string& message) {
  std::fprintf(stderr, "tickblink-pil: %s\nTry 'tickblink-pil --help'.\n", message.c_str());
  return 2;
}

int Tickblink_Pil(int argc, char** argv) {
  double seconds = sim::bench::kTickblinkDefaultSeconds;
  const std::string default_elf = pil::Default_Image("tickblink.elf", TICKBLINK_DEFAULT_ELF);
  std::string elf = default_elf;
  names::OptionArgs options(std::vector<std::string>(argv + 1, argv + argc));
  try {
    while (options.next()) {
      const std::string& option = options.option();
      if (option == "--seconds") {
        seconds = sim::bench::Parse_Tickblink_Seconds(options.value());
      } else if (option == "--elf") {
        elf = options.file("IMAGE");
      } else if (option == "-h" || option == "--help") {
        std::printf(
            "usage: tickblink-pil [--seconds S] [--elf IMAGE]\n"
            "Runs the tickblink image on the emulated Cortex-M4 and prints every level change of\n"
            "PF1 and the final counter.\n"
            "  --seconds S   how long, in seconds of the chip's clock (default 0.1, at most 3600)\n"
            "  --elf IMAGE   the image (default: %s)\n",
            default_elf.c_str());
        return 0;
      } else if (option == "--version") {
        std::puts("tickblink-pil " BENCH_VERSION);
        return 0;
      } else {
        return Usage_Error(
            "unknown option " + sim::input::Quoted(option) +
            names::did_you_mean(option, {"--seconds", "--elf", "--help", "--version"}));
      }
    }
  } catch (const names::OptionError& e) {
    return Usage_Error(e.what());
  } catch (const std::invalid_argument& e) {
    return Usage_Error(e.what());
  }
  try {
    std::unique_ptr<pil::EmulatedMachine> machine;
    try {
      machine = std::make_unique<pil::EmulatedMachine>(
          elf, std::vector<sim::bench::VarInfo>{{"counter", sim::bench::VarType::F64}});
    } catch (const std::runtime_error& e) {
      // The servo's image has none of the LED demonstration's variables: point at its program.
      if (pil::Image_Kind(elf) == pil::ImageKind::Motorctl) {
        throw std::runtime_error(std::string(e.what()) +
                                 "; this is the motorctl image: run it with motorctl-pil");
      }
      throw;
    }
    std::fputs(sim::bench::Run_Tickblink(*machine, seconds).c_str(), stdout);
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "tickblink-pil: %s\n", e.what());
    return 1;
  }
}

}  // namespace

int main(int argc, char** argv) {
  return files::Checked_Exit_Status("tickblink-pil", Tickblink_Pil(argc, argv));
}
