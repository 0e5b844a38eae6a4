// Command line of motorctl-telemetry: what to read, where to write, when to stop.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/endpoint/endpoint.h"

namespace telemetry {

inline constexpr uint32_t kDefaultBaud = 115200;

// The time each line is given: when it arrived on this host, or its place in the stream of
// ticks (line n at n x 285,714 clocks of 57,142,857 Hz, the firmware's tick), which is the only
// time a recording still has when it is read back.
enum class TimeBase : uint8_t { kHost, kSample };
inline constexpr double kTickSeconds = 285714.0 / 57142857.0;

struct Options {
  std::string input;               // a device or file path, or "-" for standard input
  std::optional<uint32_t> baud;    // given with --baud; a terminal is set to kDefaultBaud without
  std::optional<std::string> csv;  // "-" writes to standard output
  std::optional<std::string> raw;
  std::vector<std::string> plots;  // .png, .svg or .pdf, each written with the same figure
  // Given with --time; without it, host time for a device, tick time for a file or a stream.
  std::optional<TimeBase> time;
  std::optional<double> duration;       // seconds, > 0
  std::optional<uint64_t> count;        // values, > 0
  std::optional<live::Endpoint> serve;  // the live view in the browser
  bool reconnect = false;
  bool report_malformed = false;
  bool help = false;
  bool version = false;
};

// A command line that cannot be run; the message names the option and the value at fault.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Parses the arguments after the program name. Options take their value as the next argument or
// after "=" (--baud=9600). Throws UsageError.
Options parse_options(const std::vector<std::string>& args);

std::string usage_text();

}  // namespace telemetry
