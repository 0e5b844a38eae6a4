/*
 * Turns the argument vector into one session of the bench and an exit status. The options are
 * gathered into a SessionConfig and some local strings, checked against each other, and then used
 * to build the machine and, where asked for, the pseudo-terminal, the operator console and the
 * live view. Those helpers reach the session as callbacks in the config that capture locals by
 * reference, so the session must run while those locals are alive. Failures travel as exceptions
 * to the handlers at the end, which choose the message and the status. CliHooks lets a program add
 * its own options, files and work around the session to the same path.
 */
#include "sim/bench/cli/bench_cli.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <vector>

#include "common/files/standard_streams.h"
#include "common/names/closest_name.h"
#include "common/names/option_args.h"
#include "sim/bench/cli/demo_session.h"
#include "sim/bench/cli/operator_console.h"
#include "sim/bench/cli/pty_output.h"
#include "sim/bench/live/live_bench.h"
#include "sim/bench/outputs/stop_signals.h"
#include "sim/bench/runner/csv_lines.h"
#include "sim/bench/runner/run_limits.h"
#include "sim/input/quoted_text.h"
#include "sim/plant/motor_file.h"
#include "sim/plant/motor_plant.h"
#include "tools/plot/plot.h"

namespace sim::bench {
namespace {

// Every command of the bench programs, the sweep's among them (sim/sweep takes those).
constexpr const char* kCommandList = "run, replay, demo, sweep, sweep-merge and sweep-plot";

// Serves --help on standard output and the empty command line on standard error. The program's own
// text in `extra` comes last, after the shared options. The figures in the text, such as the
// default of 5 seconds, are plain literals, so a change to the default in Bench_Main has to be
// made here by hand as well.
std::string Usage(std::string_view program, const std::string& extra) {
  std::string p(program);
  return "usage:\n"
         "  " +
         p +
         " run [--seconds S | --ticks N] [options]\n"
         "  " +
         p +
         " replay --encoder ENC.csv [--writes WRITES.csv] [--set NAME=VALUE[@N|@Ts]]...\n"
         "        [--trace TRACE.jsonl] [--telemetry LINES.bin] [--csv FILE] [--plot FILE]\n"
         "        (at least one output)\n"
         "  " +
         p +
         " demo [--out DIR] [--quiet]\n"
         "  " +
         p + " sweep SPEC.toml --out DIR [--jobs N]   many runs from one spec (" + p +
         " sweep --help)\n"
         "\n"
         "run options:\n"
         "  --seconds S            simulated time after reset (default 5): the run has the ticks\n"
         "                         due by then, 200 a second (tick k is due k x 4.999995 ms\n"
         "                         after reset), the same count on host and emulator; each\n"
         "                         starts as much after it is due as start-up took, so the\n"
         "                         last may start just past S\n"
         "  --ticks N              run exactly N ticks instead\n"
         "  --set NAME=VALUE[@N|@Ts]  operator write: before start-up, before tick N, or before\n"
         "                         the tick due nearest T seconds after reset (the same tick on\n"
         "                         host and emulator); NAME may be an element like theta[2][0]\n"
         "                         or P[1][1]\n"
         "  --writes FILE          operator writes from a CSV file (tick,name,value)\n"
         "  --telemetry FILE|-     the UART bytes exactly as sent\n"
         "  --trace FILE|-         one JSON object per tick\n"
         "  --csv FILE|-           one row per tick\n"
         "  --plot FILE.png|.svg|.pdf  setpoints, measurements, command, estimates; give it\n"
         "                         again for another file or format\n"
         "  --record-encoder FILE|-  the encoder readings of each tick, for replay\n"
         "  --motor FILE           motor parameters (name = value lines)\n"
         "  --motor-param NAME=VALUE  one motor parameter\n"
         "  --pty                  serve the telemetry on a pseudo-terminal (path printed)\n"
         "  --realtime             release ticks at 200 per wall second (the default with\n"
         "                         --console or --serve, so commands and pages find the run)\n"
         "  --fast                 with --console or --serve: as fast as the host runs instead\n"
         "  --console [PATH]       operator commands while the run goes on (set NAME=VALUE,\n"
         "                         get NAME, watch NAME, list, pause, resume, quit, help): on\n"
         "                         standard input, answered on standard output (the\n"
         "                         terminal is the console's then: no progress line), or on\n"
         "                         a Unix-domain socket at PATH (mode 0600: only your user,\n"
         "                         and root, may connect; one client at a time)\n"
         "  --what-if fresh-velocity  not the bench as built: the QEI speed register gives the\n"
         "                         edges of the last tick x 200 every tick, in place of the\n"
         "                         count of the last one-second period (named in the summary\n"
         "                         and the plot title)\n"
         "  --serve [ADDRESS:]PORT  a live view of every tick in the browser (loopback unless\n"
         "                         ADDRESS is given; port 0 picks a free one)\n"
         "  --quiet                no summary\n"
         "\n"
         "An option's value follows it or an '=' (--seconds 2, --seconds=2); a value is never\n"
         "taken from the next option, so name a FILE that starts with '-' as ./-name.\n"
         "A FILE that is a FIFO, a terminal, a device or a socket is written in place; a regular\n"
         "file is written under a temporary name and renamed when the run ends. SIGINT, SIGTERM\n"
         "or SIGHUP ends a run after the current tick with every output complete (exit status\n"
         "128 + the signal); a second one ends it at once.\n" +
         extra;
}

// Strict parse of a duration: the whole text must be the number, with nothing before or after it.
// `option` serves only to name the culprit in the message.
double Parse_Seconds(const std::string& text, const char* option) {
  double value = 0.0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first character it cannot use, so "2s" leaves `end` at the s and is
  // refused. It also reads "inf" and "nan" as numbers, which is why the finite test is needed
  // besides the sign test.
  if (text.empty() || error != std::errc() || end != text.data() + text.size() ||
      !std::isfinite(value) || value <= 0.0) {
    throw UsageError(std::string(option) + " " + sim::input::Quoted(text) +
                     ": expected a number of seconds > 0");
  }
  // The limit itself is allowed. The message spells out 3600, so it has to follow if
  // kMaxRunSeconds changes.
  if (value > kMaxRunSeconds) {
    throw UsageError(std::string(option) + " " + sim::input::Quoted(text) +
                     ": a run is at most 3600 seconds (one hour of simulated time)");
  }
  return value;
}

// Reads into an unsigned type, for which from_chars accepts no minus sign: "-3" is an error rather
// than a huge count. "1.5" stops at the point, and a number too large for 64 bits sets `error`.
uint64_t Parse_Count(const std::string& text, const char* option) {
  uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || value == 0) {
    throw UsageError(std::string(option) + " " + sim::input::Quoted(text) +
                     ": expected a whole number > 0");
  }
  // Tested apart from the syntax so that a well-formed but excessive count is told the real limit.
  if (value > kMaxRunTicks) {
    throw UsageError(std::string(option) + " " + sim::input::Quoted(text) + ": a run is at most " +
                     std::to_string(kMaxRunTicks) + " ticks (one hour of simulated time)");
  }
  return value;
}

// The options each command takes, for suggesting one in place of a misspelt option.
std::vector<std::string> Options_Of(const std::string& command) {
  // These lists only feed suggestions; what a command accepts is decided by the option chain in
  // Bench_Main. An option added there needs its name here too, or a misspelling of it finds no
  // match.
  if (command == "demo") return {"--out", "--quiet"};
  std::vector<std::string> common = {"--set", "--writes", "--telemetry", "--trace",
                                     "--csv", "--plot",   "--quiet"};
  if (command == "replay") {
    common.push_back("--encoder");
  } else {
    // This branch stands for run: the callers pass only run, replay or demo, and the other two are
    // dealt with above.
    for (const char* o : {"--seconds", "--ticks", "--record-encoder", "--motor", "--motor-param",
                          "--pty", "--realtime", "--fast", "--what-if", "--serve", "--console"}) {
      common.push_back(o);
    }
  }
  return common;
}

// An option where the command should be: the command that takes it, with the line as given.
std::string No_Command(std::string_view program, const std::vector<std::string>& args) {
  // Cuts "--seconds=2" to "--seconds"; without an '=' find gives npos and the whole argument is
  // kept. args[0] exists because Bench_Main returns early on an empty command line.
  const std::string option = args[0].substr(0, args[0].find('='));
  // The order settles options that several commands share: --trace belongs to run and replay and
  // suggests run, while --encoder reaches replay and --out reaches demo.
  for (const char* command : {"run", "replay", "demo"}) {
    const std::vector<std::string> options = Options_Of(command);
    if (std::find(options.begin(), options.end(), option) == options.end()) continue;
    std::string line = std::string(program) + " " + command;
    for (const std::string& arg : args) line += " " + arg;
    // Keeps the suggestion to 72 characters: a line of 80 is cut to its first 69 and gets three
    // dots.
    if (line.size() > 72) line = line.substr(0, 69) + "...";
    return "no command before " + sim::input::Quoted(args[0]) + " (did you mean '" + line +
           "'?); the commands are " + kCommandList;
  }
  // Options known only to the hooks end here as well, since Options_Of does not list them.
  return "no command before " + sim::input::Quoted(args[0]) + "; the commands are " + kCommandList;
}

}  // namespace

