#include "pil/gdb_session.h"

#include <gtest/gtest.h>

#include <string>

#include "fake_debug_target.h"
#include "pil/gdb_packet.h"

namespace {

using pil::gdb::Session;
using pil_test::FakeTarget;

struct Exchange {
  const char* packet;
  const char* reply;
};

class SessionReplies : public ::testing::TestWithParam<Exchange> {};

TEST_P(SessionReplies, AnswerEachCommand) {
  FakeTarget target;
  Session session(target);
  const Session::Reply reply = session.handle(GetParam().packet);
  ASSERT_TRUE(reply.packet) << GetParam().packet;
  EXPECT_EQ(*reply.packet, GetParam().reply) << GetParam().packet;
  EXPECT_FALSE(reply.close);
}

// FakeTarget: register n holds 0x01010101 * n, memory at 0x1000 holds its offsets.
INSTANTIATE_TEST_SUITE_P(
    Commands, SessionReplies,
    ::testing::Values(
        Exchange{"qSupported:multiprocess+;swbreak+",
                 "PacketSize=4000;qXfer:features:read+;QStartNoAckMode+;vContSupported+"},
        Exchange{"?", "T02thread:1;"}, Exchange{"p0", "00000000"}, Exchange{"pf", "0f0f0f0f"},
        Exchange{"p10", "10101010"}, Exchange{"p11", "E01"},  // there are 17 registers
        Exchange{"pxyz", "E01"},                              // malformed
        Exchange{"P1=78563412", "OK"}, Exchange{"P1=785634", "E01"},
        Exchange{"m1000,4", "00010203"}, Exchange{"m10fe,2", "feff"},
        Exchange{"m10ff,2", "E01"},  // runs out of memory
        Exchange{"m2000,4", "E01"}, Exchange{"m1000", "E01"}, Exchange{"m,4", "E01"},
        Exchange{"m0,0", ""},  // no bytes, and the target is not asked for none
        Exchange{"M1000,2:abcd", "OK"}, Exchange{"M1000,2:abc", "E01"},
        Exchange{"M1000,3:abcd", "E01"},                                // length and data disagree
        Exchange{"X1000,0:", "OK"}, Exchange{"X1000,2:}\x03}]", "OK"},  // escaped '#' and '}'
        Exchange{"Z0,1234,2", "OK"}, Exchange{"z0,1234,2", "OK"}, Exchange{"Z1,1234,2", "OK"},
        Exchange{"Z2,1234,4", ""},  // watchpoints are not supported
        Exchange{"Z0,zz,2", "E01"}, Exchange{"vCont?", "vCont;c;C;s;S"}, Exchange{"vCont;x", "E01"},
        Exchange{"vMustReplyEmpty", ""}, Exchange{"qAttached", "1"}, Exchange{"qC", "QC1"},
        Exchange{"qfThreadInfo", "m1"}, Exchange{"qsThreadInfo", "l"}, Exchange{"Hg0", "OK"},
        Exchange{"Hc-1", "OK"}, Exchange{"qXfer:features:read:other.xml:0,100", "E00"},
        Exchange{"qXfer:features:read:target.xml:zz", "E01"}, Exchange{"qTStatus", ""},
        Exchange{"!", ""}, Exchange{"", ""}));

TEST(Session, WritesLandInTheTarget) {
  FakeTarget target;
  Session session(target);
  session.handle("P1=78563412");
  EXPECT_EQ(target.registers[1], 0x12345678u);
  session.handle("X1000,2:}\x03}]");
  EXPECT_EQ(target.memory[0], '#');
  EXPECT_EQ(target.memory[1], '}');
  session.handle("Z0,1235,2");
  EXPECT_EQ(target.breakpoints.count(0x1234), 1u) << "the Thumb bit is not part of the address";
}

TEST(Session, RegistersGoAsOneBlockBothWays) {
  FakeTarget target;
  Session session(target);
  const std::string all = *session.handle("g").packet;
  ASSERT_EQ(all.size(), 17u * 8);
  EXPECT_EQ(all.substr(15 * 8, 8), "0f0f0f0f");
  std::string changed = all;
  changed.replace(0, 8, "efbeadde");
  EXPECT_EQ(*session.handle("G" + changed).packet, "OK");
  EXPECT_EQ(target.registers[0], 0xDEADBEEFu);
  EXPECT_EQ(*session.handle("G" + changed.substr(1)).packet, "E01");
}

TEST(Session, TargetDescriptionIsServedInPiecesAndIsMProfile) {
  FakeTarget target;
  Session session(target);
  std::string xml;
  for (size_t offset = 0;; offset += 100) {
    char query[64];
    std::snprintf(query, sizeof query, "qXfer:features:read:target.xml:%zx,64", offset);
    const std::string reply = *session.handle(query).packet;
    ASSERT_FALSE(reply.empty());
    xml += reply.substr(1, 100);
    if (reply[0] == 'l') break;
    ASSERT_EQ(reply[0], 'm');
  }
  EXPECT_EQ(xml.rfind("<?xml", 0), 0u);
  EXPECT_NE(xml.find("org.gnu.gdb.arm.m-profile"), std::string::npos);
  EXPECT_NE(xml.find("name=\"xpsr\""), std::string::npos);
}

TEST(Session, ResumeDetachAndKill) {
  FakeTarget target;
  Session session(target);
  Session::Reply reply = session.handle("vCont;c");
  EXPECT_TRUE(reply.resumed);
  EXPECT_FALSE(reply.packet);
  EXPECT_EQ(target.resumes, 1u);
  target.hit_breakpoint();
  EXPECT_EQ(session.stop_reply(), "T05thread:1;");
  reply = session.handle("s");
  EXPECT_TRUE(reply.resumed);
  EXPECT_EQ(session.stop_reply(), "T05thread:1;") << "a step ends in a trap";
  reply = session.handle("c2000");
  EXPECT_EQ(target.registers[pil::kDebugPc], 0x2000u) << "continue at an address";
  target.hit_breakpoint();
  reply = session.handle("D;1");
  EXPECT_EQ(reply.packet, "OK");
  EXPECT_TRUE(reply.close);
  EXPECT_EQ(target.detaches, 1u);
  reply = session.handle("k");
  EXPECT_FALSE(reply.packet);
  EXPECT_TRUE(reply.close);
}

TEST(Session, CommandsOnARunningTargetFail) {
  FakeTarget target;
  Session session(target);
  session.handle("c");
  EXPECT_EQ(*session.handle("g").packet, "E01");
  EXPECT_EQ(*session.handle("m1000,4").packet, "E01");
}

}  // namespace
