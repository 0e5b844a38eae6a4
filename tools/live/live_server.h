// The live view's web server: one page (its own small script and style, and the chart library
// from its installed file) and one event stream per page, fed from a Feed.
//
// Only requests whose Host names the server (127.0.0.1:PORT, localhost:PORT, [::1]:PORT or the
// address it listens on; 421 otherwise, so that a DNS-rebinding page cannot read the stream); only
// GET (405 otherwise) without a body (413); a path it does not serve is 404; a request head
// over 8 KiB is refused (431), one not sent within 2 s is cut (408); past 16 event streams or 32
// connections a client is told the server is busy (503). A page that cannot take its events in time
// is dropped; nothing it does holds up the producer, which never waits for the server. It reads the
// chart library once at start and writes no file.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "common/endpoint/endpoint.h"
#include "tools/live/feed.h"

namespace live {

struct ServerLimits {
  size_t max_request_bytes = 8192;  // request line and headers
  double request_seconds = 2.0;     // to send them
  double write_seconds = 5.0;       // for a page to take one update (the history first)
  unsigned max_connections = 32;
  unsigned max_streams = 16;
  double update_seconds = 0.25;  // a page gets at most this many updates a second
  double keepalive_seconds = 2.0;
};

class LiveServer {
 public:
  // Listens at once and serves on threads of its own; throws std::runtime_error naming the
  // address or the chart library when it cannot.
  LiveServer(const Feed& feed, const Endpoint& endpoint, ServerLimits limits = {});
  ~LiveServer();  // finish("the run has ended") unless finished
  LiveServer(const LiveServer&) = delete;
  LiveServer& operator=(const LiveServer&) = delete;

  uint16_t port() const;
  std::string url() const;

  // Sends every page what is left and an end event saying `why`, and stops; waits at most about
  // a second for pages that do not take it.
  void finish(const std::string& why);

  unsigned streams() const;  // event streams open now
  uint64_t dropped() const;  // pages dropped for taking their events too slowly

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace live
