#include "sim/bench/bench_cli.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <vector>

#include "sim/bench/csv_lines.h"
#include "sim/bench/demo_session.h"
#include "sim/bench/operator_console.h"
#include "sim/bench/pty_output.h"
#include "sim/plant/motor_file.h"

namespace sim::bench {
namespace {

std::string Usage(std::string_view program, const std::string& extra) {
  std::string p(program);
  return "usage:\n"
         "  " +
         p +
         " run [--seconds S | --ticks N] [options]\n"
         "  " +
         p +
         " replay --encoder ENC.csv --trace TRACE.jsonl [--writes WRITES.csv]\n"
         "        [--set NAME=VALUE[@N]]... [--telemetry LINES.bin]\n"
         "  " +
         p +
         " demo [--out DIR]\n"
         "\n"
         "run options:\n"
         "  --seconds S            simulated time after reset (default 5)\n"
         "  --ticks N              run exactly N ticks instead\n"
         "  --set NAME=VALUE[@N|@Ts]  operator write: before start-up, before tick N, or at\n"
         "                         the first tick at or after T seconds; NAME may be an element\n"
         "                         like theta[2][0] or P[1][1]\n"
         "  --writes FILE          operator writes from a CSV file (tick,name,value)\n"
         "  --telemetry FILE|-     the UART bytes exactly as sent\n"
         "  --trace FILE           one JSON object per tick\n"
         "  --csv FILE             one row per tick\n"
         "  --plot FILE.png|.svg   setpoints, measurements, command, estimates\n"
         "  --record-encoder FILE  the encoder readings of each tick, for replay\n"
         "  --motor FILE           motor parameters (name = value lines)\n"
         "  --motor-param NAME=VALUE  one motor parameter\n"
         "  --pty                  serve the telemetry on a pseudo-terminal (path printed)\n"
         "  --realtime             release ticks at 200 per wall second\n"
         "  --console [PATH]       operator commands while the run goes on (set NAME=VALUE,\n"
         "                         get NAME, watch NAME, pause, resume, quit, help): on\n"
         "                         standard input, answered on standard output, or on a\n"
         "                         Unix-domain socket at PATH"
         "  --quiet                no summary\n" +
         extra;
}

double Parse_Seconds(const std::string& text, const char* option) {
  double value = 0.0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() ||
      !std::isfinite(value) || value <= 0.0) {
    throw UsageError(std::string(option) + " '" + text + "': expected a number of seconds > 0");
  }
  return value;
}

uint64_t Parse_Count(const std::string& text, const char* option) {
  uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || value == 0) {
    throw UsageError(std::string(option) + " '" + text + "': expected a whole number > 0");
  }
  return value;
}

}  // namespace

