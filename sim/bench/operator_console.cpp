#include "sim/bench/operator_console.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace sim::bench {
namespace {

[[noreturn]] void Fail(const std::string& what) {
  throw std::runtime_error("console: " + what + ": " + std::strerror(errno));
}

void Send_Line(int fd, const std::string& text) {
  const std::string line = text + "\n";
  size_t done = 0;
  while (done < line.size()) {
    const ssize_t sent = send(fd, line.data() + done, line.size() - done, MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return;  // the client has gone; its answer with it
    done += static_cast<size_t>(sent);
  }
}

}  // namespace

OperatorConsole::OperatorConsole(std::string socket_path) : socket_path_(std::move(socket_path)) {
  if (!socket_path_.empty()) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (socket_path_.size() >= sizeof address.sun_path) {
      throw std::runtime_error("console: socket path '" + socket_path_ + "' is longer than " +
                               std::to_string(sizeof address.sun_path - 1) + " bytes");
    }
    std::memcpy(address.sun_path, socket_path_.c_str(), socket_path_.size() + 1);
    struct stat existing {};
    if (lstat(socket_path_.c_str(), &existing) == 0) {
      if (!S_ISSOCK(existing.st_mode)) {
        throw std::runtime_error("console: '" + socket_path_ +
                                 "' exists and is not a socket; it is left alone");
      }
      unlink(socket_path_.c_str());  // left by an earlier run
    }
    listen_fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listen_fd_ < 0) Fail("cannot create a socket");
    if (bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listen_fd_, 1) != 0) {
      const int error = errno;
      close(listen_fd_);
      errno = error;
      Fail("cannot listen on '" + socket_path_ + "'");
    }
  }
  wake_fd_ = eventfd(0, EFD_CLOEXEC);
  if (wake_fd_ < 0) {
    if (listen_fd_ >= 0) close(listen_fd_);
    Fail("cannot create its stop event");
  }
  reader_ = std::thread([this] { read_loop(); });
}

OperatorConsole::~OperatorConsole() {
  const uint64_t one = 1;
  [[maybe_unused]] const ssize_t written = write(wake_fd_, &one, sizeof one);
  reader_.join();
  close(wake_fd_);
  if (client_fd_ >= 0) close(client_fd_);
  if (listen_fd_ >= 0) {
    close(listen_fd_);
    unlink(socket_path_.c_str());
  }
}

std::string OperatorConsole::where() const {
  return socket_path_.empty() ? "standard input" : socket_path_;
}

void OperatorConsole::queue(int peer, std::string text) {
  {
    std::lock_guard lock(mutex_);
    lines_.push_back({peer, std::move(text)});
  }
  arrived_.notify_all();
}

void OperatorConsole::read_loop() {
  std::string partial;
  int input_fd = socket_path_.empty() ? STDIN_FILENO : -1;
  int peer = 0;
  while (true) {
    pollfd fds[3] = {{wake_fd_, POLLIN, 0}, {listen_fd_, POLLIN, 0}, {input_fd, POLLIN, 0}};
    if (poll(fds, 3, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (fds[0].revents) break;
    if (fds[1].revents & POLLIN) {
      const int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd >= 0 && input_fd >= 0) {
        Send_Line(fd, "error: another console is connected");
        close(fd);
      } else if (fd >= 0) {
        std::lock_guard lock(mutex_);
        client_fd_ = input_fd = fd;
        peer = ++client_number_;
        partial.clear();
      }
    }
    if (fds[2].revents & (POLLIN | POLLHUP | POLLERR)) {
      char buffer[4096];
      const ssize_t got = read(input_fd, buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) {
        if (!partial.empty()) queue(peer, std::move(partial));
        partial.clear();
        std::lock_guard lock(mutex_);
        if (input_fd == client_fd_) {
          close(client_fd_);
          client_fd_ = -1;
        } else {
          input_open_ = false;  // standard input has ended: no one can resume a pause
        }
        input_fd = -1;
        arrived_.notify_all();
        continue;
      }
      partial.append(buffer, static_cast<size_t>(got));
      for (size_t end; (end = partial.find('\n')) != std::string::npos;) {
        queue(peer, partial.substr(0, end));
        partial.erase(0, end + 1);
      }
    }
  }
}

void OperatorConsole::answer(int peer, const std::string& text) {
  if (text.empty()) return;
  if (socket_path_.empty()) {
    std::fputs((text + "\n").c_str(), stdout);
    std::fflush(stdout);
    return;
  }
  std::lock_guard lock(mutex_);
  if (client_fd_ >= 0 && peer == client_number_) Send_Line(client_fd_, text);
}

void OperatorConsole::at_tick_start(Machine& machine, uint64_t tick) {
  while (true) {
    std::deque<Line> taken;
    {
      std::unique_lock lock(mutex_);
      if (commands_.paused() && lines_.empty()) {
        if (!input_open_) {
          commands_.release();
          lock.unlock();
          answer(0, "standard input has ended: resumed");
          return;
        }
        arrived_.wait(lock, [&] { return !lines_.empty() || !input_open_; });
      }
      taken.swap(lines_);
    }
    for (const Line& line : taken) {
      answer(line.peer, commands_.execute(machine, line.text, tick, line.peer));
    }
    if (!commands_.paused()) return;
  }
}

void OperatorConsole::at_tick_end(Machine& machine, uint64_t tick) {
  for (const ConsoleCommands::Change& change : commands_.changes(machine, tick)) {
    answer(change.watcher, change.line);
  }
}

}  // namespace sim::bench
