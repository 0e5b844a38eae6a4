#include "tools/telemetry/csv_writer.h"

#include <cstdio>

namespace telemetry {

CsvWriter::CsvWriter(OutputFile file, bool with_malformed, TimeBase time_base)
    : file_(std::move(file)), with_malformed_(with_malformed), time_base_(time_base) {}

void CsvWriter::begin() {
  file_.begin();
  file_.append(time_base_ == TimeBase::kHost ? "sample,host_time_s," : "sample,tick_time_s,");
  file_.append(with_malformed_ ? "wall_time_utc,value,byte_offset,malformed\n"
                               : "wall_time_utc,value\n");
}

void CsvWriter::add(const Line& line, uint64_t sample, const Instant& at) {
  if (line.fault && !with_malformed_) return;
  if (at.wall_ms != cached_ms_) {
    cached_ms_ = at.wall_ms;
    cached_text_ = iso8601_utc(at.wall_ms);
  }
  char row[160];
  int n;
  if (line.fault) {
    n = std::snprintf(row, sizeof row, ",%.6f,%s,,%llu,%.*s\n", at.seconds, cached_text_.c_str(),
                      static_cast<unsigned long long>(line.offset),
                      static_cast<int>(name(*line.fault).size()), name(*line.fault).data());
  } else if (with_malformed_) {
    n = std::snprintf(row, sizeof row, "%llu,%.6f,%s,%d,%llu,\n",
                      static_cast<unsigned long long>(sample), at.seconds, cached_text_.c_str(),
                      static_cast<int>(line.value), static_cast<unsigned long long>(line.offset));
  } else {
    n = std::snprintf(row, sizeof row, "%llu,%.6f,%s,%d\n", static_cast<unsigned long long>(sample),
                      at.seconds, cached_text_.c_str(), static_cast<int>(line.value));
  }
  file_.append(std::string_view(row, static_cast<size_t>(n)));
  rows_++;
}

}  // namespace telemetry