int Bench_Main(int argc, char** argv, std::string_view program, CliHooks& hooks) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty() || args[0] == "-h" || args[0] == "--help") {
    std::fputs(Usage(program, hooks.extra_usage).c_str(), args.empty() ? stderr : stdout);
    return args.empty() ? 2 : 0;
  }
  const std::string command = args[0];
  try {
    if (command != "run" && command != "replay" && command != "demo") {
      throw UsageError("unknown command '" + command + "' (run, replay or demo)");
    }
    SessionConfig config;
    std::vector<std::string> sets, motor_params;
    std::string writes_path, encoder_path, motor_path, demo_dir = "build/demo";
    bool pty = false, realtime = false, quiet = false, seconds_given = false;
    std::optional<std::string> console_path;
    for (size_t n = 1; n < args.size(); n++) {
      const std::string& option = args[n];
      auto value = [&]() -> std::string {
        if (n + 1 >= args.size()) throw UsageError(option + " needs a value");
        return args[++n];
      };
      const bool in_run = command == "run", in_replay = command == "replay";
      if (option == "--seconds" && in_run) {
        config.seconds = Parse_Seconds(value(), "--seconds");
        seconds_given = true;
      } else if (option == "--ticks" && in_run) {
        config.ticks = Parse_Count(value(), "--ticks");
      } else if (option == "--set" && (in_run || in_replay)) {
        sets.push_back(value());
      } else if (option == "--writes" && (in_run || in_replay)) {
        writes_path = value();
      } else if (option == "--telemetry" && (in_run || in_replay)) {
        config.telemetry_path = value();
      } else if (option == "--trace" && (in_run || in_replay)) {
        config.trace_path = value();
      } else if (option == "--csv" && in_run) {
        config.csv_path = value();
      } else if (option == "--record-encoder" && in_run) {
        config.record_encoder_path = value();
      } else if (option == "--plot" && in_run) {
        config.plot_path = value();
      } else if (option == "--motor" && in_run) {
        motor_path = value();
      } else if (option == "--motor-param" && in_run) {
        motor_params.push_back(value());
      } else if (option == "--encoder" && in_replay) {
        encoder_path = value();
      } else if (option == "--pty" && in_run) {
        pty = true;
      } else if (option == "--realtime" && in_run) {
        realtime = true;
      } else if (option == "--console" && in_run) {
        // The path is optional: standard input without one.
        const bool path_follows = n + 1 < args.size() && args[n + 1].rfind("--", 0) != 0;
        console_path = path_follows ? value() : std::string();
      } else if (option == "--out" && command == "demo") {
        demo_dir = value();
      } else if (option == "--quiet") {
        quiet = true;
      } else if (!hooks.extra_option || !hooks.extra_option(option, value)) {
        throw UsageError("unknown option '" + option + "' for " + command);
      }
    }
    if (config.ticks && seconds_given) throw UsageError("give --seconds or --ticks, not both");
    if (command == "run" && !config.ticks && !seconds_given) config.seconds = 5.0;
    if (command == "replay") {
      if (encoder_path.empty()) throw UsageError("replay needs --encoder ENC.csv");
      if (config.trace_path.empty()) throw UsageError("replay needs --trace TRACE.jsonl");
    }

    try {
      if (!motor_path.empty()) config.motor = sim::plant::load_motor_file(motor_path, config.motor);
      for (const std::string& p : motor_params) {
        const size_t eq = p.find('=');
        if (eq == std::string::npos) {
          throw UsageError("--motor-param '" + p + "': expected NAME=VALUE");
        }
        config.motor.set_param(p.substr(0, eq), p.substr(eq + 1));
      }
    } catch (const sim::plant::ParamError& e) {
      throw UsageError(std::string("motor parameter: ") + e.what());
    }

    std::unique_ptr<Machine> machine = hooks.make_machine();
    if (command == "demo") {
      return Run_Demo(*machine, demo_dir, hooks.before_session, hooks.after_session);
    }
    if (!writes_path.empty()) config.writes = Load_Writes(*machine, writes_path);
    for (const std::string& set : sets) {
      try {
        config.writes.push_back(Parse_Set(*machine, set, command == "run"));
      } catch (const std::invalid_argument& e) {
        throw UsageError(e.what());
      }
    }
    if (command == "replay") {
      config.replay = Load_Encoder_File(encoder_path);
      config.title = "replay of " + encoder_path;
    }
    config.progress = true;

    std::unique_ptr<PtyOutput> pty_out;
    if (pty || realtime) {
      pty_out = std::make_unique<PtyOutput>(pty, realtime);
      if (pty) std::fprintf(stderr, "telemetry on %s\n", pty_out->path().c_str());
      config.telemetry_sink = [&](const std::string& bytes, double time_s) {
        pty_out->send(bytes, time_s);
      };
    }
    std::unique_ptr<OperatorConsole> console;
    if (console_path) {
      if (console_path->empty() && (config.telemetry_path == "-" || config.trace_path == "-")) {
        throw UsageError(
            "--console on standard input answers on standard output, which an "
            "output already uses: give the console a socket path");
      }
      console = std::make_unique<OperatorConsole>(*console_path);
      std::fprintf(stderr, "console on %s\n", console->where().c_str());
      config.at_tick_start = [&](uint64_t tick) { console->at_tick_start(*machine, tick); };
      config.at_tick_end = [&](uint64_t tick) { console->at_tick_end(*machine, tick); };
      config.stop_requested = [&] { return console->quit_requested(); };
    }
    if (hooks.before_session) hooks.before_session(*machine, config);
    const SessionResult result = Run_Session(*machine, config);
    if (hooks.after_session) hooks.after_session(*machine, result);
    if (!quiet) std::fputs(Summary(config, result).c_str(), stderr);
    if (pty_out && pty_out->dropped()) {
      std::fprintf(stderr, "  pseudo-terminal: %llu bytes nobody read in time were dropped\n",
                   static_cast<unsigned long long>(pty_out->dropped()));
    }
    return 0;
  } catch (const UsageError& e) {
    std::fprintf(stderr, "%s: %s\n(%s --help shows the usage)\n", std::string(program).c_str(),
                 e.what(), std::string(program).c_str());
    return 2;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", std::string(program).c_str(), e.what());
    return 1;
  }
}

}  // namespace sim::bench
