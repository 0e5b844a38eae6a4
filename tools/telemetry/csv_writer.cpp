#include "tools/telemetry/csv_writer.h"

#include <cstdio>

namespace telemetry {

CsvWriter::CsvWriter(OutputFile file, bool with_malformed)
    : file_(std::move(file)), with_malformed_(with_malformed) {}

void CsvWriter::begin() {
  file_.begin();
  file_.append(with_malformed_ ? "sample,host_time_s,wall_time_utc,value,byte_offset,malformed\n"
                               : "sample,host_time_s,wall_time_utc,value\n");
}

void CsvWriter::add(const Line& line, uint64_t sample, const Instant& arrived) {
  if (line.fault && !with_malformed_) return;
  if (arrived.wall_ms != cached_ms_) {
    cached_ms_ = arrived.wall_ms;
    cached_text_ = iso8601_utc(arrived.wall_ms);
  }
  char row[160];
  int n;
  if (line.fault) {
    n = std::snprintf(row, sizeof row, ",%.6f,%s,,%llu,%.*s\n", arrived.seconds,
                      cached_text_.c_str(), static_cast<unsigned long long>(line.offset),
                      static_cast<int>(name(*line.fault).size()), name(*line.fault).data());
  } else if (with_malformed_) {
    n = std::snprintf(row, sizeof row, "%llu,%.6f,%s,%d,%llu,\n",
                      static_cast<unsigned long long>(sample), arrived.seconds,
                      cached_text_.c_str(), static_cast<int>(line.value),
                      static_cast<unsigned long long>(line.offset));
  } else {
    n = std::snprintf(row, sizeof row, "%llu,%.6f,%s,%d\n", static_cast<unsigned long long>(sample),
                      arrived.seconds, cached_text_.c_str(), static_cast<int>(line.value));
  }
  file_.append(std::string_view(row, static_cast<size_t>(n)));
  rows_++;
}

}  // namespace telemetry
