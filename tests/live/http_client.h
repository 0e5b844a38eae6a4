// A plain HTTP client for the live view's tests, on a raw socket so that a test can be the client
// a server must survive: one that sends anything, sends slowly, or never reads.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace live_test {

// Waits of the tests are bounded only to turn a hang into a failure; no test measures time.
inline constexpr double kSafetySeconds = 20.0;

double Now_Seconds();

// A connected socket to 127.0.0.1:port, closed with the object. `receive_buffer` > 0 makes the
// kernel's receive buffer that small (a client that reads little holds little).
class Connection {
 public:
  explicit Connection(uint16_t port, int receive_buffer = 0);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  bool send(std::string_view bytes);  // false once the server has closed
  // Appends what arrives within `seconds` to `in`; false once the server has closed and all
  // was read.
  bool receive(std::string& in, double seconds);
  // Everything until the server closes (or the safety time).
  std::string receive_all();
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
};

struct Response {
  int status = 0;
  std::string head;  // status line and headers
  std::string body;  // de-chunked
};

// Sends `request` as is and reads the whole response.
Response Send_Request(uint16_t port, std::string_view request);
Response Get(uint16_t port, const std::string& path);
Response Parse_Response(const std::string& raw);

struct Event {
  std::string name;
  std::string data;
};

// One page's event stream: GET /events, then events as they come.
class EventStream {
 public:
  explicit EventStream(uint16_t port, const std::string& query = "");
  // Reads until `done(events())` or the server ends the stream; false on the latter without
  // `done`, or after the safety time.
  template <typename Done>
  bool read_until(Done done) {
    const double give_up = Now_Seconds() + kSafetySeconds;
    while (!done(events_)) {
      if (closed_ || Now_Seconds() > give_up) return false;
      pump(0.2);
    }
    return true;
  }
  bool read_to_end() {
    return read_until(
        [](const std::vector<Event>& e) { return !e.empty() && e.back().name == "end"; });
  }
  const std::vector<Event>& events() const { return events_; }
  int status() const { return status_; }
  bool closed() const { return closed_; }

 private:
  void pump(double seconds);

  Connection connection_;
  std::string raw_;      // bytes not yet parsed
  std::string decoded_;  // de-chunked body not yet split into events
  bool head_done_ = false;
  bool closed_ = false;
  int status_ = 0;
  std::vector<Event> events_;
};

// The fields of a data event the tests look at.
struct Data {
  uint64_t first = 0;
  uint64_t skipped = 0;
  std::vector<double> times;
  std::vector<std::vector<double>> values;  // per series; NaN for null
  std::vector<std::string> mark_kinds;
  std::string status;  // the status array as sent, empty when absent
};
Data Parse_Data(const std::string& json);

// Every sample of a stream's data events in order: checks that each event starts where the last
// one ended (nothing skipped, nothing twice) and returns (times, first series).
struct Samples {
  uint64_t first = 0;
  std::vector<double> times;
  std::vector<double> values;
  uint64_t skipped = 0;
  bool contiguous = true;
  size_t updates = 0;  // data events
  std::vector<std::string> mark_kinds;
};
Samples Samples_Of(const std::vector<Event>& events);

}  // namespace live_test
