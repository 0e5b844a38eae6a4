#include "sim/sweep/sweep_main.h"

#include <unistd.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>

#include "common/files/standard_streams.h"
#include "common/names/closest_name.h"
#include "common/names/option_args.h"
#include "common/names/signal_name.h"
#include "sim/bench/outputs/stop_signals.h"
#include "sim/input/quoted_text.h"
#include "sim/sweep/case_plan.h"
#include "sim/sweep/case_run.h"
#include "sim/sweep/results_dir.h"
#include "sim/sweep/sweep_merge.h"
#include "sim/sweep/sweep_summary.h"
#include "sim/sweep/worker_pool.h"
#include "tools/sweep_plot/sweep_plot_main.h"

namespace sim::sweep {
namespace {

using sim::bench::UsageError;

std::string Usage(std::string_view program) {
  const std::string p(program);
  return "usage:\n"
         "  " +
         p +
         " sweep SPEC.toml --out DIR [--jobs N] [--shard I/N]\n"
         "  " +
         p +
         " sweep --resume DIR [--jobs N]\n"
         "  " +
         p +
         " sweep --list SPEC.toml\n"
         "  " +
         p +
         " sweep --case K SPEC.toml [run options]\n"
         "  " +
         p +
         " sweep-merge --out DIR SHARD_DIR...\n"
         "  " +
         p +
         " sweep-plot RESULTS.csv --x AXIS [--y AXIS] --metric NAME --out FILE\n"
         "\n"
         "A sweep runs the base run of SPEC.toml once per case, each case a point of its axes\n"
         "(motor parameters, control variables, the what-if), and writes one row per case to\n"
         "DIR/results.csv: the case number, its axis values, ok or failed, its metrics and why it\n"
         "failed. A metric with no meaning for a case is left empty.\n"
         "\n"
         "  --out DIR       where the results go (a new or empty folder)\n"
         "  --jobs N        worker processes (default: the cores this process may use)\n"
         "  --shard I/N     only the cases K with K mod N = I (a batch job's task)\n"
         "  --resume DIR    run the cases a stopped sweep in DIR is missing; the spec must not\n"
         "                  have changed\n"
         "  --list          print the cases, run nothing\n"
         "  --case K        run case K alone, as `run` with the case's options and any other\n"
         "                  option of run (--trace, --csv, --plot, --serve, ...)\n"
         "\n"
         "Finished cases are kept in DIR as they finish: SIGINT, SIGTERM or SIGHUP stops a sweep\n"
         "with every finished case kept, and --resume goes on from there. A case that crashes,\n"
         "hangs past the spec's case_timeout or fails is a failed row; the sweep goes on, and\n"
         "exits with status 1. The spec's format: sweeps/README.md.\n";
}

uint64_t Parse_Number(const std::string& text, const std::string& what) {
  uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
    throw UsageError(what + " " + sim::input::Quoted(text) + ": expected a whole number");
  }
  return value;
}

std::vector<std::string> Metric_Names(const SweepHooks& hooks) {
  std::vector<std::string> names;
  for (const MetricInfo& m : Run_Metrics()) names.push_back(m.name);
  for (const MetricInfo& m : hooks.machine_metrics) names.push_back(m.name);
  return names;
}

std::string Unit_Of(const SweepHooks& hooks, const std::string& metric) {
  for (const MetricInfo& m : Run_Metrics()) {
    if (m.name == metric) return m.unit;
  }
  for (const MetricInfo& m : hooks.machine_metrics) {
    if (m.name == metric) return m.unit;
  }
  return "-";
}

Manifest Manifest_Of(const SweepSpec& spec, const SweepHooks& hooks, std::string_view program,
                     uint64_t shard, uint64_t shards) {
  Manifest m;
  m.name = spec.name;
  std::error_code error;
  m.spec = std::filesystem::absolute(spec.path, error).lexically_normal().string();
  char hash[20];
  std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(spec.hash));
  m.hash = hash;
  m.machine = std::string(program);
  m.cases = spec.case_count;
  m.shard = shard;
  m.shards = shards;
  for (const Axis& axis : spec.axes) {
    const char* scale = axis.scale == AxisScale::Log      ? "log"
                        : axis.scale == AxisScale::Linear ? "linear"
                                                          : "list";
    m.axes.push_back(axis.name + " " + scale);
  }
  for (const std::string& metric : spec.metrics) {
    m.metrics.push_back(metric + " " + Unit_Of(hooks, metric));
  }
  m.rank = spec.rank.empty() ? "" : spec.rank + (spec.higher_is_better ? " higher" : " lower");
  m.header = Results_Header(spec);
  return m;
}

