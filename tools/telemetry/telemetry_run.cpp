#include "tools/telemetry/telemetry_run.h"

#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

#include "common/names/signal_name.h"
#include "tools/plot/plot.h"
#include "tools/telemetry/csv_writer.h"
#include "tools/telemetry/input.h"
#include "tools/telemetry/known_files.h"
#include "tools/telemetry/line_parser.h"
#include "tools/telemetry/live_telemetry.h"
#include "tools/telemetry/output_file.h"
#include "tools/telemetry/run_clock.h"
#include "tools/telemetry/run_stats.h"
#include "tools/telemetry/status_line.h"
#include "tools/telemetry/stop_signals.h"
#include "tools/telemetry/summary.h"
#include "tools/telemetry/telemetry_plot.h"

namespace telemetry {

namespace {

constexpr size_t kReadBytes = 64 * 1024;
// Outputs are written out this often (and when this much is waiting), so a run stopped by
// anything, even a kill, leaves files that end at a whole row.
constexpr double kFlushSeconds = 0.1;
constexpr size_t kFlushBytes = 1 << 20;
// How often the path of an open device is checked, and how often a lost one is looked for.
constexpr double kPathCheckSeconds = 0.25;
constexpr double kRetrySeconds = 0.1;
// Silence shown on the status line from this long on.
constexpr double kSilenceNoteSeconds = 0.5;
constexpr double kNever = std::numeric_limits<double>::infinity();

std::string seconds_text(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f s", seconds);
  return text;
}

class Run {
 public:
  Run(const Options& options, Console& console, StopSignals& signals)
      : options_(options), console_(console), signals_(signals) {}

  int execute() {
    if (!open_input() || !open_web() || !open_outputs()) return exit_code_;
    announce();
    loop();
    finish();
    return exit_code_;
  }

 private:
  bool live() const { return kind_ != InputKind::kFile; }

  bool open_input() {
    try {
      input_ = Input::open(options_.input, options_.baud);
    } catch (const InputError& error) {
      console_.message(error.what());
      exit_code_ = error.cause() == InputError::Cause::kUsage ? kExitUsage : kExitRuntime;
      return false;
    }
    kind_ = input_->kind();
    time_base_ =
        options_.time.value_or(kind_ == InputKind::kTerminal ? TimeBase::kHost : TimeBase::kSample);
    if (options_.reconnect && kind_ != InputKind::kTerminal) {
      console_.message("--reconnect: " + options_.input +
                       " is not a device; only a serial device or pseudo-terminal can go away "
                       "and come back");
      exit_code_ = kExitUsage;
      return false;
    }
    // One of the bench's other files is named for what it is, before any output is opened.
    if (kind_ == InputKind::kFile) {
      char start[256];
      const off_t at = lseek(input_->fd(), 0, SEEK_CUR);
      const ssize_t got = at < 0 ? -1 : pread(input_->fd(), start, sizeof start, at);
      if (got > 0) {
        if (const std::optional<std::string> what =
                not_a_recording(std::string_view(start, static_cast<size_t>(got)))) {
          console_.message(options_.input + ": " + *what);
          exit_code_ = kExitRuntime;
          return false;
        }
      }
    }
    // A device was already sending when it was opened: its first line may be a cut one.
    parser_ = LineParser(kind_ == InputKind::kTerminal ? StreamStart::kMidStream
                                                       : StreamStart::kLineStart);
    return true;
  }

  // Before any output is opened, so a port that cannot be had costs no file.
  bool open_web() {
    if (!options_.serve) return true;
    try {
      web_.emplace(*options_.serve, options_.input);
    } catch (const std::exception& error) {
      console_.message(std::string("--serve: ") + error.what());
      exit_code_ = kExitRuntime;
      return false;
    }
    return true;
  }

  // Every output is opened before any is emptied, so a run that cannot start loses nothing
  // that a file held before.
  bool open_outputs() {
    try {
      if (options_.csv) {
        csv_.emplace(OutputFile::open(*options_.csv), options_.report_malformed, time_base_);
      }
      if (options_.raw) raw_ = OutputFile::open(*options_.raw);
      if (csv_) csv_->begin();
      if (raw_) raw_->begin();
      if (csv_) csv_->flush();  // the header: a CSV that cannot be written fails here, at once
    } catch (const OutputError& error) {
      console_.message(error.what());
      if (csv_) csv_->discard();
      if (raw_) raw_->discard();
      exit_code_ = kExitRuntime;
      return false;
    }
    // A plot goes out at the end: its folder and format are checked now, before any reading.
    try {
      for (const std::string& path : options_.plots) plot::check_figure_path(path);
    } catch (const std::exception& error) {
      console_.message(error.what());
      if (csv_) csv_->discard();
      if (raw_) raw_->discard();
      exit_code_ = kExitRuntime;
      return false;
    }
    if (!options_.plots.empty()) plot_.emplace();
    return true;
  }

