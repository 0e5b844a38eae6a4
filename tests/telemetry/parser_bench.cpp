// Throughput of the telemetry parser on a stream of typical lines, in MB/s and lines/s.
// Usage: telemetry_parser_bench [megabytes]   (default 64)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tools/telemetry/line_parser.h"

int main(int argc, char** argv) {
  const double megabytes = argc > 1 ? std::atof(argv[1]) : 64.0;
  // One second of a step response: values of 1 to 5 digits, both signs, CR CR LF.
  std::string second;
  for (int n = 0; n < 200; n++) second += std::to_string((n * 7919) % 40000 - 20000) + "\r\r\n";
  std::string stream;
  while (stream.size() < megabytes * 1e6) stream += second;

  telemetry::LineParser parser;
  std::vector<telemetry::Line> lines;
  lines.reserve(70000);
  const auto* data = reinterpret_cast<const uint8_t*>(stream.data());
  uint64_t values = 0;
  const auto start = std::chrono::steady_clock::now();
  for (size_t at = 0; at < stream.size(); at += 65536) {
    lines.clear();
    parser.feed({data + at, std::min<size_t>(65536, stream.size() - at)}, lines);
    values += lines.size();
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("parsed %.1f MB, %llu lines in %.3f s: %.0f MB/s, %.1f M lines/s\n",
              static_cast<double>(stream.size()) / 1e6, static_cast<unsigned long long>(values),
              seconds, static_cast<double>(stream.size()) / 1e6 / seconds,
              static_cast<double>(values) / 1e6 / seconds);
  return 0;
}