struct SweepOptions {
  std::string spec_path, out, resume;
  std::optional<unsigned> jobs;
  uint64_t shard = 0, shards = 1;
  bool list = false;
  std::optional<uint64_t> case_number;
  std::vector<std::string> rest;  // options for `run` (--case) or the program's own (--elf)
};

SweepOptions Parse_Sweep_Options(const std::vector<std::string>& args) {
  SweepOptions o;
  names::OptionArgs options(args);
  while (options.next()) {
    const std::string& a = options.option();
    if (o.case_number && !o.spec_path.empty()) {
      // Everything after --case K SPEC is run's.
      o.rest.push_back(options.pass_on());
      for (const std::string& later : options.rest()) o.rest.push_back(later);
      break;
    } else if (a == "--out") {
      o.out = options.file("DIR");
    } else if (a == "--resume") {
      o.resume = options.file("DIR");
    } else if (a == "--jobs") {
      const uint64_t jobs = Parse_Number(options.value(), "--jobs");
      if (jobs == 0 || jobs > 4096) throw UsageError("--jobs must be 1 to 4096");
      o.jobs = static_cast<unsigned>(jobs);
    } else if (a == "--shard") {
      const std::string text = options.value();
      const size_t slash = text.find('/');
      if (slash == std::string::npos) {
        throw UsageError("--shard " + sim::input::Quoted(text) + ": expected I/N");
      }
      o.shard = Parse_Number(text.substr(0, slash), "--shard");
      o.shards = Parse_Number(text.substr(slash + 1), "--shard");
      if (o.shards == 0 || o.shard >= o.shards) {
        throw UsageError("--shard " + text + ": I must be 0 to N-1 and N at least 1");
      }
    } else if (a == "--list") {
      o.list = true;
    } else if (a == "--case") {
      o.case_number = Parse_Number(options.value(), "--case");
    } else if (!a.starts_with("-") && o.spec_path.empty()) {
      o.spec_path = a;
    } else {
      o.rest.push_back(options.pass_on());
    }
  }
  return o;
}

// Takes the program's own options (the emulator's --elf) the way `run` does.
void Apply_Program_Options(sim::bench::CliHooks& cli, const std::vector<std::string>& rest) {
  names::OptionArgs options(rest);
  while (options.next()) {
    if (!cli.extra_option || !cli.extra_option(options)) {
      const std::string& option = options.option();
      throw UsageError("unknown option " + sim::input::Quoted(option) + " for sweep" +
                       names::did_you_mean(
                           option, {"--out", "--jobs", "--shard", "--resume", "--list", "--case"}));
    }
  }
}

class Progress {
 public:
  Progress(uint64_t total) : on_(isatty(STDERR_FILENO)), total_(total) {}
  ~Progress() {
    if (shown_) std::fputs("\r\033[K", stderr);
  }
  void update(uint64_t done, uint64_t failed) {
    if (!on_) return;
    const auto now = std::chrono::steady_clock::now();
    if (now - last_ < std::chrono::milliseconds(250)) return;
    last_ = now;
    shown_ = true;
    const double elapsed = std::chrono::duration<double>(now - start_).count();
    const double rate = elapsed > 0 ? static_cast<double>(done) / elapsed : 0.0;
    std::fprintf(stderr, "\r\033[K%llu of %llu cases, %llu failed, %.1f cases/s",
                 static_cast<unsigned long long>(done), static_cast<unsigned long long>(total_),
                 static_cast<unsigned long long>(failed), rate);
    if (rate > 0) {
      std::fprintf(stderr, ", %.0f s left", static_cast<double>(total_ - done) / rate);
    }
  }

