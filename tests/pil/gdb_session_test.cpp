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
                 "PacketSize=4000;qXfer:features:read+;qXfer:memory-map:read+;QStartNoAckMode+;"
                 "vContSupported+"},
        Exchange{"?", "T02thread:1;"}, Exchange{"p0", "00000000"}, Exchange{"pf", "0f0f0f0f"},
        Exchange{"p10", "10101010"}, Exchange{"p11", "11111111"},  // msp
        Exchange{"p17", "1717171717171717"},                       // d0: 64 bits
        Exchange{"p27", "27272727"},                               // fpscr, the last
        Exchange{"p28", "E01"},                                    // there are 40 registers
        Exchange{"P17=0000000000000440", "OK"},                    // d0 = 40.0
        Exchange{"P17=00000440", "E01"},                           // d0 takes 8 bytes
        Exchange{"P14=01000000", "E01"},                           // basepri is not modelled
        Exchange{"pxyz", "E01"},                                   // malformed
        Exchange{"P1=78563412", "OK"}, Exchange{"P1=785634", "E01"},
        Exchange{"m1000,4", "00010203"}, Exchange{"m10fe,2", "feff"},
        Exchange{"m10ff,2", "E01"},  // runs out of memory
        Exchange{"m2000,4", "E01"}, Exchange{"m1000", "E01"}, Exchange{"m,4", "E01"},
        Exchange{"m0,0", ""},  // no bytes, and the target is not asked for none
        Exchange{"M1000,2:abcd", "OK"}, Exchange{"M1000,2:abc", "E01"},
        Exchange{"M1000,3:abcd", "E01"},                                // length and data disagree
        Exchange{"X1000,0:", "OK"}, Exchange{"X1000,2:}\x03}]", "OK"},  // escaped '#' and '}'
        Exchange{"Z0,1234,2", "OK"}, Exchange{"z0,1234,2", "OK"}, Exchange{"Z1,1234,2", "OK"},
        Exchange{"Z2,1234,4", "OK"}, Exchange{"Z3,1234,8", "OK"}, Exchange{"Z4,1234,1", "OK"},
        Exchange{"z2,1234,4", "OK"}, Exchange{"Z5,1234,4", "E01"},
        Exchange{"vFlashErase:1000,10", "OK"}, Exchange{"vFlashErase:2000,10", "E01"},
        Exchange{"vFlashWrite:1000:\x12\x34", "OK"}, Exchange{"vFlashWrite:zz:\x12", "E01"},
        Exchange{"vFlashDone", "OK"}, Exchange{"Z0,zz,2", "E01"},
        Exchange{"vCont?", "vCont;c;C;s;S"}, Exchange{"vCont;x", "E01"},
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
  // The system registers and the FPU's, numbered as the p and P packets number them.
  EXPECT_NE(xml.find("<reg name=\"msp\" bitsize=\"32\" regnum=\"17\""), std::string::npos);
  for (const char* name : {"psp", "primask", "basepri", "faultmask", "control", "d15"}) {
    EXPECT_NE(xml.find(std::string("name=\"") + name + "\""), std::string::npos) << name;
  }
  EXPECT_NE(xml.find("<reg name=\"d0\" bitsize=\"64\" type=\"ieee_double\" regnum=\"23\""),
            std::string::npos);
  EXPECT_NE(xml.find("name=\"fpscr\" bitsize=\"32\" type=\"int\" group=\"float\" regnum=\"39\""),
            std::string::npos);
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

TEST(Session, WatchpointsGoToTheTargetAndTheirStopNamesTheAccess) {
  FakeTarget target;
  Session session(target);
  using pil::WatchKind;
  EXPECT_EQ(*session.handle("Z2,20000010,4").packet, "OK");
  EXPECT_EQ(*session.handle("Z3,20000020,8").packet, "OK");
  EXPECT_EQ(*session.handle("Z4,4000c000,4").packet, "OK");
  EXPECT_EQ(*session.handle("Z2,20000030,2").packet, "OK");
  EXPECT_EQ(*session.handle("Z2,20000040,2").packet, "E01") << "four comparators, as on the chip";
  EXPECT_EQ(target.watchpoints.count({WatchKind::Read, 0x20000020u, 8u}), 1u);
  EXPECT_EQ(*session.handle("z2,20000030,2").packet, "OK");
  EXPECT_EQ(target.watchpoints.size(), 3u);

  struct Stop {
    WatchKind kind;
    uint32_t address;
    const char* reply;
  };
  for (const Stop& stop : {Stop{WatchKind::Write, 0x20000012, "T05watch:20000012;thread:1;"},
                           Stop{WatchKind::Read, 0x20000020, "T05rwatch:20000020;thread:1;"},
                           Stop{WatchKind::Access, 0x4000c000, "T05awatch:4000c000;thread:1;"}}) {
    session.handle("c");
    target.hit_watchpoint({stop.kind, stop.address});
    EXPECT_EQ(session.stop_reply(), stop.reply);
  }
}