// hooks.make_machine must be set, as it is called without a test; the other hooks called here are
// tested first and may be left empty.
int Bench_Main(int argc, char** argv, std::string_view program, CliHooks& hooks) {
  // Leaves out argv[0], since messages use `program` for the name. The range starts at argv + 1,
  // so argc must be at least 1.
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) {
    std::fputs(Usage(program, hooks.extra_usage).c_str(), stderr);
    return 2;
  }
  // --help and --version answer wherever they stand, before anything else is checked.
  for (const std::string& arg : args) {
    if (arg == "-h" || arg == "--help") {
      files::Put(stdout, Usage(program, hooks.extra_usage));
      return 0;
    }
    if (arg == "--version") {
      std::printf("%s %s\n", std::string(program).c_str(), BENCH_VERSION);
      return 0;
    }
  }
  const std::string command = args[0];
  // A throw from here on destroys whatever was built inside the block, the console and the
  // pseudo-terminal included, before a handler prints its message.
  try {
    if (command.starts_with("-")) throw UsageError(No_Command(program, args));
    // The sweep commands are offered as suggestions although this function does not run them.
    if (command != "run" && command != "replay" && command != "demo") {
      throw UsageError("unknown command " + sim::input::Quoted(command) +
                       names::did_you_mean(command, {"run", "replay", "demo", "sweep",
                                                     "sweep-merge", "sweep-plot"}) +
                       "; the commands are " + kCommandList);
    }
    SessionConfig config;
    std::vector<std::string> sets, motor_params;
    std::string writes_path, encoder_path, motor_path, demo_dir = "build/demo";
    // seconds_given is kept apart because config.seconds alone does not tell a typed value from a
    // default.
    bool pty = false, realtime = false, fast = false, quiet = false, seconds_given = false;
    // Three states: no value means no console, an empty string means a console on standard input,
    // and anything else is the path of its socket.
    std::optional<std::string> console_path;
    std::optional<live::Endpoint> serve;
    // Starts at 1 to step over the command word.
    names::OptionArgs options(args, 1);
    while (options.next()) {
      const std::string& option = options.option();
      // Each branch below pairs an option with the commands that take it. An option of another
      // command, such as --seconds under replay, therefore falls through to the hook and then to
      // the unknown-option error. Repeating --set, --plot or --motor-param adds to a list, while
      // for --seconds or --csv the last one wins.
      const bool in_run = command == "run", in_replay = command == "replay";
      if (option == "--seconds" && in_run) {
        config.seconds = Parse_Seconds(options.value(), "--seconds");
        seconds_given = true;
      } else if (option == "--ticks" && in_run) {
        config.ticks = Parse_Count(options.value(), "--ticks");
      } else if (option == "--set" && (in_run || in_replay)) {
        // Kept as text for now: Parse_Set needs the machine to resolve the name, and the machine
        // is made only after the options are checked.
        sets.push_back(options.value());
      } else if (option == "--writes" && (in_run || in_replay)) {
        writes_path = options.file();
      } else if (option == "--telemetry" && (in_run || in_replay)) {
        config.telemetry_path = options.file();
      } else if (option == "--trace" && (in_run || in_replay)) {
        config.trace_path = options.file();
      } else if (option == "--csv" && (in_run || in_replay)) {
        config.csv_path = options.file();
      } else if (option == "--record-encoder" && in_run) {
        config.record_encoder_path = options.file();
      } else if (option == "--plot" && (in_run || in_replay)) {
        const std::string path = options.file();
        try {
          // Called only for what it throws, the returned format being dropped, so a path it
          // refuses stops the program before a run is spent on it.
          plot::format_for_path(path);
        } catch (const std::invalid_argument& e) {
          throw UsageError(std::string("--plot ") + e.what());
        }
        // Compares the spelling alone, so a.png and ./a.png both get past this loop. The plot
        // paths also join `outputs`, which Check_Outputs_Apart looks at later.
        for (const std::string& earlier : config.plot_paths) {
          if (earlier == path) throw UsageError("--plot " + path + " is given twice");
        }
        config.plot_paths.push_back(path);
      } else if (option == "--motor" && in_run) {
        motor_path = options.file();
      } else if (option == "--motor-param" && in_run) {
        motor_params.push_back(options.value());
      } else if (option == "--encoder" && in_replay) {
        encoder_path = options.file();
      } else if (option == "--pty" && in_run) {
        pty = true;
      } else if (option == "--what-if" && in_run) {
        // Only one name is accepted, and it must match exactly.
        const std::string what = options.value();
        if (what != "fresh-velocity") {
          throw UsageError("--what-if " + sim::input::Quoted(what) +
                           ": the one what-if is fresh-velocity");
        }
        config.what_if_fresh_velocity = true;
      } else if (option == "--realtime" && in_run) {
        realtime = true;
      } else if (option == "--fast" && in_run) {
        fast = true;
      } else if (option == "--console" && in_run) {
        // The path is optional: standard input without one.
        console_path = options.optional_file().value_or(std::string());
      } else if (option == "--serve" && in_run) {
        // Rethrown as a UsageError because a plain std::invalid_argument would land in the last
        // handler and give status 1 without the hint at --help.
        try {
          serve = live::parse_endpoint(options.value(), "--serve");
        } catch (const std::invalid_argument& e) {
          throw UsageError(e.what());
        }
      } else if (option == "--out" && command == "demo") {
        demo_dir = options.file("DIR");
      } else if (option == "--quiet") {
        quiet = true;
      } else if (!hooks.extra_option || !hooks.extra_option(options)) {
        // Reached when neither the chain above nor the program's hook took the option. The
        // candidates for a suggestion are the bench's names for this command together with the
        // program's own.
        std::vector<std::string> known = Options_Of(command);
        known.insert(known.end(), hooks.extra_option_names.begin(), hooks.extra_option_names.end());
        throw UsageError("unknown option " + sim::input::Quoted(option) + " for " + command +
                         names::did_you_mean(option, known));
      }
    }
    // Parse_Count refuses 0, so a tick count that was given tests true here.
    if (config.ticks && seconds_given) throw UsageError("give --seconds or --ticks, not both");
    if (realtime && fast) throw UsageError("give --realtime or --fast, not both");
    // A console or a live view run at the wall clock's pace, or the run would be over before
    // the operator typed a command or the page was opened.
    if ((console_path || serve) && !fast) realtime = true;
    // Set only when neither length was given, so that --ticks stays the one measure of the run
    // when it is used.
    if (command == "run" && !config.ticks && !seconds_given) config.seconds = 5.0;
    if (command == "replay") {
      if (encoder_path.empty()) throw UsageError("replay needs --encoder ENC.csv");
    }

    try {
      // The file is loaded before any --motor-param is applied, so a parameter on the command line
      // overrides the file wherever the two stand in the arguments.
      if (!motor_path.empty()) config.motor = sim::plant::load_motor_file(motor_path, config.motor);
      for (const std::string& p : motor_params) {
        // Splits at the first '=', so a further one would belong to the value.
        const size_t eq = p.find('=');
        if (eq == std::string::npos) {
          throw UsageError("--motor-param " + sim::input::Quoted(p) + ": expected NAME=VALUE");
        }
        // This inner handler blames the single parameter that was refused. The UsageError it
        // throws is no ParamError, so it passes the outer handler, which is left with errors of
        // the file and of the combined motor.
        try {
          config.motor.set_param(p.substr(0, eq), p.substr(eq + 1));
        } catch (const sim::plant::ParamError& e) {
          throw UsageError("--motor-param " + sim::input::Quoted(p) + ": " + e.what());
        }
      }
      // The motor the run would build, built now: parameters that are each fine but together
      // no motor the plant can integrate fail here, before anything runs.
      if (command == "run") sim::plant::MotorPlant check(config.motor, sim::plant::kBenchClockHz);
    } catch (const sim::plant::ParamError& e) {
      // Named by what set the motor: the file and every --motor-param given.
      std::string source = motor_path;
      // For a file and two parameters the source reads as the path, then --motor-param and the
      // first, then --motor-param and the second. Without a file there is no leading space.
      for (const std::string& p : motor_params) {
        source +=
            (source.empty() ? "" : " ") + std::string("--motor-param ") + sim::input::Quoted(p);
      }
      throw UsageError(source.empty() ? e.what() : source + ": " + e.what());
    }

    std::vector<NamedOutput> outputs;
    // The pairs hold pointers into config, so the paths are read in place. An empty path means the
    // option was not given.
    for (auto [option, path] :
         {std::pair{"--telemetry", &config.telemetry_path},
          std::pair{"--trace", &config.trace_path}, std::pair{"--csv", &config.csv_path},
          std::pair{"--record-encoder", &config.record_encoder_path}}) {
      if (!path->empty()) outputs.emplace_back(option, *path);
    }
    for (const std::string& path : config.plot_paths) outputs.emplace_back("--plot", path);
    if (hooks.extra_outputs) {
      for (const NamedOutput& output : hooks.extra_outputs()) outputs.push_back(output);
    }
    // Tested after the hooks have added theirs, so an output of the program's own is enough for a
    // replay.
    if (command == "replay" && outputs.empty()) {
      throw UsageError("replay needs an output: --trace, --telemetry, --csv or --plot");
    }
    std::vector<NamedOutput> inputs = {
        {"--writes", writes_path}, {"--encoder", encoder_path}, {"--motor", motor_path}};
    if (hooks.extra_input) inputs.push_back(hooks.extra_input());
    // Inputs that were not given have an empty path and are dropped, leaving real files to compare
    // with the outputs.
    std::erase_if(inputs, [](const NamedOutput& input) { return input.second.empty(); });
    // Runs before the machine exists, so a clash between files ends as a usage error with nothing
    // started.
    try {
      Check_Outputs_Apart(inputs, outputs);
    } catch (const OutputError& e) {
      throw UsageError(e.what());
    }

    // `program` is a string_view and need not end in a null character, while StopSignals takes a C
    // string. The copy is declared first, so it also outlives `signals`.
    const std::string program_name(program);
    StopSignals signals(program_name.c_str());
    // Declared before the console, the pseudo-terminal and the live view. Locals are destroyed in
    // reverse order, so the machine is still there while those are torn down.
    std::unique_ptr<Machine> machine = hooks.make_machine();
    // The demo leaves here with a status of its own. None of the config filled above is passed to
    // it, only the directory, the quiet flag and the two session hooks.
    if (command == "demo") {
      return Run_Demo(*machine, demo_dir, program, quiet, hooks.before_session,
                      hooks.after_session);
    }
    // Writes from the file come first in config.writes and those from --set are appended after
    // them, in the order given.
    if (!writes_path.empty()) config.writes = Load_Writes(*machine, writes_path);
    for (const std::string& set : sets) {
      try {
        config.writes.push_back(Parse_Set(*machine, set));
      } catch (const std::invalid_argument& e) {
        throw UsageError(e.what());
      }
    }
    if (command == "replay") {
      config.replay = Load_Encoder_File(encoder_path);
      config.title = std::string(program) + " replay of " + encoder_path;
    } else {
      // The title starts with the program's name and may still be extended or replaced before the
      // session starts.
      config.title = std::string(program) + " run";
    }
    // A console on standard input has the terminal: what is typed echoes on it and the answers
    // come on it, so the progress line is left off rather than run into them.
    config.progress = !(console_path && console_path->empty());
    // The console is given the same StopSignals::received further down, so the session and the
    // console refer to one source for the signal.
    config.stop_signal = &StopSignals::received;

    std::unique_ptr<PtyOutput> pty_out;
    // PtyOutput also carries the pacing, so one is made for a realtime run without --pty. In that
    // case no path is announced, but the telemetry still goes through send(). `realtime` may have
    // been switched on by --console or --serve above.
    if (pty || realtime) {
      pty_out = std::make_unique<PtyOutput>(pty, realtime);
      if (pty) std::fprintf(stderr, "telemetry on %s\n", pty_out->path().c_str());
      config.telemetry_sink = [&](const std::string& bytes, double time_s, double held_s) {
        pty_out->send(bytes, time_s, held_s);
      };
    }
    std::unique_ptr<OperatorConsole> console;
    if (console_path) {
      // A path of "-" stands for standard output.
      const bool stdout_taken = config.telemetry_path == "-" || config.trace_path == "-" ||
                                config.csv_path == "-" || config.record_encoder_path == "-";
      // Only a console on standard input collides with such an output, because its answers would
      // be mixed into the data. A console on a socket can run beside it.
      if (console_path->empty() && stdout_taken) {
        throw UsageError(
            "--console on standard input answers on standard output, which an "
            "output already uses: give the console a socket path");
      }
      console = std::make_unique<OperatorConsole>(*console_path, &StopSignals::received);
      std::fprintf(stderr, "console on %s\n", console->where().c_str());
      // These callbacks tie the console to both ends of a tick. They go through the unique_ptr
      // `console` itself, so it must stay filled until Run_Session returns.
      config.at_tick_start = [&](uint64_t tick) { console->at_tick_start(*machine, tick); };
      config.at_tick_end = [&](uint64_t tick, std::string_view telemetry) {
        console->at_tick_end(*machine, tick, telemetry);
      };
      // The way a quit typed at the console reaches the session: it asks through this callback
      // instead of being interrupted.
      config.stop_requested = [&] { return console->quit_requested(); };
    }
    std::unique_ptr<LiveBench> live_view;
    if (serve) {
      live_view = std::make_unique<LiveBench>(*serve, config.title);
      std::fprintf(stderr, "live view on %s\n", live_view->url().c_str());
      config.tick_sink = [&](const TickRecord& record) { live_view->tick(record); };
    }
    // Called once the config is complete and with write access to it, so a program can still
    // change any setting, the callbacks included.
    if (hooks.before_session) hooks.before_session(*machine, config);
    // Follows the hook, so the mark ends up at the end of the title even if the hook changed the
    // title or set the flag.
    if (config.what_if_fresh_velocity) config.title += ", WHAT-IF fresh velocity reading";
    const SessionResult result = Run_Session(*machine, config);
    // After this the console callbacks in config would follow a null pointer, so nothing below may
    // call them.
    console.reset();  // its last answers go out before the summary
    // Skipped when Run_Session throws, since there is no result to hand over.
    if (hooks.after_session) hooks.after_session(*machine, result);
    // The summary goes to standard output, unless an output already does.
    bool output_on_stdout = false;
    // Covers every named output, those of the hooks included. One "-" sends the summary to
    // standard error, so that data piped from standard output stays free of it.
    for (const NamedOutput& output : outputs) output_on_stdout |= output.second == "-";
    std::FILE* summary_stream = output_on_stdout ? stderr : stdout;
    if (!quiet) std::fputs(Summary(config, result).c_str(), summary_stream);
    // Also printed for a paced run without --pty, which has a PtyOutput too.
    if (pty_out && !quiet) std::fputs(pty_out->pacer().report().c_str(), summary_stream);
    // Not subject to --quiet, as it reports telemetry that was lost.
    if (pty_out && pty_out->dropped()) {
      std::fprintf(stderr, "  pseudo-terminal: %llu bytes nobody read in time were dropped\n",
                   static_cast<unsigned long long>(pty_out->dropped()));
    }
    // An output that failed outranks a signal: the status is 1 even if SIGINT ended the run as
    // well.
    if (!result.output_error.empty()) {
      std::fprintf(stderr, "%s: %s\n", program_name.c_str(), result.output_error.c_str());
      return 1;
    }
    // SIGINT is 2 and gives 130; SIGTERM is 15 and gives 143, as shells report them.
    return result.stop_signal ? 128 + result.stop_signal : 0;
  } catch (const LateWriteError& e) {
    // A --set is a usage error and says so as the others do; a writes file's row is bad input.
    std::fprintf(stderr, "%s: %s\n", std::string(program).c_str(), e.what());
    if (!e.on_command_line) return 1;
    std::fprintf(stderr, "Try '%s --help'.\n", std::string(program).c_str());
    return 2;
  } catch (const UsageError& e) {
    // The std::string copies supply the null terminator that %s needs and live until the call is
    // over.
    std::fprintf(stderr, "%s: %s\nTry '%s --help'.\n", std::string(program).c_str(), e.what(),
                 std::string(program).c_str());
    return 2;
  } catch (const names::OptionError& e) {
    // A type of its own, thrown by OptionArgs for example when a value is missing. It gets the
    // same message form and status as a UsageError.
    std::fprintf(stderr, "%s: %s\nTry '%s --help'.\n", std::string(program).c_str(), e.what(),
                 std::string(program).c_str());
    return 2;
  } catch (const std::exception& e) {
    // This handler must stay last, because std::exception would also catch the more specific types
    // above. What arrives here counts as a failure of the run rather than of the command line, so
    // there is no hint at --help.
    std::fprintf(stderr, "%s: %s\n", std::string(program).c_str(), e.what());
    return 1;
  }
}

}  // namespace sim::bench
