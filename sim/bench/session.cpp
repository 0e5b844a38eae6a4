#include "sim/bench/session.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <sstream>

#include "sim/bench/csv_lines.h"
#include "sim/bench/output_file.h"
#include "sim/bench/session_outputs.h"
#include "sim/bench/session_plot.h"
#include "sim/bench/stop_signals.h"
#include "sim/bench/tick_schedule.h"
#include "sim/bench/trace_writer.h"
#include "sim/chip/bench_wiring.h"
#include "sim/chip/chip.h"
#include "sim/plant/exact_motor_plant.h"
#include "sim/plant/motor_plant.h"
#include "tools/plot/plot.h"

namespace sim::bench {
namespace {

// The longest the bench lets chip and motor run without looking at them: a tick-bounded run on
// an image that has stopped ticking still reaches its stop checks.
constexpr uint64_t kLongestStepClocks = sim::plant::kBenchClockHz;
// The tick period the firmware programs, for the schedule when SysTick is not running after
// start-up.
constexpr uint64_t kNominalPeriodClocks = sim::plant::kBenchClockHz / 200;

// QEI1 registers the recording reads: position, status (direction bit) and latched speed.
constexpr uint32_t kQeiPosition = 0x4002D008;
constexpr uint32_t kQeiStat = 0x4002D004;
constexpr uint32_t kQeiStatBackward = 0x02;
constexpr uint32_t kQeiSpeed = 0x4002D01C;

class Recorder {
 public:
  explicit Recorder(Machine& machine) : machine_(machine) {
    for (const char* name :
         {"Controller", "Velocity_Position", "Velocity_Model", "Position_Model", "Set_Frequency",
          "Set_Position", "Frequency", "Position", "out", "out_real", "theta"}) {
      const VarInfo* var = machine.find(name);
      if (!var) throw std::runtime_error(std::string("the firmware has no variable ") + name);
      vars_.push_back(var);
    }
  }

  int32_t set_frequency() { return i32(4); }
  int32_t set_position() { return i32(5); }

  TickRecord record(uint64_t tick, double time_s) {
    TickRecord r{};
    r.tick = tick;
    r.time_s = time_s;
    r.controller = static_cast<uint8_t>(u(0));
    r.velocity_position = static_cast<uint8_t>(u(1));
    r.velocity_model = static_cast<uint8_t>(u(2));
    r.position_model = static_cast<uint8_t>(u(3));
    r.set_frequency = i32(4);
    r.set_position = i32(5);
    r.frequency = i32(6);
    r.position = i32(7);
    r.out = As_Double(u(8));
    r.out_real = As_Double(u(9));
    for (unsigned row = 0; row < 6; row++) {
      r.theta[row] = As_Double(machine_.read_raw(*vars_[10], row * 6));
    }
    r.compare = machine_.chip().pwm_match();
    r.pd2 = machine_.chip().pin('D', 2);
    return r;
  }

 private:
  uint64_t u(int n) { return machine_.read_raw(*vars_[n], 0); }
  int32_t i32(int n) { return static_cast<int32_t>(static_cast<uint32_t>(u(n))); }

  Machine& machine_;
  std::vector<const VarInfo*> vars_;
};

class Progress {
 public:
  explicit Progress(bool wanted) : on_(wanted && isatty(STDERR_FILENO)) {}
  ~Progress() {
    if (shown_) std::fputs("\r\033[K", stderr);
  }
  // `total` ticks in the whole run; the time left is the wall time so far, but for the `held_s`
  // the run was held on purpose (a pause, a debugger), scaled to the ticks still to come.
  void update(uint64_t tick, uint64_t total, double time_s, double held_s) {
    if (!on_ || !total) return;
    const auto now = std::chrono::steady_clock::now();
    if (now - last_ < std::chrono::milliseconds(250)) return;
    last_ = now;
    shown_ = true;
    const double done = static_cast<double>(tick) / static_cast<double>(total);
    const double elapsed =
        std::max(0.0, std::chrono::duration<double>(now - start_).count() - held_s);
    std::fprintf(stderr, "\r\033[Ktick %llu of %llu (%.0f %%), %.2f s simulated",
                 static_cast<unsigned long long>(tick), static_cast<unsigned long long>(total),
                 100.0 * done, time_s);
    if (tick > 0) std::fprintf(stderr, ", %.0f s left", elapsed * (1.0 - done) / done);
  }

