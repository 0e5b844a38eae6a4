#include "tools/telemetry/console.h"

#include <unistd.h>

#include <cerrno>

namespace telemetry {

void Console::write_all(const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(STDERR_FILENO, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // nowhere left to report to
    done += static_cast<size_t>(n);
  }
}

void Console::message(const std::string& text) {
  clear_status();
  write_all("motorctl-telemetry: " + text + "\n");
}

void Console::block(const std::string& text) {
  clear_status();
  write_all(text);
}

void Console::status(const std::string& text) {
  if (!show_status_) return;
  // Carriage return, the text, erase to the end of the line: the line is redrawn in place.
  write_all("\r" + text + "\x1b[K");
  status_shown_ = true;
}

void Console::clear_status() {
  if (!status_shown_) return;
  write_all("\r\x1b[K");
  status_shown_ = false;
}

}  // namespace telemetry
