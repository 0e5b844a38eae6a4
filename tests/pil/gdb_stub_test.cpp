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
#include "pil_test_support.h"

namespace {

using pil_test::FakeTarget;

// A debugger's end of the connection. Reads wait at most 10 s, so a broken stub fails the test
// instead of hanging it.
class Client {
 public:
  // The port comes in host byte order, as the stub reports it, and htons turns it round for the
  // socket address. The address is fixed to loopback, which is where these tests let the stub
  // listen.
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
  // Setting fd_ to -1 makes a second call harmless: after an explicit close() the destructor would
  // otherwise close a descriptor number that the process may have handed out again.
  void close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  // MSG_NOSIGNAL turns a send to a closed connection into an error return; without it SIGPIPE
  // would end the whole test program. A failed ASSERT_EQ leaves only this helper, so the calling
  // test runs on with the failure recorded.
  void send_raw(const std::string& bytes) {
    ASSERT_EQ(::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(bytes.size()));
  }
  void send_packet(const std::string& payload) { send_raw(pil::gdb::Frame(payload)); }
  // The next '+', '-' or whole packet from the stub ("" when the stub closed).
  std::string next() {
    while (true) {
      // The buffer is served before the socket is read, because TCP keeps no message borders. If
      // one recv brings "+$OK#9a", this call returns "+" and the next returns "$OK#9a" without
      // waiting.
      if (!buffer_.empty() && (buffer_[0] == '+' || buffer_[0] == '-')) {
        const std::string one = buffer_.substr(0, 1);
        buffer_.erase(0, 1);
        return one;
      }
      // A packet is whole once two checksum digits follow the '#'. In "$OK#9a" the '#' is at index
      // 3, so 3 + 3 = 6 bytes are needed; with fewer, the loop reads more.
      const size_t hash = buffer_.find('#');
      if (!buffer_.empty() && buffer_[0] == '$' && hash != std::string::npos &&
          buffer_.size() >= hash + 3) {
        const std::string packet = buffer_.substr(0, hash + 3);
        buffer_.erase(0, hash + 3);
        return packet;
      }
      pollfd p{fd_, POLLIN, 0};
      // A timeout gives 0 and an error gives -1, and both throw. A connection closed by the stub
      // counts as readable, so it passes here and shows up in recv.
      if (poll(&p, 1, 10000) != 1) throw std::runtime_error("no answer from the stub");
      char chunk[4096];
      const ssize_t got = ::recv(fd_, chunk, sizeof chunk, 0);
      // A reset connection (-1) reads as closed, just like an orderly end (0).
      if (got <= 0) return "";
      buffer_.append(chunk, static_cast<size_t>(got));
    }
  }

