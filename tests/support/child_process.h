// A program of ours (or the browser) run as a child process, as a person runs it: arguments, a
// working folder, standard input, its standard output and error read while it runs, signals,
// and its exit status.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace test_support {

// Waits of the tests are bounded only to turn a hang into a failure; no test measures time.
inline constexpr double kSafetySeconds = 20.0;

class ChildProcess {
 public:
  struct Options {
    std::string working_dir;  // empty: the test's own
    // Given: standard input is a pipe carrying these bytes, closed after; otherwise /dev/null.
    std::optional<std::string> stdin_bytes;
    std::optional<rlim_t> file_size_limit;  // caps the size of any file the child writes
  };
  // `argv[0]` is the program's path.
  explicit ChildProcess(const std::vector<std::string>& argv, const Options& options);
  explicit ChildProcess(const std::vector<std::string>& argv) : ChildProcess(argv, Options{}) {}
  ~ChildProcess();  // kills a child still running
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return pid_; }
  // Reads standard error until it holds `text` `times` times; false if the child ended first or
  // after the safety time.
  bool wait_for_stderr(const std::string& text, int times = 1);
  // Takes in what the child has written so far without waiting.
  void read_available() { pump(0); }
  void signal(int number);
  // Waits for the exit (at most the safety time, then kills); the exit status, 128 + signal
  // when killed by one.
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

}  // namespace test_support
