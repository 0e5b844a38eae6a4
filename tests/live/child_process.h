// A program of ours (or the browser) run as a child process: arguments, a working folder, its
// standard error read while it runs, signals, and its exit status.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace live_test {

class ChildProcess {
 public:
  // Standard input is /dev/null; standard output and error are read by the test.
  ChildProcess(const std::vector<std::string>& argv, const std::string& working_dir = "");
  ~ChildProcess();  // kills a child still running
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Reads standard error until it holds `text`; false if the child ended first or after the
  // safety time.
  bool wait_for_stderr(const std::string& text);
  void signal(int number);
  // Waits for the exit (at most the safety time, then kills); the exit status, 128 + signal
  // when killed by one.
  int wait();

  const std::string& err() const { return err_; }
  const std::string& out() const { return out_; }

 private:
  bool pump(double timeout_seconds);

  pid_t pid_ = -1;
  int err_fd_ = -1, out_fd_ = -1;
  std::string err_, out_;
  std::optional<int> status_;
};

// The live view's address as the program printed it ("live view on http://HOST:PORT/"), or 0.
uint16_t Live_View_Port(const std::string& err);

}  // namespace live_test
