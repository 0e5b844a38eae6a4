// A gdb remote stub on a TCP socket, serving one debugger at a time on its own thread, so that
// `gdb-multiarch IMAGE.elf -ex 'target remote :PORT'` works with the emulated core as with a
// probe on the board: registers, memory, `print` and `set var`, breakpoints, step, continue and
// Ctrl-C while the bench runs.
//
// On connection the target is stopped at its next instruction boundary (the bench's emulation
// waits there); on disconnect, D or k the breakpoints go and the target runs on. A second
// debugger that connects meanwhile is refused (and the refusal logged on standard error).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "common/endpoint/endpoint.h"
#include "pil/debug_target.h"

namespace pil {

using GdbEndpoint = live::Endpoint;

// "PORT", ":PORT" or "ADDRESS:PORT" with a dotted IPv4 address or "localhost"; throws
// std::invalid_argument naming the bad value.
GdbEndpoint Parse_Gdb_Endpoint(std::string_view text);

class GdbStub {
 public:
  // Listens at once (throws std::runtime_error when it cannot) and serves on its own thread.
  GdbStub(DebugTarget& target, const GdbEndpoint& endpoint);
  ~GdbStub();  // closes the connection (the target runs on) and stops the thread
  GdbStub(const GdbStub&) = delete;
  GdbStub& operator=(const GdbStub&) = delete;

  uint16_t port() const { return port_; }
  // Blocks until a debugger has connected (at once if one is connected), or until `give_up`
  // (asked every 50 ms; a stop signal, say) is true. True when one has connected.
  bool wait_for_debugger(const std::function<bool()>& give_up = {});
  // Connections served to their end, times a debugger let the target run, and times it was told
  // the target had stopped again, so far.
  unsigned sessions_finished() const { return sessions_finished_.load(); }
  unsigned resumes() const { return resumes_.load(); }
  unsigned stops_reported() const { return stops_reported_.load(); }
  // Debuggers turned away because one was already connected.
  unsigned refused() const { return refused_.load(); }

 private:
  void serve();
  void serve_connection(int fd);

  DebugTarget& target_;
  int listen_fd_ = -1;
  int wake_fd_ = -1;  // written by the destructor to end the thread
  uint16_t port_ = 0;
  std::mutex mutex_;
  std::condition_variable connected_;
  unsigned sessions_started_ = 0;  // guarded by mutex_
  std::atomic<unsigned> sessions_finished_{0};
  std::atomic<unsigned> resumes_{0};
  std::atomic<unsigned> stops_reported_{0};
  std::atomic<unsigned> refused_{0};
  std::thread thread_;
};

}  // namespace pil
