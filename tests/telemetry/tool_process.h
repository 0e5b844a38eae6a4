// motorctl-telemetry run as a child process, as an engineer runs it: arguments, standard input,
// its standard error read while it runs, signals, and its exit status.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace telemetry_test {

// Waits of the tests are bounded only to turn a hang into a failure; no test measures time.
inline constexpr double kSafetySeconds = 20.0;

class ToolProcess {
 public:
  // Starts the tool. `stdin_bytes` given: standard input is a pipe carrying them, closed after;
  // otherwise standard input is /dev/null. `file_size_limit` caps the size of any file it writes.
  explicit ToolProcess(const std::vector<std::string>& args,
                       std::optional<std::string> stdin_bytes = std::nullopt,
                       std::optional<rlim_t> file_size_limit = std::nullopt);
  ~ToolProcess();
  ToolProcess(const ToolProcess&) = delete;
  ToolProcess& operator=(const ToolProcess&) = delete;

  pid_t pid() const { return pid_; }
  // Reads standard error until it holds `text` `times` times; false if the tool ended first.
  bool wait_for_stderr(const std::string& text, int times = 1);
  // Takes in what the tool has written so far without waiting.
  void read_available() { pump(0); }
  void signal(int number);
  // Waits for the exit; returns the exit status (128 + signal when killed by one).
  int wait();

  const std::string& err() const { return err_; }
  const std::string& out() const { return out_; }

 private:
  bool pump(double timeout_seconds);  // reads what is there; false once both pipes are closed

  pid_t pid_ = -1;
  int err_fd_ = -1, out_fd_ = -1;
  std::string err_, out_;
  std::optional<int> status_;
};

// The files /dev/pts/N that process `pid` holds open.
std::vector<std::string> Open_Terminals(pid_t pid);

}  // namespace telemetry_test
