#include "pil/gdb_packet.h"

namespace pil::gdb {

namespace {

constexpr char kDigits[] = "0123456789abcdef";

int Hex_Digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

void PacketReader::feed(std::string_view bytes, std::vector<Event>& out) {
  for (const char c : bytes) {
    switch (state_) {
      case State::Idle:
        if (c == '+') out.push_back({Event::Ack, {}});
        if (c == '-') out.push_back({Event::Nack, {}});
        if (c == '\x03') out.push_back({Event::Interrupt, {}});
        if (c == '$') {
          state_ = State::Body;
          body_.clear();
          sum_ = 0;
          overlong_ = false;
        }
        break;
      case State::Body:
        if (c == '#') {
          state_ = State::Check1;
        } else if (c == '$') {  // a new packet: the old one was cut off
          body_.clear();
          sum_ = 0;
          overlong_ = false;
        } else {
          sum_ = static_cast<uint8_t>(sum_ + static_cast<uint8_t>(c));
          if (body_.size() < max_payload_) {
            body_ += c;
          } else {
            overlong_ = true;
          }
        }
        break;
      case State::Check1:
        check1_ = c;
        state_ = State::Check2;
        break;
      case State::Check2: {
        state_ = State::Idle;
        const int high = Hex_Digit(check1_);
        const int low = Hex_Digit(c);
        const bool valid = high >= 0 && low >= 0 && (high << 4 | low) == sum_;
        if (valid && !overlong_) {
          out.push_back({Event::Packet, body_});
        } else {
          out.push_back({Event::BadChecksum, {}});
        }
        break;
      }
    }
  }
}

std::string Frame(std::string_view payload) {
  uint8_t sum = 0;
  for (const char c : payload) sum = static_cast<uint8_t>(sum + static_cast<uint8_t>(c));
  std::string framed;
  framed.reserve(payload.size() + 4);
  framed += '$';
  framed += payload;
  framed += '#';
  framed += kDigits[sum >> 4];
  framed += kDigits[sum & 0xF];
  return framed;
}

std::string Escape_Binary(std::string_view data) {
  std::string escaped;
  escaped.reserve(data.size());
  for (const char c : data) {
    if (c == '$' || c == '#' || c == '}' || c == '*') {
      escaped += '}';
      escaped += static_cast<char>(c ^ 0x20);
    } else {
      escaped += c;
    }
  }
  return escaped;
}

std::optional<std::vector<uint8_t>> Unescape_Binary(std::string_view data) {
  std::vector<uint8_t> bytes;
  bytes.reserve(data.size());
  for (size_t n = 0; n < data.size(); n++) {
    if (data[n] == '}') {
      if (++n == data.size()) return std::nullopt;
      bytes.push_back(static_cast<uint8_t>(data[n] ^ 0x20));
    } else {
      bytes.push_back(static_cast<uint8_t>(data[n]));
    }
  }
  return bytes;
}

std::string Hex_Bytes(std::span<const uint8_t> bytes) {
  std::string text;
  text.reserve(2 * bytes.size());
  for (const uint8_t b : bytes) {
    text += kDigits[b >> 4];
    text += kDigits[b & 0xF];
  }
  return text;
}

std::optional<std::vector<uint8_t>> Parse_Hex_Bytes(std::string_view text) {
  if (text.size() % 2 != 0) return std::nullopt;
  std::vector<uint8_t> bytes;
  bytes.reserve(text.size() / 2);
  for (size_t n = 0; n < text.size(); n += 2) {
    const int high = Hex_Digit(text[n]);
    const int low = Hex_Digit(text[n + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    bytes.push_back(static_cast<uint8_t>(high << 4 | low));
  }
  return bytes;
}

std::string Hex_Word(uint32_t value) {
  const uint8_t bytes[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                            static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
  return Hex_Bytes(bytes);
}

std::optional<uint32_t> Parse_Hex_Word(std::string_view text) {
  if (text.size() != 8) return std::nullopt;
  const auto bytes = Parse_Hex_Bytes(text);
  if (!bytes) return std::nullopt;
  const auto& b = *bytes;
  return static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
         static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24;
}

std::optional<uint64_t> Parse_Hex_Number(std::string_view text) {
  if (text.empty() || text.size() > 16) return std::nullopt;
  uint64_t value = 0;
  for (const char c : text) {
    const int digit = Hex_Digit(c);
    if (digit < 0) return std::nullopt;
    value = value << 4 | static_cast<uint64_t>(digit);
  }
  return value;
}

}  // namespace pil::gdb
