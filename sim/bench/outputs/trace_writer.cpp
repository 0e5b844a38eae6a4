/*
 * Formats each tick's variables as a JSON line, either directly in append() or through batches
 * handed to worker threads. The constructor resolves the variables once into a fixed field order
 * that reading, batching and formatting share. With workers, append() fills a batch, submit()
 * queues it, work() formats it and collect() moves finished text to the output in hand-over order.
 * The mutex guards the queue, the stop flag and each batch's formatted flag; finish() must run
 * before destruction or the remaining lines are lost.
 */
#include "sim/bench/outputs/trace_writer.h"

#include <sched.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <stdexcept>

#include "common/threads/helper_thread.h"
#include "sim/bench/machine/motorctl_variables.h"
#include "sim/bench/machine/variable_values.h"
#include "sim/chip/chip.h"

namespace sim::bench {
namespace {

// Everything after the values but the telemetry: the keys of theta, P, PD2, PD3, compare and
// line, the brackets and the tick number.
constexpr size_t kFrameBytes = 128;
// Batches handed over per worker before the bench waits for the oldest: enough to keep every
// worker busy, few enough that a slow disk holds back the run instead of filling memory.
constexpr size_t kBatchesPerWorker = 2;

const VarInfo* Require(const Machine& machine, const std::string& name) {
  const VarInfo* var = machine.find(name);
  if (!var) throw std::runtime_error("the firmware has no variable '" + name + "' to trace");
  return var;
}

char* Put(char* at, std::string_view text) {
  std::memcpy(at, text.data(), text.size());
  return at + text.size();
}

char* Put_Unsigned(char* at, uint64_t value) {
  // The largest 64-bit value has 20 digits, so the conversion cannot run out of room.
  return std::to_chars(at, at + 20, value).ptr;
}

}  // namespace

TraceWriter::TraceWriter(Machine& machine, unsigned workers) : machine_(machine) {
  for (const VarInfo& scalar : Trace_Scalars()) {
    fields_.push_back(Field{Require(machine, scalar.name), 0, nullptr});
    keys_.push_back(",\"" + scalar.name + "\":");
    fixed_bytes_ += keys_.back().size();
  }
  scalar_count_ = fields_.size();
  const VarInfo* theta = Require(machine, Listed(MotorctlVariable::theta).name);
  const VarInfo* p = Require(machine, Listed(MotorctlVariable::P).name);
  // Stepping the index by 6 takes the first column of theta: elements 0, 6, 12, 18, 24 and 30.
  for (unsigned row = 0; row < 6; row++) fields_.push_back(Field{theta, row * 6, nullptr});
  for (unsigned n = 0; n < 36; n++) fields_.push_back(Field{p, n, nullptr});
  for (Field& field : fields_) field.memory = machine.element_memory(*field.var, field.index);
  for (size_t n = 0; n < fields_.size(); n++) {
    const Field& field = fields_[n];
    const bool doubles = field.memory && field.var->type == VarType::F64;
    // A field joins the previous run when it starts exactly 8 bytes after the field before it.
    // Theta's picked elements are not neighbours and stay separate, while 36 adjacent doubles of P
    // become one run with a single copy.
    if (doubles && !runs_.empty() && runs_.back().doubles &&
        static_cast<const char*>(fields_[n - 1].memory) + 8 == field.memory) {
      runs_.back().count++;
    } else {
      runs_.push_back(Run{n, 1, doubles});
    }
  }
  // Each value takes its key or separator and its whole text buffer.
  fixed_bytes_ += fields_.size() * (kJsonValueBytes + 3) + kFrameBytes;
  if (workers == 0) {
    formatter_ = std::make_unique<LineFormatter>(*this);
    scratch_.resize(fields_.size());
    return;
  }
  // Workers start last because they read the fields, keys and line size without a lock; those must
  // not change from here on.
  for (unsigned n = 0; n < workers; n++) {
    workers_.push_back(Start_Helper_Thread("trace format", [this] { work(); }));
  }
}

TraceWriter::~TraceWriter() {
  {
    std::lock_guard lock(mutex_);
    // Set under the mutex so that a worker between checking its condition and going to sleep
    // cannot miss the wake-up. Workers leave even if batches are still queued.
    stopping_ = true;
  }
  work_ready_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

unsigned TraceWriter::Workers_For_This_Machine() {
  // The cores this process may run on (taskset, a container's share), not all of the machine's.
  cpu_set_t allowed;
  const unsigned cores = sched_getaffinity(0, sizeof allowed, &allowed) == 0
                             ? static_cast<unsigned>(CPU_COUNT(&allowed))
                             : std::thread::hardware_concurrency();
  // One core gives 0 workers, two give 1, and three or more give 2. An unknown count, reported as
  // 0, also gives none.
  return cores <= 1 ? 0 : std::min(cores - 1, 2u);
}

uint64_t TraceWriter::read(const Field& field) {
  return field.memory ? Load_Element(field.memory, field.var->type)
                      : machine_.read_raw(*field.var, field.index);
}

void TraceWriter::read_all(uint64_t* values) {
  for (const Run& run : runs_) {
    if (run.doubles) {
      std::memcpy(values + run.first, fields_[run.first].memory, run.count * sizeof *values);
    } else {
      for (size_t n = run.first; n < run.first + run.count; n++) values[n] = read(fields_[n]);
    }
  }
}

void TraceWriter::append(std::string& out, uint64_t tick, std::string_view telemetry) {
  sim::chip::Chip& chip = machine_.chip();
  if (formatter_) {
    read_all(scratch_.data());
    const Tick now{tick, chip.pin('D', 2), chip.pin('D', 3), chip.pwm_match(), 0, telemetry.size()};
    formatter_->append(out, now, scratch_.data(), telemetry);
    return;
  }
  if (!filling_) {
    if (spare_.empty()) {
      filling_ = std::make_unique<Batch>();
    } else {
      filling_ = std::move(spare_.back());
      spare_.pop_back();
    }
    // Clearing keeps the capacity, so a reused batch seldom needs to allocate again. The values
    // are left alone, since each tick overwrites its own slice.
    filling_->ticks.clear();
    filling_->telemetry.clear();
    filling_->text.clear();
    filling_->formatted = false;
  }
  Batch& batch = *filling_;
  const size_t count = fields_.size();
  if (batch.values.size() < kBatchTicks * count) batch.values.resize(kBatchTicks * count);
  // Each tick owns a slice of count values, so tick n of the batch starts at n * count; work()
  // relies on the same layout.
  read_all(batch.values.data() + batch.ticks.size() * count);
  batch.ticks.push_back(Tick{tick, chip.pin('D', 2), chip.pin('D', 3), chip.pwm_match(),
                             batch.telemetry.size(), telemetry.size()});
  batch.telemetry.append(telemetry);
  if (batch.ticks.size() == kBatchTicks) submit();
  // With two workers the limit is four batches: when a fifth is outstanding, the bench waits for
  // the oldest. Otherwise it takes what is ready and goes on.
  collect(out, handed_over_.size() > kBatchesPerWorker * workers_.size());
}

void TraceWriter::finish(std::string& out) {
  if (formatter_) return;
  // The last batch may be partly filled; it is formatted by its tick count, not its capacity.
  if (filling_) submit();
  while (!handed_over_.empty()) collect(out, true);
}

void TraceWriter::submit() {
  Batch* batch = filling_.get();
  // Ownership stays in handed_over_, which only the bench thread touches; the queue carries a
  // plain pointer. The batch therefore lives until collect() has seen it formatted.
  handed_over_.push_back(std::move(filling_));
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(batch);
  }
  work_ready_.notify_one();
}

// The formatted batches at the front, in order; with `wait`, at least the oldest one.
void TraceWriter::collect(std::string& out, bool wait) {
  std::unique_lock lock(mutex_);
  if (wait && !handed_over_.empty()) {
    batch_done_.wait(lock, [&] { return handed_over_.front()->formatted; });
  }
  // Workers may finish out of order. If the second batch is done before the first, it stays here
  // until the first is ready, which keeps the lines in tick order.
  while (!handed_over_.empty() && handed_over_.front()->formatted) {
    std::unique_ptr<Batch> batch = std::move(handed_over_.front());
    handed_over_.pop_front();
    // No worker touches a batch once it is marked formatted, so its text can be moved without the
    // lock while the others go on.
    lock.unlock();
    if (out.empty()) {
      out.swap(batch->text);  // a block of its own: no copy
    } else {
      out.append(batch->text);
    }
    spare_.push_back(std::move(batch));
    lock.lock();
  }
}

void TraceWriter::work() {
  // Each worker has its own cache of texts, so formatting needs no lock. The cache affects speed,
  // not output, because a text depends on the value's type and bits alone.
  LineFormatter formatter(*this);
  std::unique_lock lock(mutex_);
  for (;;) {
    work_ready_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
    if (stopping_) return;
    Batch* batch = queue_.front();
    queue_.pop_front();
    lock.unlock();
    const size_t count = fields_.size();
    for (size_t n = 0; n < batch->ticks.size(); n++) {
      const Tick& tick = batch->ticks[n];
      formatter.append(
          batch->text, tick, batch->values.data() + n * count,
          std::string_view(batch->telemetry).substr(tick.telemetry_at, tick.telemetry_size));
    }
    lock.lock();
    // Setting the flag under the mutex makes the finished text visible to the bench thread that
    // reads the flag under the same mutex.
    batch->formatted = true;
    batch_done_.notify_all();
  }
}

TraceWriter::LineFormatter::LineFormatter(const TraceWriter& writer)
    : writer_(writer), texts_(writer.fields_.size()) {}

char* TraceWriter::LineFormatter::put(char* at, size_t field, uint64_t bits) {
  Text& text = texts_[field];
  // Comparing bits rather than doubles tells -0.0 from 0.0 and lets an unchanged NaN match itself.
  // The formatted flag is needed because bits starts at 0, which would match a first value of zero
  // with no text yet.
  if (!text.formatted || bits != text.bits) {
    const char* end = Format_Json_Value(text.text, writer_.fields_[field].var->type, bits);
    text.length = static_cast<uint8_t>(end - text.text);
    text.bits = bits;
    text.formatted = true;
  }
  // The whole text buffer in one fixed-size copy: the line has room for it, and the next
  // field's text overwrites what lies past the value.
  std::memcpy(at, text.text, sizeof text.text);
  return at + text.length;
}

void TraceWriter::LineFormatter::append(std::string& out, const Tick& tick, const uint64_t* values,
                                        std::string_view telemetry) {
  // This is the upper bound for the whole line, so the writes below need no checks of their own.
  // Anything added to the line must be counted in fixed_bytes_ or kFrameBytes.
  const size_t longest = writer_.fixed_bytes_ + kJsonEscapedByteBytes * telemetry.size();
  if (line_.size() < longest) line_.resize(longest);
  const size_t scalars = writer_.scalar_count_;
  char* at = line_.data();
  at = Put(at, "{\"tick\":");
  at = Put_Unsigned(at, tick.tick);
  for (size_t n = 0; n < scalars; n++) {
    at = Put(at, writer_.keys_[n]);
    at = put(at, n, values[n]);
  }
  at = Put(at, ",\"theta\":[");
  for (size_t row = 0; row < 6; row++) {
    if (row) *at++ = ',';
    at = put(at, scalars + row, values[scalars + row]);
  }
  at = Put(at, "],\"P\":[");
  for (size_t row = 0; row < 6; row++) {
    at = Put(at, row ? ",[" : "[");
    for (size_t col = 0; col < 6; col++) {
      if (col) *at++ = ',';
      // P follows the scalars and theta's six values: row 2, column 3 is field scalars + 21. This
      // must match the order in which the constructor filled fields_.
      const size_t field = scalars + 6 + row * 6 + col;
      at = put(at, field, values[field]);
    }
    *at++ = ']';
  }
  at = Put(at, tick.pd2 ? "],\"PD2\":1" : "],\"PD2\":0");
  at = Put(at, tick.pd3 ? ",\"PD3\":1" : ",\"PD3\":0");
  at = Put(at, ",\"compare\":");
  at = Put_Unsigned(at, tick.compare);
  at = Put(at, ",\"line\":");
  at = Format_Json_String(at, telemetry);
  at = Put(at, "}\n");
  out.append(line_.data(), static_cast<size_t>(at - line_.data()));
}

}  // namespace sim::bench
