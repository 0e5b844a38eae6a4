#include "pil/gdb_packet.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using pil::gdb::Event;

std::vector<Event> Feed(std::string_view bytes, pil::gdb::PacketReader& reader) {
  std::vector<Event> events;
  reader.feed(bytes, events);
  return events;
}

struct StreamCase {
  const char* what;
  std::string bytes;
  std::vector<Event::Kind> kinds;
  std::string last_payload;
};

class PacketStream : public ::testing::TestWithParam<StreamCase> {};

TEST_P(PacketStream, SplitsIntoEvents) {
  pil::gdb::PacketReader reader(64);
  const std::vector<Event> events = Feed(GetParam().bytes, reader);
  ASSERT_EQ(events.size(), GetParam().kinds.size()) << GetParam().what;
  for (size_t n = 0; n < events.size(); n++) EXPECT_EQ(events[n].kind, GetParam().kinds[n]) << n;
  if (!events.empty() && events.back().kind == Event::Packet) {
    EXPECT_EQ(events.back().payload, GetParam().last_payload);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PacketStream,
    ::testing::Values(
        StreamCase{"packet", "$g#67", {Event::Packet}, "g"},
        StreamCase{"upper-case checksum", "$qC#B4", {Event::Packet}, "qC"},
        StreamCase{"acks and interrupt", "+-\x03", {Event::Ack, Event::Nack, Event::Interrupt}, ""},
        StreamCase{"bad checksum", "$g#00", {Event::BadChecksum}, ""},
        StreamCase{"checksum not hex", "$g#zz", {Event::BadChecksum}, ""},
        StreamCase{"0x03 inside a packet is data", "$X0,1:\x03#22", {Event::Packet}, "X0,1:\x03"},
        StreamCase{"noise between packets", "junk$?#3fjunk", {Event::Packet}, "?"},
        StreamCase{"cut off by a new packet", "$m0,4$g#67", {Event::Packet}, "g"},
        StreamCase{"longer than the limit",
                   "$" + std::string(100, 'a') + "#00" + "$g#67",
                   {Event::BadChecksum, Event::Packet},
                   "g"}),
    [](const ::testing::TestParamInfo<StreamCase>& info) {
      std::string name = info.param.what;
      for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      }
      return name;
    });

TEST(PacketReader, AssemblesAPacketFedOneByteAtATime) {
  pil::gdb::PacketReader reader;
  const std::string framed = pil::gdb::Frame("m20000000,4");
  std::vector<Event> events;
  for (const char c : framed) reader.feed(std::string_view(&c, 1), events);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].payload, "m20000000,4");
}

TEST(Frame, AppendsTheModulo256Checksum) {
  EXPECT_EQ(pil::gdb::Frame("OK"), "$OK#9a");
  EXPECT_EQ(pil::gdb::Frame(""), "$#00");
}

TEST(BinaryData, EscapesTheFramingCharactersAndRoundTrips) {
  const std::string data = std::string("a$b#c}d*e") + '\0' + "\xff";
  const std::string escaped = pil::gdb::Escape_Binary(data);
  EXPECT_EQ(escaped.find_first_of("$#*"), std::string::npos);
  const auto back = pil::gdb::Unescape_Binary(escaped);
  ASSERT_TRUE(back);
  EXPECT_EQ(std::string(back->begin(), back->end()), data);
  EXPECT_FALSE(pil::gdb::Unescape_Binary("ab}")) << "ends inside an escape";
}

TEST(Hex, WordsAreInTargetByteOrderAndBadDigitsAreRefused) {
  EXPECT_EQ(pil::gdb::Hex_Word(0x20000200), "00020020");
  EXPECT_EQ(pil::gdb::Parse_Hex_Word("00020020"), 0x20000200u);
  EXPECT_FALSE(pil::gdb::Parse_Hex_Word("0002002"));
  EXPECT_FALSE(pil::gdb::Parse_Hex_Word("0002002g"));
  EXPECT_EQ(pil::gdb::Parse_Hex_Number("1aF"), 0x1AFu);
  EXPECT_FALSE(pil::gdb::Parse_Hex_Number(""));
  EXPECT_FALSE(pil::gdb::Parse_Hex_Number("12345678901234567"));
  EXPECT_FALSE(pil::gdb::Parse_Hex_Bytes("abc"));
}

}  // namespace
