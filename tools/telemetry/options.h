// Command line of motorctl-telemetry: what to read, where to write, when to stop.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/live/endpoint.h"

namespace telemetry {

inline constexpr uint32_t kDefaultBaud = 115200;

struct Options {
  std::string input;               // a device or file path, or "-" for standard input
  std::optional<uint32_t> baud;    // given with --baud; a terminal is set to kDefaultBaud without
  std::optional<std::string> csv;  // "-" writes to standard output
  std::optional<std::string> raw;
  std::optional<std::string> plot;  // .png or .svg
  std::optional<double> duration;   // seconds, > 0
  std::optional<uint64_t> count;    // values, > 0

  std::optional<live::Endpoint> serve;  // the live view in the browser
  bool reconnect = false;
  bool report_malformed = false;
  bool help = false;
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