 private:
  bool on_;
  bool shown_ = false;
  uint64_t total_;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  std::chrono::steady_clock::time_point last_{};
};

int Run_Sweep(SweepOptions o, std::string_view program, sim::bench::CliHooks& cli,
              SweepHooks& hooks) {
  std::optional<ResultsDir> results;
  if (!o.resume.empty()) {
    if (!o.out.empty()) throw UsageError("give --out or --resume, not both");
    if (o.shards != 1) throw UsageError("--resume goes on with the shard the sweep began with");
    try {
      results.emplace(ResultsDir::Open(o.resume));
    } catch (const ResultsError& e) {
      throw std::runtime_error(e.what());
    }
    if (o.spec_path.empty()) o.spec_path = results->manifest().spec;
  }
  Apply_Program_Options(cli, o.rest);
  if (o.spec_path.empty()) throw UsageError("sweep needs a spec: sweep SPEC.toml --out DIR");
  std::unique_ptr<sim::bench::Machine> machine = cli.make_machine();
  const SweepSpec spec = Load_Sweep_Spec(o.spec_path, *machine, Metric_Names(hooks),
                                         hooks.identity ? hooks.identity() : std::string(program));
  const std::string program_name(program);
  if (o.list) {
    for (uint64_t k = 0; k < spec.case_count; k++) {
      std::printf("%llu\t%s\n", static_cast<unsigned long long>(k),
                  Case_Description(spec, k).c_str());
    }
    return 0;
  }
  if (results) {
    const Manifest now =
        Manifest_Of(spec, hooks, program, results->manifest().shard, results->manifest().shards);
    if (now.hash != results->manifest().hash || now.header != results->manifest().header) {
      throw std::runtime_error(
          o.resume + ": the spec has changed since this sweep began (" + spec.path +
          " now hashes to " + now.hash + ", the results to " + results->manifest().hash +
          "): a resume runs the same spec; start the changed one with another --out");
    }
  } else {
    if (o.out.empty()) throw UsageError("sweep needs --out DIR: where the results go");
    try {
      results.emplace(
          ResultsDir::Create(o.out, Manifest_Of(spec, hooks, program, o.shard, o.shards)));
    } catch (const ResultsError& e) {
      throw UsageError(e.what());
    }
  }
  const Manifest& manifest = results->manifest();
  std::vector<uint64_t> cases;
  for (uint64_t k = manifest.shard; k < spec.case_count; k += manifest.shards) {
    if (!results->rows().count(k)) cases.push_back(k);
  }
  machine.reset();  // each worker builds its own

  const unsigned jobs = o.jobs.value_or(Usable_Cores());
  sim::bench::StopSignals signals(program_name.c_str());
  Progress progress(cases.size());
  uint64_t done = 0, failed_now = 0;
  std::unique_ptr<sim::bench::Machine> worker_machine;
  PoolTasks tasks;
  tasks.start_worker = [&] { worker_machine = cli.make_machine(); };
  tasks.run_case = [&](uint64_t k) { return Run_Case(*worker_machine, spec, hooks, k); };
  tasks.failed_row = [&](uint64_t k, const std::string& reason) {
    return Results_Row(spec, k, true, {}, reason);
  };
  tasks.finished = [&](uint64_t k, const std::string& row) {
    results->add(k, row);
    done++;
    if (Row_Failed(spec.axes.size(), row)) failed_now++;
  };
  tasks.stop = [] { return sim::bench::StopSignals::received() != 0; };
  tasks.tick = [&] { progress.update(done, failed_now); };
  const auto start = std::chrono::steady_clock::now();
  const bool complete = Run_Pool(cases, jobs, spec.case_timeout_s, tasks);
  const double wall_s =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  results->sync();
  sim::bench::StopSignals::finishing();
  if (!complete) {
    std::fprintf(stderr,
                 "%s: sweep stopped by %s: %llu of %llu cases done, kept in %s; go on with\n"
                 "  %s sweep --resume %s\n",
                 program_name.c_str(),
                 names::signal_name(sim::bench::StopSignals::received()).c_str(),
                 static_cast<unsigned long long>(results->rows().size()),
                 static_cast<unsigned long long>(manifest.cases_in_shard()), results->dir().c_str(),
                 program_name.c_str(), results->dir().c_str());
    return 128 + sim::bench::StopSignals::received();
  }
  const std::string written = results->write_results();
  SweepRun run;
  run.program = program_name;
  run.spec_path = o.spec_path;
  run.cases_run = cases.size();
  run.wall_seconds = wall_s;
  run.jobs = std::min<size_t>(jobs, std::max<size_t>(cases.size(), 1));
  run.results_path = written;
  const SummaryCounts counts = Print_Sweep_Summary(spec, results->rows(), run);
  return counts.failed ? 1 : 0;
}

