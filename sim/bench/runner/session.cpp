#include "sim/bench/runner/session.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <sstream>

#include "board/tm4c123/registers.h"
#include "sim/bench/outputs/output_file.h"
#include "sim/bench/outputs/session_outputs.h"
#include "sim/bench/outputs/session_plot.h"
#include "sim/bench/outputs/stop_signals.h"
#include "sim/bench/outputs/trace_writer.h"
#include "sim/bench/runner/recorder.h"
#include "sim/bench/runner/csv_lines.h"
#include "sim/bench/runner/tick_schedule.h"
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
constexpr uint64_t kNominalPeriodClocks = sim::plant::kBenchClockHz / kTicksPerSecond;

// QEI1 registers the recording reads (offsets in the firmware's register map): position, status
// (direction bit) and latched speed.
constexpr uint32_t kQeiPosition = tm4c123::qei::kPos;
constexpr uint32_t kQeiStat = tm4c123::qei::kStat;
constexpr uint32_t kQeiStatBackward = tm4c123::qei::kStatDirection;
constexpr uint32_t kQeiSpeed = tm4c123::qei::kSpeed;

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

// One session, step by step: outputs open, start-up, the plan of ticks, then chip and motor from
// event to event with each tick recorded as it ends, then the outputs finished.
class SessionRun {
 public:
  SessionRun(Machine& machine, const SessionConfig& config)
      : machine_(machine), config_(config), replay_(config.replay.has_value()) {}
  // The tick hooks point into this run: a run that throws leaves none behind.
  ~SessionRun() {
    machine_.before_tick = nullptr;
    machine_.after_tick = nullptr;
  }
  SessionRun(const SessionRun&) = delete;
  SessionRun& operator=(const SessionRun&) = delete;

  SessionResult run() {
    check_replay();
    machine_.reset();
    open_outputs();
    apply_start_writes();
    boot();
    plan_ticks();
    start_recording();
    while (completed_ < total_ticks_) {
      if (past_clock_limit() || stopped_between_ticks()) break;
      step_to_next_event();
    }
    machine_.before_tick = nullptr;
    machine_.after_tick = nullptr;
    finish_run();
    finish_outputs();
    return std::move(result_);
  }

 private:
  void check_replay() const {
    if (replay_ && config_.replay->empty()) {
      throw InputError("a replay needs at least one tick of encoder readings");
    }
  }

  // Outputs open before anything runs, so a bad path fails before a long run.
  void open_outputs() {
    if (!config_.telemetry_path.empty()) {
      telemetry_ = OutputFile("telemetry", config_.telemetry_path);
    }
    if (!config_.trace_path.empty()) trace_ = OutputFile("trace", config_.trace_path);
    if (!config_.csv_path.empty()) csv_ = OutputFile("csv", config_.csv_path);
    if (csv_.is_open()) Write_Csv_Header(csv_.buffer());
    for (const std::string& plot_path : config_.plot_paths) plot::check_figure_path(plot_path);
    if (!config_.record_encoder_path.empty()) {
      if (replay_) {
        throw std::runtime_error("a replay has no encoder readings of its own to record");
      }
      recording_ = OutputFile("encoder recording", config_.record_encoder_path);
      recording_.append("tick,velocity,direction,position\n");
    }
    // A file is read once complete, so its lines may be formatted behind the run; a stream (a
    // FIFO, a terminal, standard output) gets each line as its tick ends.
    tracer_.emplace(machine_,
                    trace_.is_regular_file() ? TraceWriter::Workers_For_This_Machine() : 0);
    recorder_.emplace(machine_);
  }

  // The setpoints as reset left them, so a step written before start-up is still a step.
  void apply_start_writes() {
    result_.digest.start_from(recorder_->set_frequency(), recorder_->set_position());
    for (const OperatorWrite& write : config_.writes) {
      if (!write.at_time && write.tick == 0) Apply(machine_, write);
    }
  }

