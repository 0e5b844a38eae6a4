// The framing of gdb's remote serial protocol: `$payload#cs` packets with a two-digit hex
// checksum, `+`/`-` acknowledgements, the 0x03 interrupt byte, and the escaping of binary data
// (`}` followed by the byte XOR 0x20).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pil::gdb {

struct Event {
  enum Kind { Ack, Nack, Interrupt, Packet, BadChecksum } kind;
  std::string payload;  // Packet: the body as sent (binary data still escaped)
};

// Splits the byte stream from gdb into events. Bytes outside a packet other than the
// acknowledgements and the interrupt are line noise and ignored.
class PacketReader {
 public:
  explicit PacketReader(size_t max_payload = 0x4000) : max_payload_(max_payload) {}
  void feed(std::string_view bytes, std::vector<Event>& out);

 private:
  enum class State { Idle, Body, Check1, Check2 } state_ = State::Idle;
  size_t max_payload_;
  std::string body_;
  uint8_t sum_ = 0;
  char check1_ = 0;
  bool overlong_ = false;
};

// "$payload#cs". The payload must already be escaped where it carries binary data.
std::string Frame(std::string_view payload);

// Binary data as a packet may carry it: `$`, `#`, `}` and `*` escaped.
std::string Escape_Binary(std::string_view data);
// Undoes Escape_Binary; empty when the data ends inside an escape.
std::optional<std::vector<uint8_t>> Unescape_Binary(std::string_view data);

std::string Hex_Bytes(std::span<const uint8_t> bytes);
// Two hex digits per byte; empty on an odd length or a non-hex digit.
std::optional<std::vector<uint8_t>> Parse_Hex_Bytes(std::string_view text);
// A register value as gdb expects it from a little-endian target: its bytes in memory order.
std::string Hex_Word(uint32_t value);
std::optional<uint32_t> Parse_Hex_Word(std::string_view text);  // 8 digits, memory order
// A plain hex number ("1a2b"), as addresses and lengths are written; 1..16 digits.
std::optional<uint64_t> Parse_Hex_Number(std::string_view text);

}  // namespace pil::gdb