  void announce() {
    if (options_.input == "-") {
      console_.message("reading standard input");
    } else if (kind_ == InputKind::kTerminal) {
      console_.message("reading " + device_name() + " at " + std::to_string(input_->baud()) +
                       " baud 8N1");
    } else {
      console_.message("reading " + options_.input);
    }
    if (web_) console_.message("live view on " + web_->url());
  }

  std::string device_name() const {
    const std::string& resolved = input_->resolved();
    return resolved.empty() ? options_.input : options_.input + " (" + resolved + ")";
  }

  void loop() {
    std::vector<uint8_t> buffer(kReadBytes);
    while (!stopped_) {
      const Instant now = clock_.now();
      if (const int signal = signals_.received()) {
        stop(names::signal_name(signal), kExitDone);
        break;
      }
      if (options_.duration && now.seconds >= *options_.duration) {
        char text[48];
        std::snprintf(text, sizeof text, "--duration %g", *options_.duration);
        stop(text, kExitDone);
        break;
      }
      if (console_.shows_status() && status_.due(now.seconds)) {
        console_.status(status_.text(now.seconds, stats_, note(now.seconds)));
      }
      if (web_) web_->update(now.seconds, stats_, note(now.seconds));
      flush_outputs(now.seconds, false);
      if (stopped_) break;

      if (waiting_) {
        if (now.seconds >= next_retry_) {
          try_reopen(now);
        } else {
          wait(-1, now.seconds);
        }
        continue;
      }
      if (kind_ == InputKind::kTerminal && now.seconds >= next_path_check_) {
        next_path_check_ = now.seconds + kPathCheckSeconds;
        std::string reason;
        if (!input_->path_still_names_device(reason)) {
          device_lost(reason, now);
          continue;
        }
      }
      if (!wait(input_->fd(), now.seconds)) continue;

      const ReadResult result = input_->read(buffer);
      const Instant arrived = clock_.now();
      switch (result.status) {
        case ReadResult::Status::kData:
          take(std::span<const uint8_t>(buffer.data(), result.bytes), arrived);
          break;
        case ReadResult::Status::kNothing:
          break;
        case ReadResult::Status::kEnd:
          stop("end of input", kExitDone);
          break;
        case ReadResult::Status::kLost:
          if (kind_ == InputKind::kTerminal) {
            device_lost(result.reason, arrived);
          } else {
            console_.message("cannot read " + options_.input + ": " + result.reason);
            stop("a read error", kExitRuntime);
          }
          break;
      }
    }
  }

  // Waits for `fd` to be readable (or for nothing, fd < 0) until the next thing falls due.
  // Returns whether fd is ready.
  bool wait(int fd, double now) {
    double wake = kNever;
    if (options_.duration) wake = std::min(wake, *options_.duration);
    if (console_.shows_status()) wake = std::min(wake, now + StatusLine::kIntervalSeconds);
    if (pending_output()) wake = std::min(wake, last_flush_ + kFlushSeconds);
    if (web_) wake = std::min(wake, now + LiveTelemetry::kUpdateSeconds);
    if (waiting_) wake = std::min(wake, next_retry_);
    if (!waiting_ && kind_ == InputKind::kTerminal) wake = std::min(wake, next_path_check_);

    timespec timeout{};
    const timespec* limit = nullptr;
    if (wake != kNever) {
      const double seconds = std::max(0.0, wake - now);
      timeout.tv_sec = static_cast<time_t>(seconds);
      timeout.tv_nsec = static_cast<long>((seconds - static_cast<double>(timeout.tv_sec)) * 1e9);
      limit = &timeout;
    }
    pollfd poll_fd{fd, POLLIN, 0};
    const int ready =
        ppoll(fd >= 0 ? &poll_fd : nullptr, fd >= 0 ? 1 : 0, limit, signals_.wait_mask());
    if (ready < 0 && errno != EINTR) {
      console_.message(std::string("cannot wait for input: ") + std::strerror(errno));
      stop("an error", kExitRuntime);
    }
    return ready > 0;
  }

  std::string note(double now) const {
    if (waiting_) {
      return "waiting for " + options_.input + " (away " + seconds_text(now - lost_at_) + ")";
    }
    const double silent = gaps_.silent_for(now);
    return live() && silent >= kSilenceNoteSeconds ? "no data for " + seconds_text(silent) : "";
  }