  void boot() {
    if (!replay_) plant_.emplace(config_.motor, sim::plant::kBenchClockHz);
    machine_.boot();
    chip_ = &machine_.chip();
    wiring_.emplace(*chip_);
    result_.boot_clocks = chip_->clock();
    if (replay_) wiring_->hold_encoder_readings(true);
    if (config_.what_if_fresh_velocity) {
      if (replay_) throw std::runtime_error("a replay takes its velocity readings from its file");
      wiring_->hold_encoder_speed(true);
    }
    position_at_last_tick_ = read_qei(kQeiPosition);
  }

  // Times name ticks on the schedule of the period start-up programmed, the same on every
  // machine that runs this firmware, whatever its start-up took. A run bounded by time has the
  // ticks due within it; it also ends on the clock, its start-up and a period after its last
  // tick was due, so an image that stops ticking (SysTick switched off from a debugger) ends
  // there as any run of that length would. A run counted in ticks ends on the clock only with
  // an error: twice the tick period per tick and a second more, from the end of start-up, so an
  // image that stops ticking (a mutant that never starts it) does not spin for ever.
  void plan_ticks() {
    schedule_.emplace(chip_->clocks_to_next_systick() == UINT64_MAX
                          ? kNominalPeriodClocks
                          : uint64_t{chip_->systick_reload()} + 1,
                      sim::plant::kBenchClockHz);
    for (const OperatorWrite& write : config_.writes) {
      if (write.at_time) {
        pending_.push_back({&write, schedule_->tick_nearest(write.seconds)});
      } else if (write.tick != 0) {
        pending_.push_back({&write, write.tick});
      }
    }
    by_time_ = !replay_ && !config_.ticks;
    total_ticks_ = replay_ ? config_.replay->size()
                           : (by_time_ ? schedule_->ticks_within(config_.seconds) : config_.ticks);
    if (by_time_) {
      clock_limit_ =
          chip_->clock() +
          static_cast<uint64_t>(std::llround(std::fmin(config_.seconds * kClockHz, 1e18))) +
          schedule_->period_clocks();
    } else {
      const uint64_t period =
          std::max<uint64_t>(uint64_t{chip_->systick_reload()} + 1, kNominalPeriodClocks);
      clock_limit_ = chip_->clock() + total_ticks_ * 2 * period + sim::plant::kBenchClockHz;
    }
    result_.planned_ticks = total_ticks_;
    result_.tick_period_clocks = schedule_->period_clocks();
    Check_Writes_Fall_In_Run(pending_, total_ticks_, schedule_->due_s(total_ticks_));
    if (!config_.plot_paths.empty()) {
      // The ticks the run will have, so its plot is thinned to the same buckets whatever its
      // length.
      session_plot_.emplace(std::max<uint64_t>(total_ticks_, 1));
    }
  }

  // What start-up sent belongs to no tick. The chip's logs of bytes and pin changes would grow
  // with the run: a tick takes what it needs of them and clears them.
  void start_recording() {
    chip_->clear_uart_logs();
    chip_->clear_pin_events();
    machine_.before_tick = [this](uint64_t tick) { before_tick(tick); };
    machine_.after_tick = [this](uint64_t tick) { after_tick(tick); };
    plant_clock_ = chip_->clock();
    progress_.emplace(config_.progress);
  }

  double held_s() const {
    return console_held_s_ + (config_.held_seconds ? config_.held_seconds() : 0.0);
  }

  uint32_t read_qei(uint32_t offset) { return chip_->read32(tm4c123::qei::kQei1 + offset); }

  void before_tick(uint64_t tick) {
    tick_start_s_ = static_cast<double>(chip_->clock()) / kClockHz;
    if (replay_) set_replayed_readings(tick);
    if (config_.what_if_fresh_velocity) set_fresh_velocity();
    if (recording_.is_open()) record_encoder(tick);
    apply_writes_due(tick);
    if (config_.at_tick_start) {
      // The console holds the bench here while it is paused.
      const auto before = std::chrono::steady_clock::now();
      config_.at_tick_start(tick);
      console_held_s_ +=
          std::chrono::duration<double>(std::chrono::steady_clock::now() - before).count();
    }
  }

