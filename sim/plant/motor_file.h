// Motor parameters from a text file of `name = value` lines (the bench's --motor FILE).
//
// Format: one parameter per line, `name = value`, names as MotorParams::param_names() lists them;
// `#` starts a comment that runs to the end of the line; blank lines are ignored. Parameters the
// file does not name keep the values of the base set (the defaults unless given). A parameter
// named twice is an error, so that a stale line cannot silently override an intended one.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "sim/plant/motor_params.h"

namespace sim::plant {

// A motor file that cannot be read or has a wrong line. The message starts with `FILE:LINE: `
// (or `FILE: ` for errors that belong to no line) and then says what was wrong.
class MotorFileError : public std::runtime_error {
 public:
  MotorFileError(std::string source, int line, const std::string& what);

  const std::string& source() const { return source_; }
  // The 1-based line of the error; 0 when it belongs to no line.
  int line() const { return line_; }

 private:
  std::string source_;
  int line_;
};

// Applies the lines of `text` on top of `base`. `source` names the text in errors (a file name).
// Throws MotorFileError; nothing is returned half-applied.
MotorParams parse_motor_text(std::string_view text, std::string_view source,
                             const MotorParams& base = MotorParams{});

// Reads the file at `path` and applies it on top of `base`. Throws MotorFileError.
MotorParams load_motor_file(const std::string& path, const MotorParams& base = MotorParams{});

}  // namespace sim::plant
