// The stub over a real socket, with a target in plain memory.
#include "pil/gdb_stub.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>

#include "fake_debug_target.h"
#include "pil/gdb_packet.h"

namespace {

using pil_test::FakeTarget;

// A debugger's end of the connection. Reads wait at most 10 s, so a broken stub fails the test
// instead of hanging it.
class Client {
 public:
  explicit Client(uint16_t port) : fd_(socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
    if (connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      throw std::runtime_error("cannot connect to the stub");
    }
  }
  ~Client() { close(); }
  void close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  void send_raw(const std::string& bytes) {
    ASSERT_EQ(::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(bytes.size()));
  }
  void send_packet(const std::string& payload) { send_raw(pil::gdb::Frame(payload)); }
  // The next '+', '-' or whole packet from the stub ("" when the stub closed).
  std::string next() {
    while (true) {
      if (!buffer_.empty() && (buffer_[0] == '+' || buffer_[0] == '-')) {
        const std::string one = buffer_.substr(0, 1);
        buffer_.erase(0, 1);
        return one;
      }
      const size_t hash = buffer_.find('#');
      if (!buffer_.empty() && buffer_[0] == '$' && hash != std::string::npos &&
          buffer_.size() >= hash + 3) {
        const std::string packet = buffer_.substr(0, hash + 3);
        buffer_.erase(0, hash + 3);
        return packet;
      }
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 10000) != 1) throw std::runtime_error("no answer from the stub");
      char chunk[4096];
      const ssize_t got = ::recv(fd_, chunk, sizeof chunk, 0);
      if (got <= 0) return "";
      buffer_.append(chunk, static_cast<size_t>(got));
    }
  }

 private:
  int fd_;
  std::string buffer_;
};

std::string Framed(const std::string& payload) {
  return pil::gdb::Frame(payload);
}

// Waits for something another thread does, checking at most `limit` times.
template <typename Condition>
bool Eventually(Condition condition, int limit = 10000) {
  for (int n = 0; n < limit; n++) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return condition();
}

class GdbStubSocket : public ::testing::Test {
 protected:
  FakeTarget target;
  pil::GdbStub stub{target, pil::GdbEndpoint{"127.0.0.1", 0}};
};

TEST_F(GdbStubSocket, BadChecksumIsRefusedAndTheStubKeepsServing) {
  Client gdb(stub.port());
  gdb.send_raw("$g#00");
  EXPECT_EQ(gdb.next(), "-");
  gdb.send_packet("?");
  EXPECT_EQ(gdb.next(), "+");
  EXPECT_EQ(gdb.next(), Framed("T02thread:1;"));
  gdb.send_packet("qUnknownThing");
  EXPECT_EQ(gdb.next(), "+");
  EXPECT_EQ(gdb.next(), Framed(""));
  gdb.send_packet("m12");
  EXPECT_EQ(gdb.next(), "+");
  EXPECT_EQ(gdb.next(), Framed("E01"));
  gdb.send_raw("-");  // the debugger missed the reply: it comes again
  EXPECT_EQ(gdb.next(), Framed("E01"));
  gdb.send_packet("m1000,2");
  EXPECT_EQ(gdb.next(), "+");
  EXPECT_EQ(gdb.next(), Framed("0001"));
}

TEST_F(GdbStubSocket, InterruptStopsARunningTargetAndQueuedCommandsFollow) {
  Client gdb(stub.port());
  gdb.send_packet("c");
  EXPECT_EQ(gdb.next(), "+");
  ASSERT_TRUE(Eventually([&] { return target.resumes == 1; }));
  // A command sent while the target runs waits for the stop.
  gdb.send_packet("p0");
  EXPECT_EQ(gdb.next(), "+");
  gdb.send_raw("\x03");
  EXPECT_EQ(gdb.next(), Framed("T02thread:1;"));
  EXPECT_EQ(gdb.next(), Framed("00000000"));
}

TEST_F(GdbStubSocket, BreakpointStopIsReportedAsATrap) {
  Client gdb(stub.port());
  gdb.send_packet("Z0,1000,2");
  EXPECT_EQ(gdb.next(), "+");
  EXPECT_EQ(gdb.next(), Framed("OK"));
  gdb.send_packet("vCont;c");
  EXPECT_EQ(gdb.next(), "+");
  ASSERT_TRUE(Eventually([&] { return target.resumes == 1; }));
  target.hit_breakpoint();
  EXPECT_EQ(gdb.next(), Framed("T05thread:1;"));
  EXPECT_EQ(stub.resumes(), 1u);
}

