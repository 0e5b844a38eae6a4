// The per-tick trace: one JSON object per tick, written after the tick's handler returned, with
// every scalar of the control state, the estimate, the covariance, the two port D lines, the PWM
// compare value in the timer and the telemetry bytes the tick sent.
//
// A line is formatted into one reused buffer and appended to the output's block buffer in one
// copy. Most values stand still from one tick to the next (the unused parts of P and theta,
// settings, a PID loop's estimate), so each field keeps the text of its last value and formats
// anew only when the value's bits changed.
//
// An adaptive tick changes some fifty doubles, and printing them in their shortest form costs
// more than the tick itself. So with workers the bench only copies each tick's values (a few
// hundred bytes) into a batch; worker threads format the batches while the bench runs on, and
// the formatted blocks reach the output in tick order. The lines are the same either way.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "sim/bench/machine/machine.h"
#include "sim/bench/machine/variable_values.h"

namespace sim::bench {

class TraceWriter {
 public:
  // `workers` formatting threads; 0 formats each line as it is appended. Throws
  // std::runtime_error when the machine lacks a variable the trace needs.
  explicit TraceWriter(Machine& machine, unsigned workers = 0);
  ~TraceWriter();
  TraceWriter(const TraceWriter&) = delete;
  TraceWriter& operator=(const TraceWriter&) = delete;

  // The line of the tick just completed. Without workers it is at the end of `out` now; with
  // them the lines formatted so far are, in tick order, and finish() brings the rest.
  void append(std::string& out, uint64_t tick, std::string_view telemetry);
  // Every line appended so far at the end of `out`.
  void finish(std::string& out);

  // The workers worth starting on this machine for a trace into a file: one core is the bench's.
  static unsigned Workers_For_This_Machine();

 private:
  // A tick's values as read, before formatting.
  struct Tick {
    uint64_t tick;
    bool pd2, pd3;
    uint32_t compare;
    size_t telemetry_at, telemetry_size;  // in the batch's telemetry bytes
  };
  struct Batch {
    std::vector<Tick> ticks;
    std::vector<uint64_t> values;  // the fields of each tick, tick after tick
    std::string telemetry;
    std::string text;  // the formatted lines
    bool formatted = false;
  };
  // The text of each field's last value, for one thread that formats lines.
  class LineFormatter {
   public:
    explicit LineFormatter(const TraceWriter& writer);
    void append(std::string& out, const Tick& tick, const uint64_t* values,
                std::string_view telemetry);

   private:
    struct Text {
      uint64_t bits = 0;
      bool formatted = false;  // text holds the JSON of bits
      uint8_t length = 0;
      char text[kJsonValueBytes];
    };
    char* put(char* at, size_t field, uint64_t bits);
    const TraceWriter& writer_;
    std::vector<Text> texts_;
    std::vector<char> line_;
  };
  struct Field {
    const VarInfo* var;
    unsigned index;
    const void* memory;  // the element itself, when the machine has it in this process
  };
  // Fields whose elements lie one after another in this process's memory as doubles (a row of
  // P, all of P): copied in one go. Every other field is a run of its own.
  struct Run {
    size_t first, count;
    bool doubles;
  };
  static constexpr size_t kBatchTicks = 256;

  uint64_t read(const Field& field);
  void read_all(uint64_t* values);
  void submit();
  void collect(std::string& out, bool wait);
  void work();

  Machine& machine_;
  std::vector<std::string> keys_;  // ,"name": of each scalar
  std::vector<Field> fields_;      // the scalars, then theta's column, then P row by row
  std::vector<Run> runs_;
  size_t scalar_count_ = 0;
  size_t fixed_bytes_ = 0;                    // a line's longest length, telemetry aside
  std::unique_ptr<LineFormatter> formatter_;  // without workers
  std::vector<uint64_t> scratch_;             // one tick's values, without workers

  // With workers: the batch being filled, and the ones handed over, oldest first.
  std::unique_ptr<Batch> filling_;
  std::deque<std::unique_ptr<Batch>> handed_over_;
  std::vector<std::unique_ptr<Batch>> spare_;
  std::mutex mutex_;
  std::condition_variable work_ready_, batch_done_;
  std::deque<Batch*> queue_;  // handed over, not yet taken by a worker
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace sim::bench
