// The CSV of a run: a header, then one row per value
//   sample,host_time_s,wall_time_utc,value
// sample counting from 0, host_time_s the monotonic seconds since the run started at which the
// line arrived, wall_time_utc that instant in ISO 8601 with milliseconds. With the tick time
// base the second column is tick_time_s instead: line n (values and malformed lines alike) at
// n x the firmware's tick period. With
// --report-malformed two columns follow, byte_offset and malformed, and every malformed line
// gets a row of its own with an empty sample and value and its kind in the last column.
#pragma once

#include <cstdint>
#include <string>

#include "tools/telemetry/line_parser.h"
#include "tools/telemetry/options.h"
#include "tools/telemetry/output_file.h"
#include "tools/telemetry/run_clock.h"

namespace telemetry {

class CsvWriter {
 public:
  CsvWriter(OutputFile file, bool with_malformed, TimeBase time_base);

  // Queues the header; the file is written by flush().
  void begin();
  // Queues the row of `line` (a value, or a malformed line when they are reported); `at` holds
  // its time in the run's time base and the wall clock of its arrival.
  void add(const Line& line, uint64_t sample, const Instant& at);
  void flush() { file_.flush(); }
  void close() { file_.close(); }
  void discard() { file_.discard(); }

  size_t pending() const { return file_.pending(); }
  uint64_t rows() const { return rows_; }
  const std::string& path() const { return file_.path(); }
  OutputFile& file() { return file_; }

 private:
  OutputFile file_;
  bool with_malformed_;
  TimeBase time_base_;
  uint64_t rows_ = 0;
  // The wall-clock text of the last instant, reused for every line of one read.
  int64_t cached_ms_ = -1;
  std::string cached_text_;
};

}  // namespace telemetry