std::string Rcmd(const std::string& command) {
  return "qRcmd," + pil::gdb::Hex_Bytes(std::span(reinterpret_cast<const uint8_t*>(command.data()),
                                                  command.size()));
}

TEST_F(GdbStubSocket, AfterMonitorResumeACommandStopsTheCoreOnlyWhileItIsServed) {
  Client gdb(stub.port());
  gdb.send_packet(Rcmd("resume"));
  EXPECT_EQ(gdb.next(), "+");
  EXPECT_NE(gdb.next(), "") << "the monitor's answer";
  ASSERT_TRUE(Eventually([&] { return !target.stopped(); }));
  const unsigned halts = target.halt_requests;
  // gdb thinks the core stopped: it reads memory as a probe does on the fly.
  gdb.send_packet("m1000,2");
  EXPECT_EQ(gdb.next(), "+");
  EXPECT_EQ(gdb.next(), Framed("0001"));
  EXPECT_EQ(target.halt_requests, halts + 1);
  ASSERT_TRUE(Eventually([&] { return !target.stopped(); })) << "and it runs on";
  EXPECT_EQ(stub.stops_reported(), 0u) << "gdb was owed no stop reply";
  // monitor halt stops it for good.
  gdb.send_packet(Rcmd("halt"));
  EXPECT_EQ(gdb.next(), "+");
  EXPECT_NE(gdb.next(), "");
  ASSERT_TRUE(Eventually([&] { return target.stopped().has_value(); }));
  gdb.send_packet("m1000,1");
  EXPECT_EQ(gdb.next(), "+");
  EXPECT_EQ(gdb.next(), Framed("00"));
  EXPECT_TRUE(target.stopped());
}

TEST_F(GdbStubSocket, NoAckModeDropsTheAcknowledgements) {
  Client gdb(stub.port());
  gdb.send_packet("QStartNoAckMode");
  EXPECT_EQ(gdb.next(), "+");
  EXPECT_EQ(gdb.next(), Framed("OK"));
  gdb.send_packet("qC");
  EXPECT_EQ(gdb.next(), Framed("QC1"));
}

TEST_F(GdbStubSocket, LeavingDetachesAndTheNextDebuggerIsServed) {
  {
    Client gdb(stub.port());
    gdb.send_packet("Z0,1000,2");
    EXPECT_EQ(gdb.next(), "+");
    EXPECT_EQ(gdb.next(), Framed("OK"));
  }
  ASSERT_TRUE(Eventually([&] { return stub.sessions_finished() == 1; }));
  EXPECT_EQ(target.detaches, 1u);
  EXPECT_TRUE(target.breakpoints.empty());
  Client second(stub.port());
  second.send_packet("k");
  EXPECT_EQ(second.next(), "+");
  EXPECT_EQ(second.next(), "") << "kill closes the connection";
  ASSERT_TRUE(Eventually([&] { return stub.sessions_finished() == 2; }));
}

struct EndpointCase {
  const char* text;
  const char* host;  // nullptr: refused
  uint16_t port;
};

class GdbEndpointText : public ::testing::TestWithParam<EndpointCase> {};

TEST_P(GdbEndpointText, ParsesOrNamesTheBadValue) {
  const EndpointCase& c = GetParam();
  if (c.host) {
    const pil::GdbEndpoint endpoint = pil::Parse_Gdb_Endpoint(c.text);
    EXPECT_EQ(endpoint.host, c.host);
    EXPECT_EQ(endpoint.port, c.port);
  } else {
    try {
      pil::Parse_Gdb_Endpoint(c.text);
      FAIL() << "accepted '" << c.text << "'";
    } catch (const std::invalid_argument& e) {
      EXPECT_NE(std::string(e.what()).find(std::string("'") + c.text + "'"), std::string::npos)
          << e.what();
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, GdbEndpointText,
                         ::testing::Values(EndpointCase{"3333", "127.0.0.1", 3333},
                                           EndpointCase{":3333", "127.0.0.1", 3333},
                                           EndpointCase{"localhost:2331", "127.0.0.1", 2331},
                                           EndpointCase{"0.0.0.0:1234", "0.0.0.0", 1234},
                                           EndpointCase{"", nullptr, 0},
                                           EndpointCase{"gdb", nullptr, 0},
                                           EndpointCase{"127.0.0.1:", nullptr, 0},
                                           EndpointCase{"1.2.3:44", nullptr, 0},
                                           EndpointCase{"127.0.0.1:99999", nullptr, 0},
                                           EndpointCase{"127.0.0.1:-1", nullptr, 0}));

}  // namespace