  void set_replayed_readings(uint64_t tick) {
    const EncoderReading& r = (*config_.replay)[tick - 1];
    wiring_->set_encoder_velocity_count(r.velocity);
    wiring_->set_encoder_direction(r.direction);
    wiring_->set_encoder_position(r.position);
  }

  // The edges since the previous tick's start (a magnitude, as the count of a period is), times
  // the ticks in a second.
  void set_fresh_velocity() {
    const uint32_t position = read_qei(kQeiPosition);
    const int32_t moved = static_cast<int32_t>(position - position_at_last_tick_);
    position_at_last_tick_ = position;
    const double edges = std::fabs(static_cast<double>(moved));
    wiring_->set_encoder_velocity_count(static_cast<uint32_t>(
        std::llround(edges * kClockHz / static_cast<double>(schedule_->period_clocks()))));
  }

  void record_encoder(uint64_t tick) {
    std::string& row = recording_.buffer();
    row += std::to_string(tick);
    row += ',';
    row += std::to_string(read_qei(kQeiSpeed));
    row += (read_qei(kQeiStat) & kQeiStatBackward) ? ",-1," : ",1,";
    row += std::to_string(read_qei(kQeiPosition));
    row += '\n';
  }

  void apply_writes_due(uint64_t tick) {
    for (auto it = pending_.begin(); it != pending_.end();) {
      if (it->tick == tick) {
        Apply(machine_, *it->write);
        it = pending_.erase(it);
      } else {
        ++it;
      }
    }
  }

  void after_tick(uint64_t tick) {
    const std::vector<uint8_t>& sent = chip_->uart_sent();
    const std::string bytes(sent.begin(), sent.end());
    chip_->clear_uart_logs();
    chip_->clear_pin_events();
    if (telemetry_.is_open()) telemetry_.append(bytes);
    if (config_.telemetry_sink) config_.telemetry_sink(bytes, tick_start_s_, held_s());
    if (trace_.is_open()) tracer_->append(trace_.buffer(), tick, bytes);
    TickRecord record = recorder_->record(tick, tick_start_s_);
    record.current_a = plant_ ? plant_->current() : std::nan("");
    record.speed_edges_per_s = plant_ ? plant_->speed_rad_s() * edges_per_rad_ : std::nan("");
    if (csv_.is_open()) Write_Csv_Row(csv_.buffer(), record);
    result_.digest.add(record);
    if (session_plot_) session_plot_->add(record);
    if (config_.keep_ticks) result_.ticks.push_back(record);
    for (auto [file, what] : files()) file->flush();
    if (config_.tick_sink) config_.tick_sink(record);
    if (config_.at_tick_end) config_.at_tick_end(tick, bytes);
    completed_ = tick;
  }

  // A run bounded by time ends at its clock limit; one counted in ticks fails there.
  bool past_clock_limit() const {
    if (chip_->clock() < clock_limit_) return false;
    if (by_time_) return true;
    char limit_s[32];
    std::snprintf(limit_s, sizeof limit_s, "%.6g",
                  static_cast<double>(clock_limit_ - result_.boot_clocks) / kClockHz);
    throw std::runtime_error("the firmware stopped ticking: tick " +
                             std::to_string(machine_.ticks()) + " of " +
                             std::to_string(total_ticks_) + " was the last when the run's clock " +
                             "limit (" + limit_s + " s after start-up) was reached");
  }

  // Between ticks: a failed write or a stop signal ends the run here, every output complete up
  // to the last tick.
  bool stopped_between_ticks() {
    if (completed_ != machine_.ticks()) return false;
    if (failed_output()) {
      result_.stopped_by_output = true;
      return true;
    }
    if (const int signal = config_.stop_signal ? config_.stop_signal() : 0) {
      result_.stop_signal = signal;
      return true;
    }
    return config_.stop_requested && config_.stop_requested();
  }