 private:
  int fd_;
  // Bytes received but not yet returned by next().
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
  // One last look after the final sleep. With the default limit a failing wait takes at least
  // 10,000 sleeps of 1 ms, about 10 s.
  return condition();
}

class GdbStubSocket : public ::testing::Test {
 protected:
  // Must stay declared before the stub, which is built on it: members are constructed in this
  // order and destroyed in reverse.
  FakeTarget target;
  // Port 0 lets the system pick a free port, so tests can run side by side; stub.port() tells the
  // client which one it got.
  pil::GdbStub stub{target, pil::GdbEndpoint{"127.0.0.1", 0}};
};

TEST_F(GdbStubSocket, BadChecksumIsRefusedAndTheStubKeepsServing) {
  Client gdb(stub.port());
  // The checksum is the sum of the payload bytes modulo 256. 'g' alone gives 67, so 00 cannot
  // match.
  gdb.send_raw("$g#00");
  EXPECT_EQ(gdb.next(), "-");
  gdb.send_packet("?");
  EXPECT_EQ(gdb.next(), "+");
  EXPECT_EQ(gdb.next(), Framed("T02thread:1;"));
  // An empty reply is the protocol's way of saying that a command is not supported, as opposed to
  // the E01 that the malformed "m12" (no length) gets below.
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
  // The '+' only says that the packet arrived. Waiting for the resume makes sure that what follows
  // meets a running target.
  ASSERT_TRUE(Eventually([&] { return target.resumes == 1; }));
  // A command sent while the target runs waits for the stop.
  gdb.send_packet("p0");
  EXPECT_EQ(gdb.next(), "+");
  // The interrupt is a bare byte outside any packet, so no '+' comes back. The stop reply that "c"
  // was owed comes first, then the answer to the queued "p0".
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
  // 05 is SIGTRAP; a stop asked for by the debugger gives 02, SIGINT.
  EXPECT_EQ(gdb.next(), Framed("T05thread:1;"));
  EXPECT_EQ(stub.resumes(), 1u);
}

// The protocol carries monitor commands as hex digits, two per character: "halt" begins 6861.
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
  // Taken once the target runs, so the check below counts only the halt made for the memory read.
  const unsigned halts = target.halt_requests;
  // gdb thinks the core stopped: it reads memory as a probe does on the fly.
  gdb.send_packet("m1000,2");
  EXPECT_EQ(gdb.next(), "+");
  EXPECT_EQ(gdb.next(), Framed("0001"));
  EXPECT_EQ(target.halt_requests, halts + 1);
  // The reply may reach the client before the stub's thread has let the target go, so this polls
  // instead of checking once.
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
  // From here the reply comes with no '+' before it. The command that switches the mode is itself
  // still acknowledged.
  gdb.send_packet("qC");
  EXPECT_EQ(gdb.next(), Framed("QC1"));
}

TEST_F(GdbStubSocket, LeavingDetachesAndTheNextDebuggerIsServed) {
  {
    // The inner scope ends the connection: the destructor closes the socket without any detach
    // command.
    Client gdb(stub.port());
    gdb.send_packet("Z0,1000,2");
    EXPECT_EQ(gdb.next(), "+");
    EXPECT_EQ(gdb.next(), Framed("OK"));
  }
  // The session ends on the stub's side at its own pace. The target's counters and breakpoints are
  // read only after it is counted as finished.
  ASSERT_TRUE(Eventually([&] { return stub.sessions_finished() == 1; }));
  EXPECT_EQ(target.detaches, 1u);
  EXPECT_TRUE(target.breakpoints.empty());
  Client second(stub.port());
  second.send_packet("k");
  EXPECT_EQ(second.next(), "+");
  EXPECT_EQ(second.next(), "") << "kill closes the connection";
  ASSERT_TRUE(Eventually([&] { return stub.sessions_finished() == 2; }));
}

TEST_F(GdbStubSocket, ASecondDebuggerIsRefusedWhileTheFirstIsServed) {
  Client first(stub.port());
  // A full exchange first, so that this debugger is certainly being served when the second one
  // connects.
  first.send_packet("?");
  EXPECT_EQ(first.next(), "+");
  EXPECT_EQ(first.next(), Framed("T02thread:1;"));
  Client second(stub.port());
  // The refusal comes unprompted: the second client has sent nothing.
  EXPECT_EQ(second.next(), Framed("E.one debugger is already connected"));
  EXPECT_EQ(second.next(), "") << "and the connection closed";
  EXPECT_EQ(stub.refused(), 1u);
  first.send_packet("p0");
  EXPECT_EQ(first.next(), "+");
  EXPECT_EQ(first.next(), Framed("00000000"));
}