 private:
  bool on_;
  bool shown_ = false;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  std::chrono::steady_clock::time_point last_{};
};

}  // namespace

SessionResult Run_Session(Machine& machine, const SessionConfig& config) {
  SessionResult result;
  if (config.replay && config.replay->empty()) {
    throw InputError("a replay needs at least one tick of encoder readings");
  }
  machine.reset();
  sim::chip::Chip* chip = &machine.chip();
  const bool replay = config.replay.has_value();

  // Outputs open before anything runs, so a bad path fails before a long run.
  OutputFile telemetry, trace, csv, recording;
  if (!config.telemetry_path.empty()) telemetry = OutputFile("telemetry", config.telemetry_path);
  if (!config.trace_path.empty()) trace = OutputFile("trace", config.trace_path);
  if (!config.csv_path.empty()) csv = OutputFile("csv", config.csv_path);
  if (csv.is_open()) Write_Csv_Header(csv.buffer());
  for (const std::string& plot_path : config.plot_paths) plot::check_figure_path(plot_path);
  if (!config.record_encoder_path.empty()) {
    if (replay) throw std::runtime_error("a replay has no encoder readings of its own to record");
    recording = OutputFile("encoder recording", config.record_encoder_path);
    recording.append("tick,velocity,direction,position\n");
  }
  const std::pair<OutputFile*, const char*> files[] = {{&telemetry, "telemetry"},
                                                       {&trace, "trace"},
                                                       {&csv, "csv"},
                                                       {&recording, "encoder recording"}};
  // A file is read once complete, so its lines may be formatted behind the run; a stream (a
  // FIFO, a terminal, standard output) gets each line as its tick ends.
  TraceWriter tracer(machine,
                     trace.is_regular_file() ? TraceWriter::Workers_For_This_Machine() : 0);
  Recorder recorder(machine);

  // The setpoints as reset left them, so a step written before start-up is still a step.
  result.digest.start_from(recorder.set_frequency(), recorder.set_position());
  for (const OperatorWrite& write : config.writes) {
    if (!write.at_time && write.tick == 0) Apply(machine, write);
  }

  std::optional<sim::plant::ExactMotorPlant> plant;
  if (!replay) plant.emplace(config.motor, sim::plant::kBenchClockHz);
  const double edges_per_rad = 4.0 * config.motor.encoder_lines / (2.0 * 3.14159265358979323846);

  machine.boot();
  chip = &machine.chip();
  sim::chip::BenchWiring wiring(*chip);
  result.boot_clocks = chip->clock();
  const double clock_hz = sim::plant::kBenchClockHz;
  if (replay) wiring.hold_encoder_readings(true);
  if (config.what_if_fresh_velocity) {
    if (replay) throw std::runtime_error("a replay takes its velocity readings from its file");
    wiring.hold_encoder_speed(true);
  }
  uint32_t position_at_last_tick = chip->read32(kQeiPosition);

  // Times name ticks on the schedule of the period start-up programmed, the same on every machine
  // that runs this firmware, whatever its start-up took.
  const TickSchedule schedule(chip->clocks_to_next_systick() == UINT64_MAX
                                  ? kNominalPeriodClocks
                                  : uint64_t{chip->systick_reload()} + 1,
                              sim::plant::kBenchClockHz);
  std::vector<PendingWrite> pending;
  for (const OperatorWrite& write : config.writes) {
    if (write.at_time) {
      pending.push_back({&write, schedule.tick_nearest(write.seconds)});
    } else if (write.tick != 0) {
      pending.push_back({&write, write.tick});
    }
  }

  // A run bounded by time has the ticks due within it; it also ends on the clock, its start-up and
  // a period after its last tick was due, so an image that stops ticking (SysTick switched off from
  // a debugger) ends there as any run of that length would. A run counted in ticks ends on the
  // clock only with an error: twice the tick period per tick and a second more, from the end of
  // start-up, so an image that stops ticking (a mutant that never starts it) does not spin for
  // ever.
  const bool by_time = !replay && !config.ticks;
  const uint64_t total_ticks =
      replay ? config.replay->size()
             : (by_time ? schedule.ticks_within(config.seconds) : config.ticks);
  uint64_t clock_limit = 0;
  if (by_time) {
    clock_limit = chip->clock() +
                  static_cast<uint64_t>(std::llround(std::fmin(config.seconds * clock_hz, 1e18))) +
                  schedule.period_clocks();
  } else {
    const uint64_t period =
        std::max<uint64_t>(uint64_t{chip->systick_reload()} + 1, kNominalPeriodClocks);
    clock_limit = chip->clock() + total_ticks * 2 * period + sim::plant::kBenchClockHz;
  }
  const uint64_t last_tick = total_ticks;
  result.planned_ticks = total_ticks;
  result.tick_period_clocks = schedule.period_clocks();
  Check_Writes_Fall_In_Run(pending, last_tick, schedule.due_s(last_tick));

  std::optional<SessionPlot> session_plot;
  if (!config.plot_paths.empty()) {
    // The ticks the run will have, so its plot is thinned to the same buckets whatever its length.
    session_plot.emplace(std::max<uint64_t>(total_ticks, 1));
  }
  // What start-up sent belongs to no tick. The chip's logs of bytes and pin changes would grow
  // with the run: a tick takes what it needs of them and clears them.
  chip->clear_uart_logs();
  chip->clear_pin_events();
  uint64_t completed = 0;  // ticks whose handler has returned
  double console_held_s = 0.0;
  auto held_s = [&] {
    return console_held_s + (config.held_seconds ? config.held_seconds() : 0.0);
  };
  double tick_start_s = 0.0;
  machine.before_tick = [&](uint64_t tick) {
    tick_start_s = static_cast<double>(chip->clock()) / clock_hz;
    if (replay) {
      const EncoderReading& r = (*config.replay)[tick - 1];
      wiring.set_encoder_velocity_count(r.velocity);
      wiring.set_encoder_direction(r.direction);
      wiring.set_encoder_position(r.position);
    }
    if (config.what_if_fresh_velocity) {
      // The edges since the previous tick's start (a magnitude, as the count of a period is),
      // times the ticks in a second.
      const uint32_t position = chip->read32(kQeiPosition);
      const int32_t moved = static_cast<int32_t>(position - position_at_last_tick);
      position_at_last_tick = position;
      const double edges = std::fabs(static_cast<double>(moved));
      wiring.set_encoder_velocity_count(static_cast<uint32_t>(
          std::llround(edges * clock_hz / static_cast<double>(schedule.period_clocks()))));
    }
    if (recording.is_open()) {
      std::string& row = recording.buffer();
      row += std::to_string(tick);
      row += ',';
      row += std::to_string(chip->read32(kQeiSpeed));
      row += (chip->read32(kQeiStat) & kQeiStatBackward) ? ",-1," : ",1,";
      row += std::to_string(chip->read32(kQeiPosition));
      row += '\n';
    }
    for (auto it = pending.begin(); it != pending.end();) {
      if (it->tick == tick) {
        Apply(machine, *it->write);
        it = pending.erase(it);
      } else {
        ++it;
      }
    }
    if (config.at_tick_start) {
      // The console holds the bench here while it is paused.
      const auto before = std::chrono::steady_clock::now();
      config.at_tick_start(tick);
      console_held_s +=
          std::chrono::duration<double>(std::chrono::steady_clock::now() - before).count();
    }
  };
  machine.after_tick = [&](uint64_t tick) {
    const std::vector<uint8_t>& sent = chip->uart_sent();
    const std::string bytes(sent.begin(), sent.end());
    chip->clear_uart_logs();
    chip->clear_pin_events();
    if (telemetry.is_open()) telemetry.append(bytes);
    if (config.telemetry_sink) config.telemetry_sink(bytes, tick_start_s, held_s());
    if (trace.is_open()) tracer.append(trace.buffer(), tick, bytes);
    TickRecord record = recorder.record(tick, tick_start_s);
    record.current_a = plant ? plant->current() : std::nan("");
    record.speed_edges_per_s = plant ? plant->speed_rad_s() * edges_per_rad : std::nan("");
    if (csv.is_open()) Write_Csv_Row(csv.buffer(), record);
    result.digest.add(record);
    if (session_plot) session_plot->add(record);
    if (config.keep_ticks) result.ticks.push_back(record);
    for (auto [file, what] : files) file->flush();
    if (config.tick_sink) config.tick_sink(record);
    if (config.at_tick_end) config.at_tick_end(tick, bytes);
    completed = tick;
  };
  auto failed_output = [&]() -> OutputFile* {
    for (auto [file, what] : files) {
      if (file->failed()) return file;
    }
    return nullptr;
  };

  uint64_t plant_clock = chip->clock();  // how far the motor has turned
  Progress progress(config.progress);
  while (completed < total_ticks) {
    if (chip->clock() >= clock_limit) {
      if (by_time) break;
      char limit_s[32];
      std::snprintf(limit_s, sizeof limit_s, "%.6g",
                    static_cast<double>(clock_limit - result.boot_clocks) / clock_hz);
      throw std::runtime_error("the firmware stopped ticking: tick " +
                               std::to_string(machine.ticks()) + " of " +
                               std::to_string(total_ticks) + " was the last when the run's clock " +
                               "limit (" + limit_s + " s after start-up) was reached");
    }
    // Between ticks: a failed write or a stop signal ends the run here, every output complete
    // up to the last tick.
    if (completed == machine.ticks()) {
      if (failed_output()) {
        result.stopped_by_output = true;
        break;
      }
      if (const int signal = config.stop_signal ? config.stop_signal() : 0) {
        result.stop_signal = signal;
        break;
      }
      if (config.stop_requested && config.stop_requested()) break;
    }
    // Chip and motor go from event to event (the next tick; while the shaft's edges count, the
    // end of the encoder's velocity period, since the edges made before it belong to its count).
    const uint64_t now = chip->clock();
    uint64_t step = chip->clocks_to_next_event();
    step = std::clamp<uint64_t>(step, 1, kLongestStepClocks);
    step = std::min<uint64_t>(step, clock_limit - now);
    if (plant && now + step > plant_clock) {
      // The motor turns up to the event under the drive the last handler left (a handler's own
      // clocks, and any the core ran past the last event, run under the drive it set) and its
      // edges reach the encoder before the event.
      plant->advance(now + step - plant_clock, wiring.drive_duty(), wiring.drive_direction(),
                     [&](int64_t edges) { wiring.shaft_edges(edges); });
      plant_clock = now + step;
    }
    machine.run(step);
    progress.update(machine.ticks(), last_tick, static_cast<double>(chip->clock()) / clock_hz,
                    held_s());
  }
  machine.before_tick = nullptr;
  machine.after_tick = nullptr;
  if (trace.is_open()) tracer.finish(trace.buffer());
  result.last_tick = completed;
  StopSignals::finishing();
  // A run that went the whole way has applied every write (they were checked against its last
  // tick before it started); one stopped early leaves the later writes unapplied, as it should.
  if (!result.stop_signal && !result.stopped_by_output) {
    Check_Writes_Fall_In_Run(pending, machine.ticks(), schedule.due_s(machine.ticks()));
  }

  // Each output is finished on its own: one that cannot be written takes no other with it.
  std::vector<std::string> errors;
  if (const OutputFile* failed = failed_output()) {
    errors.push_back(failed->error() + " (the run stopped after tick " + std::to_string(completed) +
                     ")");
  }
  for (const std::string& plot_path : config.plot_paths) {
    try {
      session_plot->write(plot_path, config.title);
      result.outputs_written.push_back("plot: " + plot_path);
    } catch (const std::exception& e) {
      errors.push_back(e.what());
    }
  }
  for (auto [file, what] : files) {
    if (!file->is_open() || file->failed()) continue;
    try {
      file->commit();
      result.outputs_written.push_back(std::string(what) + ": " + file->where());
    } catch (const OutputError& e) {
      errors.push_back(e.what());
    }
  }
  for (const std::string& error : errors) {
    result.output_error += (result.output_error.empty() ? "" : "; ") + error;
  }
  return result;
}

}  // namespace sim::bench
