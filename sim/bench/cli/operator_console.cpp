#include "sim/bench/cli/operator_console.h"

#include <limits.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "common/threads/helper_thread.h"
#include "sim/bench/outputs/stop_signals.h"
#include "sim/chip/chip.h"

namespace sim::bench {
namespace {

// How long the console waits, paused, before it looks again at a stop signal or a client that
// has gone; and how long its last answers may take to go out once the run is over.
constexpr auto kPausedLook = std::chrono::milliseconds(50);
constexpr int kLastAnswersMs = 250;

[[noreturn]] void Fail(const std::string& what) {
  throw std::runtime_error("console: " + what + ": " + std::strerror(errno));
}

sockaddr_un Socket_Address(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) {
    throw std::runtime_error("console: socket path '" + path + "' is longer than " +
                             std::to_string(sizeof address.sun_path - 1) + " bytes");
  }
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return address;
}

// A socket file at `path` is taken over only when nobody answers on it: one a live program
// listens on is refused (taking it would steal that program's clients), any other kind of file
// is left alone.
void Clear_Stale_Socket(const std::string& path, const sockaddr_un& address) {
  struct stat existing {};
  if (lstat(path.c_str(), &existing) != 0) return;
  if (!S_ISSOCK(existing.st_mode)) {
    throw std::runtime_error("console: '" + path +
                             "' exists and is not a socket; it is left alone");
  }
  const int probe = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (probe < 0) Fail("cannot create a socket");
  const int answered = connect(probe, reinterpret_cast<const sockaddr*>(&address), sizeof address);
  const int error = errno;
  close(probe);
  if (answered == 0) {
    throw std::runtime_error("console: another program is listening on '" + path +
                             "'; it is left alone");
  }
  if (error != ECONNREFUSED) {
    errno = error;
    Fail("cannot tell whether the socket '" + path + "' is in use");
  }
  unlink(path.c_str());  // left by an earlier run that did not end cleanly
}

// Sends what it can without waiting; false when the client has gone.
bool Send_Some(int fd, bool socket, std::string& bytes) {
  // A pipe with room takes PIPE_BUF bytes at once without blocking.
  const size_t size = std::min<size_t>(bytes.size(), PIPE_BUF);
  const ssize_t sent = socket ? send(fd, bytes.data(), size, MSG_NOSIGNAL | MSG_DONTWAIT)
                              : write(fd, bytes.data(), size);
  if (sent < 0) return errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK;
  bytes.erase(0, static_cast<size_t>(sent));
  return true;
}

// A line of the console's own on standard error. On a terminal the run's progress line may stand
// there unfinished: it is cleared first (the next update draws it again below).
void Notice(const std::string& text) {
  static const bool terminal = isatty(STDERR_FILENO);
  std::fputs(((terminal ? "\r\033[K" : "") + ("console: " + text) + "\n").c_str(), stderr);
}

ConsoleCommands::BenchReadings Readings(Machine& machine, uint64_t tick, std::string line) {
  const sim::chip::Chip& chip = machine.chip();
  return {tick, chip.pin('D', 2), chip.pin('D', 3), chip.pwm_match(), std::move(line)};
}

}  // namespace

OperatorConsole::OperatorConsole(std::string socket_path, std::function<int()> stop_signal)
    : socket_path_(std::move(socket_path)), stop_signal_(std::move(stop_signal)) {
  if (!socket_path_.empty()) {
    const sockaddr_un address = Socket_Address(socket_path_);
    Clear_Stale_Socket(socket_path_, address);
    listen_fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listen_fd_ < 0) Fail("cannot create a socket");
    // Whoever can connect can set the firmware's variables: the socket is its user's alone,
    // whatever the umask. Nobody can connect before listen(), so the mode is set in between.
    if (bind(listen_fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
      const int error = errno;
      close(listen_fd_);
      errno = error;
      Fail("cannot listen on '" + socket_path_ + "'");
    }
    if (chmod(socket_path_.c_str(), 0600) != 0 || listen(listen_fd_, 1) != 0) {
      const int error = errno;
      close(listen_fd_);
      unlink(socket_path_.c_str());
      errno = error;
      Fail("cannot listen on '" + socket_path_ + "'");
    }
    // A second stop signal, which ends the program at once, removes it too.
    Register_Temporary(socket_path_.c_str());
  }
  wake_fd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wake_fd_ < 0) {
    if (listen_fd_ >= 0) {
      close(listen_fd_);
      Forget_Temporary(socket_path_.c_str());
      unlink(socket_path_.c_str());
    }
    Fail("cannot create its wake-up event");
  }
  if (socket_path_.empty()) connected_peer_ = 0;
  thread_ = Start_Helper_Thread("console", [this] { serve(); });
}

