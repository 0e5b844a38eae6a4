// motorctl-telemetry: reads the bench's telemetry lines from a serial device, a pseudo-terminal,
// a file or standard input, and writes them as CSV, raw bytes and a plot.
#include <unistd.h>

#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "common/files/standard_streams.h"
#include "tools/telemetry/console.h"
#include "tools/telemetry/options.h"
#include "tools/telemetry/telemetry_run.h"

namespace {

int Telemetry_Main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  telemetry::Options options;
  try {
    options = telemetry::parse_options(args);
  } catch (const telemetry::UsageError& error) {
    std::cerr << "motorctl-telemetry: " << error.what() << "\n"
              << "Try 'motorctl-telemetry --help'.\n";
    return telemetry::kExitUsage;
  }
  if (options.help) {
    std::cout << telemetry::usage_text();
    return telemetry::kExitDone;
  }
  if (options.version) {
    std::cout << "motorctl-telemetry " BENCH_VERSION "\n";
    return telemetry::kExitDone;
  }
  telemetry::Console console(isatty(STDERR_FILENO) == 1);
  try {
    return telemetry::run_telemetry(options, console);
  } catch (const std::exception& error) {
    console.message(std::string("unexpected failure: ") + error.what());
    return telemetry::kExitRuntime;
  }
}

}  // namespace

int main(int argc, char** argv) {
  return files::Checked_Exit_Status("motorctl-telemetry", Telemetry_Main(argc, argv));
}
