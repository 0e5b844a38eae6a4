#include "pil/gdb_stub.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <stdexcept>
#include <vector>

#include "common/threads/helper_thread.h"
#include "pil/gdb_packet.h"
#include "pil/gdb_session.h"

namespace pil {

GdbEndpoint Parse_Gdb_Endpoint(std::string_view text) {
  return live::parse_endpoint(text, "gdb endpoint");
}

namespace {

// gdb sends one command at a time and waits for its reply; a client with more than this many
// waiting for a running target is not a debugger, and is disconnected before it fills memory.
constexpr size_t kMaxWaitingCommands = 64;
// gdb reads each reply before it sends the next command, so replies never pile up; a client
// that lets this much wait unread is not reading, and is disconnected so that the stub (and the
// target it may hold) never waits for it.
constexpr size_t kMaxUnsentBytes = 256 * 1024;
// How long the last replies (the OK to a detach) may take to go out as the connection closes.
constexpr int kLastRepliesMs = 250;

void Log(const std::string& what) {
  std::fprintf(stderr, "gdb stub: %s\n", what.c_str());
}

std::string Peer_Name(const sockaddr_in& peer) {
  char host[INET_ADDRSTRLEN] = "?";
  inet_ntop(AF_INET, &peer.sin_addr, host, sizeof host);
  return std::string(host) + ":" + std::to_string(ntohs(peer.sin_port));
}

[[noreturn]] void Fail(const std::string& what) {
  throw std::runtime_error("gdb stub: " + what + ": " + std::strerror(errno));
}

// Sends what the socket takes now; false when the client has gone.
bool Send_Some(int fd, std::string& bytes) {
  while (!bytes.empty()) {
    const ssize_t sent = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent < 0 && errno == EINTR) continue;
    if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    if (sent <= 0) return false;
    bytes.erase(0, static_cast<size_t>(sent));
  }
  return true;
}

}  // namespace

GdbStub::GdbStub(DebugTarget& target, const GdbEndpoint& endpoint) : target_(target) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(endpoint.port);
  if (inet_pton(AF_INET, endpoint.host.c_str(), &address.sin_addr) != 1) {
    throw std::runtime_error("gdb stub: '" + endpoint.host + "' is not an IPv4 address");
  }
  listen_fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listen_fd_ < 0) Fail("cannot create a socket");
  const int yes = 1;
  setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  if (bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    const int error = errno;
    close(listen_fd_);
    errno = error;
    Fail("cannot listen on " + endpoint.host + ":" + std::to_string(endpoint.port));
  }
  if (listen(listen_fd_, 1) != 0) {
    close(listen_fd_);
    Fail("cannot listen");
  }
  socklen_t length = sizeof address;
  getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
  wake_fd_ = eventfd(0, EFD_CLOEXEC);
  if (wake_fd_ < 0) {
    close(listen_fd_);
    Fail("cannot create the stop event");
  }
  // Signals go to the bench's own thread, whose waits look at them (stop_signals.h).
  thread_ = sim::bench::Start_Helper_Thread("gdb stub", [this] { serve(); });
}

GdbStub::~GdbStub() {
  const uint64_t one = 1;
  [[maybe_unused]] const ssize_t written = write(wake_fd_, &one, sizeof one);
  thread_.join();
  close(listen_fd_);
  close(wake_fd_);
}

bool GdbStub::wait_for_debugger(const std::function<bool()>& give_up) {
  std::unique_lock lock(mutex_);
  const auto connected = [&] { return sessions_started_ > sessions_finished_.load(); };
  while (!connected_.wait_for(lock, std::chrono::milliseconds(50), connected)) {
    if (give_up && give_up()) return false;
  }
  return true;
}

void GdbStub::serve() {
  while (true) {
    pollfd fds[2] = {{listen_fd_, POLLIN, 0}, {wake_fd_, POLLIN, 0}};
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents) return;
    const int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    const int yes = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    {
      std::lock_guard lock(mutex_);
      sessions_started_++;
    }
    connected_.notify_all();
    serve_connection(fd);
    close(fd);
    sessions_finished_++;
  }
}