// The text a monitor command printed (its reply is hex-encoded console output).
std::string Monitor(Session& session, const std::string& command, Session::Reply* reply = nullptr) {
  const Session::Reply got = session.handle(
      "qRcmd," + pil::gdb::Hex_Bytes(
                     std::span(reinterpret_cast<const uint8_t*>(command.data()), command.size())));
  if (reply) *reply = got;
  const auto bytes = pil::gdb::Parse_Hex_Bytes(*got.packet);
  return bytes ? std::string(bytes->begin(), bytes->end()) : "(not hex: " + *got.packet + ")";
}

TEST(Session, MonitorCommandsResetHaltResumeAndExplainTheRest) {
  FakeTarget target;
  Session session(target);
  Session::Reply reply;
  EXPECT_NE(Monitor(session, "help").find("reset halt"), std::string::npos);

  EXPECT_NE(Monitor(session, "reset halt", &reply).find("halted at the reset vector"),
            std::string::npos);
  EXPECT_EQ(target.resets, 1u);
  EXPECT_TRUE(reply.halting);
  EXPECT_TRUE(target.stopped());

  EXPECT_NE(Monitor(session, "resume", &reply).find("runs"), std::string::npos);
  EXPECT_TRUE(reply.runs_free) << "gdb is owed no stop reply";
  EXPECT_FALSE(reply.resumed);
  EXPECT_FALSE(target.stopped());
  EXPECT_NE(Monitor(session, "resume").find("already running"), std::string::npos);
  EXPECT_NE(Monitor(session, "halt", &reply).find("halting"), std::string::npos);
  EXPECT_TRUE(reply.halting);
  EXPECT_TRUE(target.stopped());

  EXPECT_NE(Monitor(session, "reset\n", &reply).find("running"), std::string::npos);
  EXPECT_EQ(target.resets, 2u);
  EXPECT_TRUE(reply.runs_free);

  const std::string bad = Monitor(session, "reset hault");
  EXPECT_NE(bad.find("unknown monitor command 'reset hault'"), std::string::npos) << bad;
  EXPECT_EQ(target.resets, 2u) << "a bad command does nothing";
  EXPECT_EQ(*session.handle("qRcmd,zz").packet, "E01");
}

TEST(Session, OnlyAResetWaitsForAStoppedTarget) {
  auto hex = [](const std::string& text) {
    return "qRcmd," + pil::gdb::Hex_Bytes(
                          std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
  };
  EXPECT_TRUE(Session::Needs_Stopped_Target(hex("reset halt")));
  EXPECT_FALSE(Session::Needs_Stopped_Target(hex("halt")));
  EXPECT_FALSE(Session::Needs_Stopped_Target(hex("help")));
  EXPECT_TRUE(Session::Needs_Stopped_Target("vFlashDone"));
  EXPECT_TRUE(Session::Needs_Stopped_Target("Z2,1000,4"));
}

TEST(Session, FlashIsErasedThenProgrammedAndTheMemoryMapIsServed) {
  FakeTarget target;
  Session session(target);
  EXPECT_EQ(*session.handle("vFlashErase:1000,10").packet, "OK");
  EXPECT_EQ(target.memory[0], 0xFF);
  EXPECT_EQ(target.memory[0x10], 0x10) << "only the block asked for is erased";
  EXPECT_EQ(*session.handle("vFlashWrite:1002:\x5a}\x03").packet, "OK");  // 0x5A, '#'
  EXPECT_EQ(target.memory[2], 0x5A);
  EXPECT_EQ(target.memory[3], '#');
  EXPECT_EQ(*session.handle("vFlashDone").packet, "OK");
  EXPECT_EQ(target.flashes_done, 1u);

  const std::string map = *session.handle("qXfer:memory-map:read::0,1000").packet;
  ASSERT_FALSE(map.empty());
  EXPECT_EQ(map[0], 'l');
  EXPECT_NE(map.find("type=\"flash\""), std::string::npos);
  EXPECT_EQ(*session.handle("qXfer:memory-map:read::zz").packet, "E01");
}

TEST(Session, CommandsOnARunningTargetFail) {
  FakeTarget target;
  Session session(target);
  session.handle("c");
  EXPECT_EQ(*session.handle("g").packet, "E01");
  EXPECT_EQ(*session.handle("m1000,4").packet, "E01");
}

}  // namespace
