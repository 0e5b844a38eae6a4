// Standard error of the tool: messages, and the live status line when standard error is a
// terminal. A message first clears the status line, so the two never mix on one line.
#pragma once

#include <string>

namespace telemetry {

class Console {
 public:
  explicit Console(bool show_status) : show_status_(show_status) {}

  bool shows_status() const { return show_status_; }
  // "motorctl-telemetry: <text>" on a line of its own.
  void message(const std::string& text);
  // Text that already ends in a newline (the summary), written as it is.
  void block(const std::string& text);
  // Replaces the status line; does nothing when standard error is not a terminal.
  void status(const std::string& text);
  void clear_status();

 private:
  void write_all(const std::string& text);

  bool show_status_;
  bool status_shown_ = false;
};

}  // namespace telemetry