  void take(std::span<const uint8_t> bytes, const Instant& arrived) {
    // A stream is told by its first read, a file was told before it was read.
    if (kind_ == InputKind::kStream && !started_) {
      const std::string_view start(reinterpret_cast<const char*>(bytes.data()), bytes.size());
      if (const std::optional<std::string> what = not_a_recording(start)) {
        console_.message(options_.input + ": " + *what);
        refused_ = true;
        stop("input that is no telemetry recording", kExitRuntime);
        return;
      }
    }
    started_ = true;
    if (raw_)
      raw_->append(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    if (live()) {
      if (const std::optional<Gap> gap = gaps_.data(arrived.seconds)) add_gap(*gap);
    }
    lines_.clear();
    parser_.feed(bytes, lines_);
    handle_lines(arrived);
  }

  // The tick time of the next line: every line, value or malformed, took one tick on the wire.
  double tick_time() const { return static_cast<double>(lines_seen_) * kTickSeconds; }

  // A gap in tick time has no length: it lies between two lines that were sent a tick apart.
  void add_gap(const Gap& gap) {
    stats_.add_gap(gap);
    tick_gaps_.push_back({tick_time(), tick_time(), gap.cause});
  }

  void handle_lines(const Instant& arrived) {
    for (const Line& line : lines_) {
      const Instant at =
          time_base_ == TimeBase::kHost ? arrived : Instant{tick_time(), arrived.wall_ms};
      lines_seen_++;
      stats_.add(line);
      if (web_) web_->add(line, at.seconds, stats_);
      if (csv_) csv_->add(line, samples_, at);
      if (plot_) plot_->add(line, at.seconds);
      if (line.fault && options_.report_malformed) {
        console_.message("malformed line at byte " + std::to_string(line.offset) + ": " +
                         std::string(name(*line.fault)) + " (" +
                         std::string(describe(*line.fault)) + ")");
      }
      if (line.ok() && ++samples_ == options_.count.value_or(0)) {
        stop("--count " + std::to_string(*options_.count), kExitDone);
        return;  // the lines after the last one asked for are not taken
      }
    }
  }

  void device_lost(const std::string& reason, const Instant& at) {
    lines_.clear();
    parser_.reset_line(StreamStart::kMidStream, lines_);
    handle_lines(at);
    gaps_.lost(at.seconds);
    input_.reset();
    if (!options_.reconnect) {
      console_.message("lost " + options_.input + ": " + reason +
                       "; stopping (--reconnect waits for it to come back)");
      stop("device lost", kExitRuntime);
      return;
    }
    console_.message("lost " + options_.input + ": " + reason + "; waiting for it to come back");
    waiting_ = true;
    lost_at_ = at.seconds;
    next_retry_ = at.seconds + kRetrySeconds;
  }

  // Looks for the same path again; never for any other.
  void try_reopen(const Instant& now) {
    next_retry_ = now.seconds + kRetrySeconds;
    try {
      input_ = Input::open(options_.input, options_.baud);
    } catch (const InputError& error) {
      if (error.cause() == InputError::Cause::kAbsent) return;
      console_.message("cannot reopen " + options_.input + ": " + error.what());
      stop("device lost", kExitRuntime);
      return;
    }
    if (input_->kind() != InputKind::kTerminal) {
      input_.reset();
      console_.message(options_.input + " came back as something other than a device; stopping");
      stop("device lost", kExitRuntime);
      return;
    }
    waiting_ = false;
    stats_.add_reconnect();
    next_path_check_ = now.seconds + kPathCheckSeconds;
    console_.message(device_name() + " is back after " + seconds_text(now.seconds - lost_at_) +
                     "; reading again");
  }

  bool pending_output() const {
    return (csv_ && csv_->pending() > 0) || (raw_ && raw_->pending() > 0);
  }

  void flush_outputs(double now, bool force) {
    const bool big =
        (csv_ && csv_->pending() > kFlushBytes) || (raw_ && raw_->pending() > kFlushBytes);
    if (!force && !big && now - last_flush_ < kFlushSeconds) return;
    last_flush_ = now;
    if (csv_) guarded(csv_->file(), [&] { csv_->flush(); });
    if (raw_) guarded(*raw_, [&] { raw_->flush(); });
  }

  // Runs a write of one output; a failure is reported, stops the run and retires the output,
  // whose file ends at its last whole record.
  template <typename Write>
  void guarded(OutputFile& file, Write write) {
    try {
      write();
    } catch (const OutputError& error) {
      console_.message(std::string(error.what()) + "; " + file.path() +
                       " holds what was written before");
      failed_outputs_.push_back(file.path() + " (stopped by a write error after " +
                                std::to_string(file.written()) + " bytes)");
      if (&file == (csv_ ? &csv_->file() : nullptr)) {
        csv_.reset();
      } else {
        raw_.reset();
      }
      if (!stopped_) stop("a write error", kExitRuntime);
      exit_code_ = kExitRuntime;
    }
  }

  void stop(const std::string& why, int exit_code) {
    if (stopped_) return;
    stopped_ = true;
    ended_by_ = why;
    exit_code_ = exit_code;
  }

  void finish() {
    signals_.release();
    if (refused_) {
      // Nothing was read: no summary, and the outputs are left as they were found, as far as
      // they still can be (a file this run created is removed).
      if (csv_) csv_->file().discard();
      if (raw_) raw_->discard();
      console_.clear_status();
      if (web_) web_->finish(clock_.now().seconds, stats_, ended_by_);
      return;
    }
    const Instant end = clock_.now();
    if (!ended_by_.starts_with("--count")) {
      lines_.clear();
      parser_.finish(lines_);
      handle_lines(end);
    }
    if (live()) {
      if (const std::optional<Gap> gap = gaps_.end(end.seconds)) add_gap(*gap);
    }
    console_.clear_status();
    // The pages get the last counters now; they learn that the run ended once it is over.
    if (web_) web_->update(end.seconds, stats_, "ended by " + ended_by_, true);

    SummaryContext context;
    context.input = options_.input;
    context.seconds = end.seconds;
    context.live = live();
    context.arrival_times = time_base_ == TimeBase::kHost;
    context.ended_by = ended_by_;
    context.time_base = time_base_ == TimeBase::kHost
                            ? "host time, when each line arrived"
                            : "tick time, line n at n x 5 ms: " + std::to_string(lines_seen_) +
                                  " lines, " + seconds_text(tick_time()) + " of ticks";
    if (csv_) {
      const uint64_t rows = csv_->rows();
      const std::string path = csv_->path();
      guarded(csv_->file(), [&] { csv_->close(); });
      if (csv_) context.outputs.push_back("csv " + path + " (" + std::to_string(rows) + " rows)");
    }
    if (raw_) {
      const std::string path = raw_->path();
      guarded(*raw_, [&] { raw_->close(); });
      if (raw_) {
        context.outputs.push_back("raw " + path + " (" + std::to_string(raw_->written()) +
                                  " bytes)");
      }
    }
    for (const std::string& path : options_.plots) {
      try {
        const std::vector<Gap>& gaps = time_base_ == TimeBase::kHost ? stats_.gaps() : tick_gaps_;
        plot::write_figure(make_figure(*plot_, gaps, options_.input, time_base_), path);
        context.outputs.push_back("plot " + path);
      } catch (const std::exception& error) {
        const std::string message = error.what();
        console_.message(message.find(path) != std::string::npos ? message
                                                                 : "plot " + path + ": " + message);
        failed_outputs_.push_back(path + " (plot not written)");
        exit_code_ = kExitRuntime;
      }
    }
    for (const std::string& failed : failed_outputs_) context.outputs.push_back("FAILED " + failed);
    console_.block(format_summary(stats_, context));
    hold_page();
    if (web_) web_->finish(end.seconds, stats_, ended_by_);
  }

  // A file or stream is read in a moment, before a browser could open the page: the page stays
  // served until a signal ends the program. A device's page was there for as long as it sent.
  void hold_page() {
    if (!web_ || kind_ == InputKind::kTerminal || exit_code_ != kExitDone) return;
    if (signals_.received()) return;
    console_.message("live view stays on " + web_->url() + " until Ctrl-C");
    while (!signals_.received()) {
      const timespec pause{0, 100'000'000};
      nanosleep(&pause, nullptr);
    }
  }

  const Options& options_;
  Console& console_;
  StopSignals& signals_;
  RunClock clock_;

  std::optional<Input> input_;
  InputKind kind_ = InputKind::kStream;
  TimeBase time_base_ = TimeBase::kHost;
  uint64_t lines_seen_ = 0;
  std::vector<Gap> tick_gaps_;  // the gaps, placed in tick time
  LineParser parser_;
  std::vector<Line> lines_;
  RunStats stats_;
  GapTracker gaps_;
  StatusLine status_;
  uint64_t samples_ = 0;

  std::optional<CsvWriter> csv_;
  std::optional<OutputFile> raw_;
  std::optional<PlotData> plot_;
  std::optional<LiveTelemetry> web_;
  std::vector<std::string> failed_outputs_;
  double last_flush_ = 0;

  bool waiting_ = false;
  double lost_at_ = 0;
  double next_retry_ = 0;
  double next_path_check_ = kPathCheckSeconds;

  bool stopped_ = false;
  bool started_ = false;  // bytes were taken
  bool refused_ = false;  // the input is one of the bench's other files
  std::string ended_by_;
  int exit_code_ = kExitDone;
};

}  // namespace

int run_telemetry(const Options& options, Console& console) {
  StopSignals signals;
  Run run(options, console, signals);
  return run.execute();
}

}  // namespace telemetry