int Run_Case_Alone(const SweepOptions& o, std::string_view program, sim::bench::CliHooks& cli,
                   SweepHooks& hooks) {
  if (o.spec_path.empty()) throw UsageError("--case K needs the spec: sweep --case K SPEC.toml");
  // The spec is read on the machine `run` will make: the image an --elf names.
  // Only --elf is taken here; `run` reads the whole line again, and says what is wrong with it.
  try {
    names::OptionArgs options(o.rest);
    while (options.next()) {
      if (options.option() == "--elf" && cli.extra_option) {
        cli.extra_option(options);
      } else {
        options.pass_on();
      }
    }
  } catch (const names::OptionError&) {
  }
  std::unique_ptr<sim::bench::Machine> machine = cli.make_machine();
  const SweepSpec spec = Load_Sweep_Spec(o.spec_path, *machine, Metric_Names(hooks),
                                         hooks.identity ? hooks.identity() : std::string(program));
  machine.reset();
  if (*o.case_number >= spec.case_count) {
    throw UsageError("--case " + std::to_string(*o.case_number) + ": " + spec.path + " has " +
                     std::to_string(spec.case_count) + " cases, 0 to " +
                     std::to_string(spec.case_count - 1));
  }
  std::fprintf(stderr, "case %llu of %s: %s\n", static_cast<unsigned long long>(*o.case_number),
               spec.path.c_str(), Case_Description(spec, *o.case_number).c_str());
  std::vector<std::string> args = {std::string(program), "run"};
  for (const std::string& a : Case_Run_Arguments(spec, *o.case_number)) args.push_back(a);
  for (const std::string& a : o.rest) args.push_back(a);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  return sim::bench::Bench_Main(static_cast<int>(args.size()), argv.data(), program, cli);
}

}  // namespace

int Bench_Or_Sweep_Main(int argc, char** argv, std::string_view program, sim::bench::CliHooks& cli,
                        SweepHooks& hooks) {
  const std::string command = argc > 1 ? argv[1] : "";
  if (command != "sweep" && command != "sweep-merge" && command != "sweep-plot") {
    return sim::bench::Bench_Main(argc, argv, program, cli);
  }
  const std::string program_name(program);
  std::vector<std::string> args(argv + 2, argv + argc);
  if (command == "sweep-plot") return Sweep_Plot_Main(args, program_name.c_str());
  try {
    for (const std::string& a : args) {
      if (a == "-h" || a == "--help") {
        files::Put(stdout, Usage(program));
        return 0;
      }
    }
    if (command == "sweep-merge") return Merge_Main(args, program);
    SweepOptions o = Parse_Sweep_Options(args);
    if (o.case_number) return Run_Case_Alone(o, program, cli, hooks);
    return Run_Sweep(std::move(o), program, cli, hooks);
  } catch (const UsageError& e) {
    std::fprintf(stderr, "%s: %s\nTry '%s %s --help'.\n", program_name.c_str(), e.what(),
                 program_name.c_str(), command.c_str());
    return 2;
  } catch (const names::OptionError& e) {
    std::fprintf(stderr, "%s: %s\nTry '%s %s --help'.\n", program_name.c_str(), e.what(),
                 program_name.c_str(), command.c_str());
    return 2;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", program_name.c_str(), e.what());
    return 1;
  }
}

}  // namespace sim::sweep
