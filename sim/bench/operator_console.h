// The bench console: the operator's commands (console_commands.h) read on standard input, or
// on a Unix-domain socket that one client at a time connects to (`socat - UNIX-CONNECT:PATH`),
// while the run goes on. A thread of its own reads the lines; the bench takes them at each
// tick's start and answers each on the line it came from (standard output for standard input).
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "sim/bench/console_commands.h"
#include "sim/bench/machine.h"

namespace sim::bench {

class OperatorConsole {
 public:
  // `socket_path` empty: standard input. Otherwise the socket is created there (a stale socket
  // file is replaced; any other file is refused with std::runtime_error) and removed at the end.
  explicit OperatorConsole(std::string socket_path);
  ~OperatorConsole();
  OperatorConsole(const OperatorConsole&) = delete;
  OperatorConsole& operator=(const OperatorConsole&) = delete;

  // "standard input" or the socket's path.
  std::string where() const;

  // Before tick `tick` runs: the commands that have arrived are carried out; while paused, the
  // bench waits here for more.
  void at_tick_start(Machine& machine, uint64_t tick);
  // After it: the watched variables it changed are reported.
  void at_tick_end(Machine& machine, uint64_t tick);
  bool quit_requested() const { return commands_.quit(); }
  uint64_t writes_applied() const { return commands_.writes_applied(); }

 private:
  struct Line {
    int peer;  // where the answer goes: a connection's number, 0 for standard input
    std::string text;
  };
  void read_loop();
  void answer(int peer, const std::string& text);
  void queue(int peer, std::string text);

  std::string socket_path_;
  int listen_fd_ = -1;
  int wake_fd_ = -1;
  ConsoleCommands commands_;

  std::mutex mutex_;
  std::condition_variable arrived_;
  std::deque<Line> lines_;  // guarded by mutex_
  bool input_open_ = true;  // guarded by mutex_: someone can still send a command
  int client_fd_ = -1;      // guarded by mutex_
  int client_number_ = 0;   // guarded by mutex_
  std::thread reader_;
};

}  // namespace sim::bench
