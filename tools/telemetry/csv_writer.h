// The CSV of a run: a header, then one row per value
//   sample,host_time_s,wall_time_utc,value
// sample counting from 0, host_time_s the monotonic seconds since the run started at which the
// line arrived, wall_time_utc the same instant in ISO 8601 with milliseconds. With
// --report-malformed two columns follow, byte_offset and malformed, and every malformed line
// gets a row of its own with an empty sample and value and its kind in the last column.
#pragma once

#include <cstdint>
#include <string>

#include "tools/telemetry/line_parser.h"
#include "tools/telemetry/output_file.h"
#include "tools/telemetry/run_clock.h"

namespace telemetry {

class CsvWriter {
 public:
  CsvWriter(OutputFile file, bool with_malformed);

  // Queues the header; the file is written by flush().
  void begin();
  // Queues the row of `line` (a value, or a malformed line when they are reported).
  void add(const Line& line, uint64_t sample, const Instant& arrived);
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
  uint64_t rows_ = 0;
  // The wall-clock text of the last instant, reused for every line of one read.
  int64_t cached_ms_ = -1;
  std::string cached_text_;
};

}  // namespace telemetry