  // Chip and motor go from event to event (the next tick; while the shaft's edges count, the
  // end of the encoder's velocity period, since the edges made before it belong to its count).
  void step_to_next_event() {
    const uint64_t now = chip_->clock();
    uint64_t step = chip_->clocks_to_next_event();
    step = std::clamp<uint64_t>(step, 1, kLongestStepClocks);
    step = std::min<uint64_t>(step, clock_limit_ - now);
    if (plant_ && now + step > plant_clock_) {
      // The motor turns up to the event under the drive the last handler left (a handler's own
      // clocks, and any the core ran past the last event, run under the drive it set) and its
      // edges reach the encoder before the event.
      plant_->advance(now + step - plant_clock_, wiring_->drive_duty(), wiring_->drive_direction(),
                      [&](int64_t edges) { wiring_->shaft_edges(edges); });
      plant_clock_ = now + step;
    }
    machine_.run(step);
    progress_->update(machine_.ticks(), total_ticks_,
                      static_cast<double>(chip_->clock()) / kClockHz, held_s());
  }

  // A run that went the whole way has applied every write (they were checked against its last
  // tick before it started); one stopped early leaves the later writes unapplied, as it should.
  void finish_run() {
    if (trace_.is_open()) tracer_->finish(trace_.buffer());
    result_.last_tick = completed_;
    StopSignals::finishing();
    if (!result_.stop_signal && !result_.stopped_by_output) {
      Check_Writes_Fall_In_Run(pending_, machine_.ticks(), schedule_->due_s(machine_.ticks()));
    }
  }

  // Each output is finished on its own: one that cannot be written takes no other with it.
  void finish_outputs() {
    std::vector<std::string> errors;
    if (const OutputFile* failed = failed_output()) {
      errors.push_back(failed->error() + " (the run stopped after tick " +
                       std::to_string(completed_) + ")");
    }
    for (const std::string& plot_path : config_.plot_paths) {
      try {
        session_plot_->write(plot_path, config_.title);
        result_.outputs_written.push_back("plot: " + plot_path);
      } catch (const std::exception& e) {
        errors.push_back(e.what());
      }
    }
    for (auto [file, what] : files()) {
      if (!file->is_open() || file->failed()) continue;
      try {
        file->commit();
        result_.outputs_written.push_back(std::string(what) + ": " + file->where());
      } catch (const OutputError& e) {
        errors.push_back(e.what());
      }
    }
    for (const std::string& error : errors) {
      result_.output_error += (result_.output_error.empty() ? "" : "; ") + error;
    }
  }

  std::array<std::pair<OutputFile*, const char*>, 4> files() {
    return {{{&telemetry_, "telemetry"},
             {&trace_, "trace"},
             {&csv_, "csv"},
             {&recording_, "encoder recording"}}};
  }

  OutputFile* failed_output() {
    for (auto [file, what] : files()) {
      if (file->failed()) return file;
    }
    return nullptr;
  }

  static constexpr double kClockHz = sim::plant::kBenchClockHz;

  Machine& machine_;
  const SessionConfig& config_;
  const bool replay_;
  const double edges_per_rad_ = 4.0 * config_.motor.encoder_lines / (2.0 * 3.14159265358979323846);
  SessionResult result_;

  OutputFile telemetry_, trace_, csv_, recording_;
  std::optional<TraceWriter> tracer_;
  std::optional<Recorder> recorder_;
  std::optional<SessionPlot> session_plot_;

  sim::chip::Chip* chip_ = nullptr;
  std::optional<sim::chip::BenchWiring> wiring_;
  std::optional<sim::plant::ExactMotorPlant> plant_;
  uint64_t plant_clock_ = 0;  // how far the motor has turned
  uint32_t position_at_last_tick_ = 0;

  std::optional<TickSchedule> schedule_;
  std::vector<PendingWrite> pending_;
  bool by_time_ = false;
  uint64_t total_ticks_ = 0;
  uint64_t clock_limit_ = 0;

  uint64_t completed_ = 0;  // ticks whose handler has returned
  double console_held_s_ = 0.0;
  double tick_start_s_ = 0.0;
  std::optional<Progress> progress_;
};

}  // namespace

SessionResult Run_Session(Machine& machine, const SessionConfig& config) {
  return SessionRun(machine, config).run();
}

}  // namespace sim::bench