TEST_F(GdbStubSocket, AFloodOfCommandsWhileTheTargetRunsEndsTheConnection) {
  Client gdb(stub.port());
  gdb.send_packet("c");
  EXPECT_EQ(gdb.next(), "+");
  ASSERT_TRUE(Eventually([&] { return target.resumes == 1; }));
  std::string flood;
  for (int n = 0; n < 1000; n++) flood += Framed("m1000,4");
  gdb.send_raw(flood);
  std::string reply;
  // The '+' for "c" is already read, so this counts only the flood's. The target never stops, so
  // no command can be answered and the first thing that is not a '+' must be the close.
  unsigned acks = 0;
  while ((reply = gdb.next()) == "+") acks++;
  EXPECT_EQ(reply, "") << "closed, not answered";
  EXPECT_LE(acks, 65u);
  ASSERT_TRUE(Eventually([&] { return stub.sessions_finished() == 1; }));
  EXPECT_EQ(target.detaches, 1u);
}

// The real core: a fault (here a jump to where nothing is mapped) stops it for the debugger,
// reported as SIGSEGV with the PC where it faulted; letting it go ends the run with the fault,
// and gdb is told the program is gone.
TEST(GdbStubOnTheCore, AFaultIsReportedAsAStopAtItsPcThenEndsTheRun) {
  const std::string image = pil_test::Fixture("mini_firmware.elf");
  PIL_REQUIRE_IMAGE(image);
  pil_test::Core core(image, {});
  pil::GdbStub stub(core.emulator->debug_target(), pil::GdbEndpoint{"127.0.0.1", 0});
  // An exception leaving a std::thread's function would end the process, so the bench thread hands
  // its fault over through this pointer.
  std::exception_ptr bench_error;
  std::thread bench([&] {
    try {
      // The bound, 10,000,000,000 clocks in all, only keeps the thread finite; the fault is
      // expected to end the loop long before.
      for (int n = 0; n < 100000; n++) core.run_for(100000);
    } catch (...) {
      bench_error = std::current_exception();
    }
  });
  {
    Client gdb(stub.port());
    gdb.send_packet("?");
    EXPECT_EQ(gdb.next(), "+");
    EXPECT_EQ(gdb.next(), Framed("T02thread:1;"));
    // Register f is 15, the PC.
    gdb.send_packet("Pf=00000030");  // PC = 0x30000000, in target byte order
    EXPECT_EQ(gdb.next(), "+");
    EXPECT_EQ(gdb.next(), Framed("OK"));
    gdb.send_packet("c");
    EXPECT_EQ(gdb.next(), "+");
    EXPECT_EQ(gdb.next(), Framed("T0bthread:1;"));
    gdb.send_packet("pf");
    EXPECT_EQ(gdb.next(), "+");
    EXPECT_EQ(gdb.next(), Framed("00000030"));
    gdb.send_packet("c");
    EXPECT_EQ(gdb.next(), "+");
    EXPECT_EQ(gdb.next(), Framed("X0b")) << "the program ended on SIGSEGV";
    EXPECT_EQ(gdb.next(), "") << "and the connection closed";
    // Joining makes the thread's write to bench_error visible here. A return before this point
    // would destroy a joinable thread and terminate the process, so the checks above must be
    // EXPECT, not ASSERT.
    bench.join();
  }
  ASSERT_TRUE(bench_error) << "the run went on after the fault";
  try {
    // Any other exception type passes this handler and fails the test as an uncaught exception.
    std::rethrow_exception(bench_error);
  } catch (const pil::Fault& fault) {
    EXPECT_NE(std::string(fault.what()).find("0x30000000"), std::string::npos) << fault.what();
  }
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
      // FAIL records the failure and returns; it does not throw, so the handler below never sees
      // it.
      FAIL() << "accepted '" << c.text << "'";
    } catch (const std::invalid_argument& e) {
      EXPECT_NE(std::string(e.what()).find(std::string("'") + c.text + "'"), std::string::npos)
          << e.what();
    }
  }
}

// A port alone means loopback, and "localhost" comes back as the numeric address. Among the
// refused, 99999 is above the 16-bit limit of 65535, -1 is a sign that an unsigned conversion
// could wrap into a large number, and 1.2.3 has only three parts.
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
