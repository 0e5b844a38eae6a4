#include "sim/bench/session.h"

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <sstream>

#include "sim/bench/output_file.h"
#include "sim/bench/session_outputs.h"
#include "sim/bench/trace_writer.h"
#include "sim/chip/chip.h"
#include "sim/plant/motor_plant.h"

namespace sim::bench {
namespace {

// The bench advances plant and chip together in slices of one PWM period: the drive the plant
// sees is never more than 17.5 us old, and at most one tick falls into a slice.
constexpr uint64_t kSliceClocks = 1001;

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

  TickRecord record(uint64_t tick, double time_s) {
    auto u = [&](int n) { return machine_.read_raw(*vars_[n], 0); };
    auto i32 = [&](int n) { return static_cast<int32_t>(static_cast<uint32_t>(u(n))); };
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
  Machine& machine_;
  std::vector<const VarInfo*> vars_;
};

class Progress {
 public:
  explicit Progress(bool wanted) : on_(wanted && isatty(STDERR_FILENO)) {}
  ~Progress() {
    if (shown_) std::fputs("\r\033[K", stderr);
  }
  void update(uint64_t tick, uint64_t total, double time_s) {
    if (!on_) return;
    const auto now = std::chrono::steady_clock::now();
    if (now - last_ < std::chrono::milliseconds(250)) return;
    last_ = now;
    shown_ = true;
    if (total) {
      std::fprintf(stderr, "\r\033[Ktick %llu of %llu (%.0f %%), %.2f s simulated",
                   static_cast<unsigned long long>(tick), static_cast<unsigned long long>(total),
                   100.0 * static_cast<double>(tick) / static_cast<double>(total), time_s);
    } else {
      std::fprintf(stderr, "\r\033[Ktick %llu, %.2f s simulated",
                   static_cast<unsigned long long>(tick), time_s);
    }
  }

 private:
  bool on_;
  bool shown_ = false;
  std::chrono::steady_clock::time_point last_{};
};

}  // namespace

SessionResult Run_Session(Machine& machine, const SessionConfig& config) {
  SessionResult result;
  machine.reset();
  sim::chip::Chip* chip = &machine.chip();
  const bool replay = config.replay.has_value();

  // Outputs open before anything runs, so a bad path fails before a long run.
  OutputFile telemetry, trace, csv;
  if (!config.telemetry_path.empty()) telemetry = OutputFile(config.telemetry_path, true);
  if (!config.trace_path.empty()) trace = OutputFile(config.trace_path);
  if (!config.csv_path.empty()) csv = OutputFile(config.csv_path);
  if (csv.is_open()) Write_Csv_Header(csv.stream());
  OutputFile recording;
  if (!config.record_encoder_path.empty()) {
    if (replay) throw std::runtime_error("a replay has no encoder readings of its own to record");
    recording = OutputFile(config.record_encoder_path);
    recording.stream() << "tick,velocity,direction,position\n";
  }
  TraceWriter tracer(machine);
  Recorder recorder(machine);

  std::vector<const OperatorWrite*> pending;
  for (const OperatorWrite& write : config.writes) {
    if (!write.at_time && write.tick == 0) {
      Apply(machine, write);
    } else {
      pending.push_back(&write);
    }
  }

  std::optional<sim::plant::MotorPlant> plant;
  if (!replay) plant.emplace(config.motor, sim::plant::kBenchClockHz);
  const double edges_per_rad = 4.0 * config.motor.encoder_lines / (2.0 * 3.14159265358979323846);

  machine.boot();
  chip = &machine.chip();
  result.boot_clocks = chip->clock();
  const double clock_hz = sim::plant::kBenchClockHz;
  if (replay) chip->qei_hold_readings(true);

  uint64_t total_ticks = config.ticks;
  uint64_t end_clock = std::numeric_limits<uint64_t>::max();
  if (replay) {
    total_ticks = config.replay->size();
  } else if (!total_ticks) {
    end_clock = static_cast<uint64_t>(std::llround(config.seconds * clock_hz));
  }

  size_t sent_before = chip->uart_sent().size();
  double tick_start_s = 0.0;
  machine.before_tick = [&](uint64_t tick) {
    tick_start_s = static_cast<double>(chip->clock()) / clock_hz;
    if (replay) {
      const EncoderReading& r = (*config.replay)[tick - 1];
      chip->qei_set_velocity_count(r.velocity);
      chip->qei_set_direction(r.direction);
      chip->qei_set_position(r.position);
    }
    if (recording.is_open()) {
      recording.stream() << tick << ',' << chip->read32(kQeiSpeed) << ','
                         << ((chip->read32(kQeiStat) & kQeiStatBackward) ? "-1" : "1") << ','
                         << chip->read32(kQeiPosition) << '\n';
    }
    for (auto it = pending.begin(); it != pending.end();) {
      const OperatorWrite& w = **it;
      const bool due = w.at_time ? w.seconds <= tick_start_s : w.tick == tick;
      if (due) {
        Apply(machine, w);
        it = pending.erase(it);
      } else {
        ++it;
      }
    }
    if (config.at_tick_start) config.at_tick_start(tick);
  };
  machine.after_tick = [&](uint64_t tick) {
    const std::vector<uint8_t>& sent = chip->uart_sent();
    const std::string bytes(sent.begin() + static_cast<long>(sent_before), sent.end());
    sent_before = sent.size();
    if (telemetry.is_open())
      telemetry.stream().write(bytes.data(), static_cast<long>(bytes.size()));
    if (config.telemetry_sink) config.telemetry_sink(bytes, tick_start_s);
    if (trace.is_open()) tracer.write(trace.stream(), tick, bytes);
    TickRecord record = recorder.record(tick, tick_start_s);
    record.current_a = plant ? plant->current() : std::nan("");
    record.speed_edges_per_s = plant ? plant->speed_rad_s() * edges_per_rad : std::nan("");
    if (csv.is_open()) Write_Csv_Row(csv.stream(), record);
    result.ticks.push_back(record);
    if (config.at_tick_end) config.at_tick_end(tick);
  };

  Progress progress(config.progress);
  while (total_ticks ? machine.ticks() < total_ticks : chip->clock() < end_clock) {
    if (config.stop_requested && config.stop_requested()) break;
    // Without a plant nothing happens between ticks, so a slice can reach the next tick.
    uint64_t slice = plant ? kSliceClocks : std::max<uint64_t>(1, chip->clocks_to_next_systick());
    if (!total_ticks) slice = std::min<uint64_t>(slice, end_clock - chip->clock());
    const uint64_t before = chip->clock();
    machine.run(slice);
    if (plant) {
      const int64_t edges =
          plant->advance(chip->clock() - before, chip->pwm_duty(), chip->pin('D', 2));
      if (edges) chip->qei_count_edges(edges);
    }
    progress.update(machine.ticks(), total_ticks, static_cast<double>(chip->clock()) / clock_hz);
  }
  machine.before_tick = nullptr;
  machine.after_tick = nullptr;

  if (!config.plot_path.empty()) {
    Write_Plot(config.plot_path, config.title, result.ticks);
    result.outputs_written.push_back("plot: " + config.plot_path);
  }
  for (auto [file, what] : {std::pair{&telemetry, "telemetry"}, std::pair{&trace, "trace"},
                            std::pair{&csv, "csv"}, std::pair{&recording, "encoder recording"}}) {
    if (!file->is_open()) continue;
    file->commit();
    result.outputs_written.push_back(std::string(what) + ": " +
                                     (file->path() == "-" ? "standard output" : file->path()));
  }
  return result;
}

}  // namespace sim::bench
