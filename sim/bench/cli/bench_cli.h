// The command line of the bench programs: `run`, `replay` and `demo`, shared by motorctl-sim
// (the host build) and motorctl-pil (the ARM image in the emulator), which differ only in the
// machine they run and a few options of their own.
#pragma once

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "common/names/option_args.h"
#include "sim/bench/machine/machine.h"
#include "sim/bench/outputs/output_file.h"
#include "sim/bench/runner/session.h"

namespace sim::bench {

// A bad command line: the program prints it with a hint at --help and exits with status 2. The
// hooks throw it for their own options too.
struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct CliHooks {
  // Makes the machine, once all options are read.
  std::function<std::unique_ptr<Machine>()> make_machine;
  // Takes an option of the program's own, `args.option()`, with its value from `args.file()` or
  // `args.value()` (which throw names::OptionError when it is missing). Returns false for an
  // option it does not know.
  std::function<bool(names::OptionArgs& args)> extra_option;
  std::vector<std::string> extra_option_names;  // for suggesting one in place of a misspelt one
  std::string extra_usage;
  // The program's own outputs, checked with the bench's for two naming one file.
  std::function<std::vector<NamedOutput>()> extra_outputs;
  // The program's own input file (the option and its path), which no output may name.
  std::function<NamedOutput()> extra_input;
  // Around the session: a debugger stub, a report.
  std::function<void(Machine&, SessionConfig&)> before_session;
  std::function<void(Machine&, const SessionResult&)> after_session;
};

// Runs the program; returns the exit status (0 done, 1 failed while running, 2 bad usage,
// 128 + the signal when SIGINT, SIGTERM or SIGHUP ended the run early).
int Bench_Main(int argc, char** argv, std::string_view program, CliHooks& hooks);

}  // namespace sim::bench