void GdbStub::serve_connection(int fd) {
  gdb::Session session(target_);
  gdb::PacketReader reader;
  std::vector<gdb::Event> events;
  std::deque<std::string> waiting;  // commands that need the target stopped
  std::string last_sent;            // sent again on '-'
  bool open = true;
  // The debugger finds the target stopped, as when it attaches to a probe.
  bool running = !target_.stopped().has_value();
  bool stop_reply_owed = false;
  // The target runs with gdb thinking it stopped (monitor resume): a command that needs it
  // stopped stops it for as long as the command takes, as a probe reads memory on the fly.
  bool resume_after_waiting = false;
  // A halt that is to stand once it comes: the one on connection, monitor halt.
  bool halt_stands = running;
  target_.attach();
  if (running) target_.request_halt();

  // Replies wait here until the socket takes them: the stub's thread never blocks on a client
  // that does not read.
  std::string unsent;
  auto send_bytes = [&](std::string_view bytes) {
    if (unsent.size() + bytes.size() > kMaxUnsentBytes) {
      if (open) {
        Log("closed the connection: more than " + std::to_string(kMaxUnsentBytes) +
            " bytes of replies were not read");
      }
      open = false;
      unsent.clear();
      return;
    }
    unsent.append(bytes);
    if (!Send_Some(fd, unsent)) open = false;
  };
  auto send_packet = [&](const std::string& payload) {
    last_sent = gdb::Frame(payload);
    send_bytes(last_sent);
  };
  auto process = [&](const std::string& packet) {
    const gdb::Session::Reply reply = session.handle(packet);
    if (reply.packet) send_packet(*reply.packet);
    if (reply.resumed) {
      running = true;
      stop_reply_owed = true;
      resume_after_waiting = false;
      resumes_++;
    }
    if (reply.runs_free) {
      running = true;
      stop_reply_owed = false;
      resume_after_waiting = false;
      halt_stands = false;
    }
    if (reply.halting) {
      resume_after_waiting = false;
      halt_stands = true;
    }
    if (reply.close) open = false;
  };
  auto process_waiting = [&] {
    while (open && !running && !waiting.empty()) {
      const std::string packet = std::move(waiting.front());
      waiting.pop_front();
      process(packet);
    }
    if (open && !running && waiting.empty() && resume_after_waiting) {
      resume_after_waiting = false;
      if (target_.resume(ResumeMode::Continue)) running = true;
    }
  };

  while (open) {
    pollfd fds[5] = {{fd, POLLIN, 0},
                     {target_.stop_fd(), POLLIN, 0},
                     {wake_fd_, POLLIN, 0},
                     {listen_fd_, POLLIN, 0},
                     {unsent.empty() ? -1 : fd, POLLOUT, 0}};
    if (poll(fds, 5, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if ((fds[4].revents & (POLLOUT | POLLERR | POLLHUP)) && !Send_Some(fd, unsent)) break;
    if (fds[3].revents & POLLIN) {
      // One debugger at a time: a second is told no at once instead of waiting unanswered.
      sockaddr_in peer{};
      socklen_t length = sizeof peer;
      const int other =
          accept4(listen_fd_, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_CLOEXEC);
      if (other >= 0) {
        // Counted before the answer, so whoever sees the connection close sees the count.
        refused_++;
        Log("refused a debugger from " + Peer_Name(peer) + ": one is already connected");
        const std::string no = gdb::Frame("E.one debugger is already connected");
        send(other, no.data(), no.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        close(other);
      }
    }
    if (fds[1].revents & POLLIN) {
      uint64_t count;
      [[maybe_unused]] const ssize_t drained = read(target_.stop_fd(), &count, sizeof count);
      if (running && target_.ended()) {
        // The program is gone (it faulted, and the debugger let it go): gdb is told it ended
        // on SIGSEGV, and the connection closes.
        if (stop_reply_owed) send_packet("X0b");
        open = false;
      } else if (running && target_.stopped()) {
        running = false;
        halt_stands = false;
        if (stop_reply_owed) {
          send_packet(session.stop_reply());
          stops_reported_++;
        }
        stop_reply_owed = false;
        process_waiting();
      }
    }
    // The stub is closing. Checked after the target's news, so that a run which ended on a fault
    // (and takes the stub down with it) still tells the debugger.
    if (fds[2].revents || !open) break;
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
      char buffer[4096];
      const ssize_t got = read(fd, buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      events.clear();
      reader.feed(std::string_view(buffer, static_cast<size_t>(got)), events);
      for (const gdb::Event& event : events) {
        switch (event.kind) {
          case gdb::Event::Ack:
            break;
          case gdb::Event::Nack:
            if (!last_sent.empty()) send_bytes(last_sent);
            break;
          case gdb::Event::BadChecksum:
            send_bytes("-");
            break;
          case gdb::Event::Interrupt:
            if (running) target_.request_halt();
            break;
          case gdb::Event::Packet:
            if (!session.no_ack()) send_bytes("+");
            if (running && gdb::Session::Needs_Stopped_Target(event.payload)) {
              if (waiting.size() >= kMaxWaitingCommands) {
                Log("closed the connection: more than " + std::to_string(kMaxWaitingCommands) +
                    " commands waiting for the running target");
                open = false;
                break;
              }
              if (!stop_reply_owed && !resume_after_waiting && !halt_stands) {
                target_.request_halt();
                resume_after_waiting = true;
              }
              waiting.push_back(event.payload);
            } else {
              process(event.payload);
            }
            break;
        }
        if (!open) break;
      }
      process_waiting();
    }
  }
  // The last replies go out if the debugger takes them soon.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kLastRepliesMs);
  while (!unsent.empty() && std::chrono::steady_clock::now() < until) {
    pollfd out{fd, POLLOUT, 0};
    if (poll(&out, 1, 10) > 0 && !Send_Some(fd, unsent)) break;
  }
  target_.detach();
}

}  // namespace pil
