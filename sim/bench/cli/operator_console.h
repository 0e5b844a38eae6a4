// The bench console: the operator's commands (console_commands.h) read on standard input, or
// on a Unix-domain socket that one client at a time connects to (`socat - UNIX-CONNECT:PATH`),
// while the run goes on. A thread of its own reads the lines and writes the answers; the bench
// takes the lines at each tick's start and leaves each answer in a bounded queue for the line
// it came from (standard output for standard input), so a client that does not read can never
// hold up a tick: once its queue is full it is told so and disconnected (standard input is then
// no longer read). A client that has sent all it had and shut its side (`printf 'get Frequency\n'
// | socat - UNIX-CONNECT:PATH`) gets the answer to every line it sent, then the connection ends.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "sim/bench/cli/console_commands.h"
#include "sim/bench/machine/machine.h"

namespace sim::bench {

class OperatorConsole {
 public:
  // A command line longer than this is refused and the rest of it skipped.
  static constexpr size_t kLineBytes = 4096;
  // Answers waiting for one client past this: the client does not read, and is let go.
  static constexpr size_t kWaitingAnswerBytes = 64 * 1024;
  // Lines read but not yet taken by the bench: past this the client's socket holds the rest.
  static constexpr size_t kWaitingLines = 1024;

  // `socket_path` empty: standard input. Otherwise the socket is created there with mode 0600
  // (only its user may connect), and removed at the end. A socket another program still
  // listens on, or any other kind of file, is refused with std::runtime_error; a stale socket
  // (nobody answers) is replaced. `stop_signal` is asked while the bench is paused: non-zero
  // lets it go on at once, so that the run can end.
  explicit OperatorConsole(std::string socket_path, std::function<int()> stop_signal = {});
  ~OperatorConsole();
  OperatorConsole(const OperatorConsole&) = delete;
  OperatorConsole& operator=(const OperatorConsole&) = delete;

  // "standard input" or the socket's path.
  std::string where() const;

  // Before tick `tick` runs: the commands that have arrived are carried out; while paused, the
  // bench waits here for more (until resumed, the pausing client has gone, or a stop signal).
  void at_tick_start(Machine& machine, uint64_t tick);
  // After it: the watched names it changed are reported; `telemetry` is what it sent.
  void at_tick_end(Machine& machine, uint64_t tick, std::string_view telemetry = {});
  bool quit_requested() const { return commands_.quit(); }
  uint64_t writes_applied() const { return commands_.writes_applied(); }

 private:
  struct Line {
    int peer;  // where the answer goes: a connection's number, 0 for standard input
    std::string text;
    std::string refusal;  // when not empty: the answer, and the text is not run
  };
  void serve();
  void answer(int peer, const std::string& text);
  // The bench has carried out one of `peer`'s lines (its answer, if any, is queued).
  void answered(int peer);
  void queue(Line line);
  bool peer_connected(int peer) const;  // mutex_ held

  std::string socket_path_;
  std::function<int()> stop_signal_;
  int listen_fd_ = -1;
  int wake_fd_ = -1;  // the console thread's doorbell: an answer to send, or the end
  ConsoleCommands commands_;

  mutable std::mutex mutex_;
  std::condition_variable arrived_;
  // Guarded by mutex_:
  std::deque<Line> lines_;
  bool input_open_ = true;   // someone can still send a command
  int connected_peer_ = -1;  // whose answers can be delivered, -1 for nobody
  int next_peer_ = 0;
  std::string waiting_answers_;  // for connected_peer_
  bool overflowed_ = false;      // connected_peer_ has not read its answers
  size_t unanswered_ = 0;        // connected_peer_'s lines the bench has not carried out yet
  bool stopping_ = false;
  int last_peer_seen_ = 0;  // the bench thread's: whose watches it keeps
  std::thread thread_;
};

}  // namespace sim::bench