OperatorConsole::~OperatorConsole() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  const uint64_t one = 1;
  [[maybe_unused]] const ssize_t written = write(wake_fd_, &one, sizeof one);
  thread_.join();
  close(wake_fd_);
  if (listen_fd_ >= 0) {
    close(listen_fd_);
    Forget_Temporary(socket_path_.c_str());
    unlink(socket_path_.c_str());
  }
}

std::string OperatorConsole::where() const {
  return socket_path_.empty() ? "standard input" : socket_path_;
}

void OperatorConsole::queue(Line line) {
  {
    std::lock_guard lock(mutex_);
    if (line.peer == connected_peer_) unanswered_++;
    lines_.push_back(std::move(line));
  }
  arrived_.notify_all();
}

bool OperatorConsole::peer_connected(int peer) const {
  return peer == connected_peer_ && !overflowed_;
}

void OperatorConsole::serve() {
  const bool on_socket = listen_fd_ >= 0;
  int input_fd = on_socket ? -1 : STDIN_FILENO;
  int output_fd = on_socket ? -1 : STDOUT_FILENO;
  int peer = 0;
  std::string partial;       // the line being read, at most kLineBytes
  bool skipping = false;     // the rest of a line too long to take
  std::string sending;       // answers taken from the queue, being written
  bool half_closed = false;  // the client has sent all it will: it waits for its answers

  // The client (or standard input) goes: a line it had not finished and its answers are dropped.
  auto let_go = [&](const char* why) {
    partial.clear();
    skipping = false;
    sending.clear();
    half_closed = false;
    if (on_socket && input_fd >= 0) close(input_fd);
    input_fd = output_fd = -1;
    std::lock_guard lock(mutex_);
    connected_peer_ = -1;
    overflowed_ = false;
    unanswered_ = 0;
    waiting_answers_.clear();
    if (!on_socket) input_open_ = false;  // nobody can resume a pause any more
    if (why) Notice(why);
    arrived_.notify_all();
  };
  auto take_line = [&](std::string_view bytes) {
    while (!bytes.empty()) {
      const size_t end = bytes.find('\n');
      const std::string_view piece = bytes.substr(0, end);
      if (!skipping) {
        if (partial.size() + piece.size() > kLineBytes) {
          queue({peer, "",
                 "error: a line longer than " + std::to_string(kLineBytes) +
                     " bytes was refused and the rest of it skipped"});
          partial.clear();
          skipping = true;
        } else {
          partial.append(piece);
        }
      }
      if (end == std::string_view::npos) return;
      if (!skipping) queue({peer, std::move(partial), ""});
      partial.clear();
      skipping = false;
      bytes.remove_prefix(end + 1);
    }
  };

  while (true) {
    bool stopping, overflowed, room_for_lines, all_answered;
    {
      std::lock_guard lock(mutex_);
      stopping = stopping_;
      overflowed = overflowed_;
      room_for_lines = lines_.size() < kWaitingLines;
      if (sending.empty()) sending.swap(waiting_answers_);
      all_answered = unanswered_ == 0 && sending.empty();
    }
    if (half_closed && all_answered && !overflowed) {
      let_go(nullptr);  // every line it sent is answered
      continue;
    }
    if (overflowed && output_fd >= 0) {
      const std::string told = "error: more than " + std::to_string(kWaitingAnswerBytes) +
                               " bytes of answers were not read: disconnected\n";
      if (on_socket) {
        send(output_fd, told.data(), told.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        let_go("a client that did not read its answers was disconnected");
      } else {
        let_go(
            "standard output is not being read: its answers are dropped and standard input is "
            "no longer read");
      }
      continue;
    }
    if (stopping) {
      // The last answers (the reply to quit, say) go out if the client takes them soon.
      const auto until =
          std::chrono::steady_clock::now() + std::chrono::milliseconds(kLastAnswersMs);
      while (output_fd >= 0 && !sending.empty() && std::chrono::steady_clock::now() < until) {
        pollfd out{output_fd, POLLOUT, 0};
        if (poll(&out, 1, 10) > 0 && !Send_Some(output_fd, on_socket, sending)) break;
      }
      if (on_socket && input_fd >= 0) close(input_fd);
      return;
    }

    pollfd fds[4] = {{wake_fd_, POLLIN, 0},
                     {listen_fd_, POLLIN, 0},
                     // While the bench does not take lines (a debugger holds it), they wait in
                     // the client's socket, not in memory here.
                     {room_for_lines && !half_closed ? input_fd : -1, POLLIN, 0},
                     {sending.empty() ? -1 : output_fd, POLLOUT, 0}};
    if (poll(fds, 4, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[0].revents) {
      uint64_t count;
      [[maybe_unused]] const ssize_t drained = read(wake_fd_, &count, sizeof count);
    }
    if (fds[1].revents & POLLIN) {
      const int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
      if (fd >= 0 && input_fd >= 0) {
        static const char kBusy[] = "error: another console is connected\n";
        send(fd, kBusy, sizeof kBusy - 1, MSG_NOSIGNAL | MSG_DONTWAIT);
        close(fd);
      } else if (fd >= 0) {
        input_fd = output_fd = fd;
        partial.clear();
        skipping = false;
        half_closed = false;
        std::lock_guard lock(mutex_);
        connected_peer_ = peer = ++next_peer_;
        unanswered_ = 0;
        waiting_answers_.clear();
      }
    }
    if (fds[3].revents & (POLLOUT | POLLERR | POLLHUP)) {
      if (!Send_Some(output_fd, on_socket, sending)) {
        let_go(on_socket ? nullptr
                         : "standard output is closed: the console's answers are dropped");
        continue;
      }
    }
    if (fds[2].revents & (POLLIN | POLLHUP | POLLERR)) {
      char buffer[4096];
      const ssize_t got = read(input_fd, buffer, sizeof buffer);
      if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (got <= 0) {
        // The client has gone (or standard input has ended); a last line without its newline
        // is still a command.
        if (!partial.empty() && !skipping) queue({peer, std::move(partial), ""});
        partial.clear();
        if (on_socket) {
          // Shut on its side only, or gone: the connection stays until the lines it sent are
          // answered (an answer to a client that has gone fails, and lets it go).
          half_closed = true;
        } else {
          input_fd = -1;
          std::lock_guard lock(mutex_);
          input_open_ = false;
          arrived_.notify_all();
        }
        continue;
      }
      take_line(std::string_view(buffer, static_cast<size_t>(got)));
    }
  }
}

void OperatorConsole::answer(int peer, const std::string& text) {
  if (text.empty()) return;
  {
    std::lock_guard lock(mutex_);
    if (!peer_connected(peer)) return;
    if (waiting_answers_.size() + text.size() + 1 > kWaitingAnswerBytes) {
      overflowed_ = true;
      waiting_answers_.clear();
    } else {
      waiting_answers_ += text;
      waiting_answers_ += '\n';
    }
  }
  const uint64_t one = 1;
  [[maybe_unused]] const ssize_t written = write(wake_fd_, &one, sizeof one);
}

void OperatorConsole::answered(int peer) {
  {
    std::lock_guard lock(mutex_);
    if (peer != connected_peer_ || unanswered_ == 0) return;
    if (--unanswered_ != 0) return;
  }
  const uint64_t one = 1;
  [[maybe_unused]] const ssize_t written = write(wake_fd_, &one, sizeof one);
}

void OperatorConsole::at_tick_start(Machine& machine, uint64_t tick) {
  // Before the first tick the chip stands as start-up left it.
  if (tick == 1) commands_.take_readings(Readings(machine, 0, ""));
  while (true) {
    std::deque<Line> taken;
    {
      std::unique_lock lock(mutex_);
      while (commands_.paused() && lines_.empty()) {
        if (stop_signal_ && stop_signal_()) {
          // The run ends at this tick's end: a pause must not keep it.
          commands_.release();
          return;
        }
        // Nobody is left who could say resume: the pausing client has gone (or standard input
        // has ended), so the bench goes on rather than wait for ever.
        const bool pauser_here =
            socket_path_.empty() ? input_open_ : peer_connected(commands_.paused_by());
        if (!pauser_here) {
          commands_.release();
          lock.unlock();
          if (socket_path_.empty()) {
            answer(0, "standard input has ended: resumed");
          } else {
            Notice("the client that paused the bench has gone: resumed before tick " +
                   std::to_string(tick));
          }
          lock.lock();
          break;
        }
        arrived_.wait_for(lock, kPausedLook);
      }
      if (connected_peer_ != last_peer_seen_) {
        // A client that has gone gets no more reports.
        commands_.forget_all_but(connected_peer_);
        last_peer_seen_ = connected_peer_;
      }
      taken.swap(lines_);
    }
    if (taken.size() >= kWaitingLines) {
      // The console thread stopped reading for want of room: there is room again.
      const uint64_t one = 1;
      [[maybe_unused]] const ssize_t written = write(wake_fd_, &one, sizeof one);
    }
    for (const Line& line : taken) {
      if (!line.refusal.empty()) {
        answer(line.peer, line.refusal);
      } else {
        answer(line.peer, commands_.execute(machine, line.text, tick, line.peer));
      }
      answered(line.peer);
    }
    if (!commands_.paused()) return;
  }
}

void OperatorConsole::at_tick_end(Machine& machine, uint64_t tick, std::string_view telemetry) {
  commands_.take_readings(Readings(machine, tick, std::string(telemetry)));
  for (const ConsoleCommands::Change& change : commands_.changes(machine, tick)) {
    answer(change.watcher, change.line);
  }
}

}  // namespace sim::bench
