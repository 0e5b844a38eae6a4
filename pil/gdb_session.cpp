#include "pil/gdb_session.h"

#include <array>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <vector>

#include "pil/gdb_packet.h"

namespace pil::gdb {

const char kTargetXml[] =
    "<?xml version=\"1.0\"?>\n"
    "<!DOCTYPE target SYSTEM \"gdb-target.dtd\">\n"
    "<target version=\"1.0\">\n"
    "  <architecture>arm</architecture>\n"
    "  <feature name=\"org.gnu.gdb.arm.m-profile\">\n"
    "    <reg name=\"r0\" bitsize=\"32\" regnum=\"0\"/>\n"
    "    <reg name=\"r1\" bitsize=\"32\"/>\n"
    "    <reg name=\"r2\" bitsize=\"32\"/>\n"
    "    <reg name=\"r3\" bitsize=\"32\"/>\n"
    "    <reg name=\"r4\" bitsize=\"32\"/>\n"
    "    <reg name=\"r5\" bitsize=\"32\"/>\n"
    "    <reg name=\"r6\" bitsize=\"32\"/>\n"
    "    <reg name=\"r7\" bitsize=\"32\"/>\n"
    "    <reg name=\"r8\" bitsize=\"32\"/>\n"
    "    <reg name=\"r9\" bitsize=\"32\"/>\n"
    "    <reg name=\"r10\" bitsize=\"32\"/>\n"
    "    <reg name=\"r11\" bitsize=\"32\"/>\n"
    "    <reg name=\"r12\" bitsize=\"32\"/>\n"
    "    <reg name=\"sp\" bitsize=\"32\" type=\"data_ptr\"/>\n"
    "    <reg name=\"lr\" bitsize=\"32\"/>\n"
    "    <reg name=\"pc\" bitsize=\"32\" type=\"code_ptr\"/>\n"
    "    <reg name=\"xpsr\" bitsize=\"32\" regnum=\"16\"/>\n"
    "  </feature>\n"
    "  <feature name=\"org.gnu.gdb.arm.m-system\">\n"
    "    <reg name=\"msp\" bitsize=\"32\" regnum=\"17\" type=\"data_ptr\" group=\"system\"/>\n"
    "    <reg name=\"psp\" bitsize=\"32\" type=\"data_ptr\" group=\"system\"/>\n"
    "    <reg name=\"primask\" bitsize=\"32\" type=\"uint32\" group=\"system\"/>\n"
    "    <reg name=\"basepri\" bitsize=\"32\" type=\"uint32\" group=\"system\"/>\n"
    "    <reg name=\"faultmask\" bitsize=\"32\" type=\"uint32\" group=\"system\"/>\n"
    "    <reg name=\"control\" bitsize=\"32\" type=\"uint32\" group=\"system\"/>\n"
    "  </feature>\n"
    "  <feature name=\"org.gnu.gdb.arm.vfp\">\n"
    "    <reg name=\"d0\" bitsize=\"64\" type=\"ieee_double\" regnum=\"23\"/>\n"
    "    <reg name=\"d1\" bitsize=\"64\" type=\"ieee_double\"/>\n"
    "    <reg name=\"d2\" bitsize=\"64\" type=\"ieee_double\"/>\n"
    "    <reg name=\"d3\" bitsize=\"64\" type=\"ieee_double\"/>\n"
    "    <reg name=\"d4\" bitsize=\"64\" type=\"ieee_double\"/>\n"
    "    <reg name=\"d5\" bitsize=\"64\" type=\"ieee_double\"/>\n"
    "    <reg name=\"d6\" bitsize=\"64\" type=\"ieee_double\"/>\n"
    "    <reg name=\"d7\" bitsize=\"64\" type=\"ieee_double\"/>\n"
    "    <reg name=\"d8\" bitsize=\"64\" type=\"ieee_double\"/>\n"
    "    <reg name=\"d9\" bitsize=\"64\" type=\"ieee_double\"/>\n"
    "    <reg name=\"d10\" bitsize=\"64\" type=\"ieee_double\"/>\n"
    "    <reg name=\"d11\" bitsize=\"64\" type=\"ieee_double\"/>\n"
    "    <reg name=\"d12\" bitsize=\"64\" type=\"ieee_double\"/>\n"
    "    <reg name=\"d13\" bitsize=\"64\" type=\"ieee_double\"/>\n"
    "    <reg name=\"d14\" bitsize=\"64\" type=\"ieee_double\"/>\n"
    "    <reg name=\"d15\" bitsize=\"64\" type=\"ieee_double\"/>\n"
    "    <reg name=\"fpscr\" bitsize=\"32\" type=\"int\" group=\"float\" regnum=\"39\"/>\n"
    "  </feature>\n"
    "</target>\n";

namespace {

constexpr const char* kError = "E01";
constexpr const char* kOk = "OK";
// Most memory one `m` reply carries; gdb asks again for the rest.
constexpr uint64_t kMaxRead = 0x1000;

bool Starts_With(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

Session::Reply Packet(std::string text) {
  Session::Reply reply;
  reply.packet = std::move(text);
  return reply;
}

// A part of an XML document as qXfer serves it: "OFFSET,LENGTH" into 'm' (more) or 'l' (last).
std::optional<std::string> Xfer_Part(std::string_view document, std::string_view args);

// "ADDR,LEN" into its two numbers.
std::optional<std::pair<uint64_t, uint64_t>> Address_Length(std::string_view args) {
  const size_t comma = args.find(',');
  if (comma == std::string_view::npos) return std::nullopt;
  const auto address = Parse_Hex_Number(args.substr(0, comma));
  const auto length = Parse_Hex_Number(args.substr(comma + 1));
  if (!address || !length || *address > 0xFFFFFFFF || *length > 0xFFFFFFFF) return std::nullopt;
  return std::pair{*address, *length};
}

std::optional<std::string> Xfer_Part(std::string_view document, std::string_view args) {
  const auto range = Address_Length(args);
  if (!range) return std::nullopt;
  if (range->first >= document.size()) return std::string("l");
  const std::string_view part = document.substr(range->first, range->second);
  const bool last = range->first + part.size() >= document.size();
  return (last ? "l" : "m") + Escape_Binary(part);
}

// The text of a qRcmd command.
std::optional<std::string> Monitor_Text(std::string_view hex) {
  const auto bytes = Parse_Hex_Bytes(hex);
  if (!bytes) return std::nullopt;
  return std::string(bytes->begin(), bytes->end());
}

std::string Hex_Text(std::string_view text) {
  return Hex_Bytes(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

}  // namespace

bool Session::Needs_Stopped_Target(std::string_view packet) {
  if (packet.empty()) return false;
  switch (packet[0]) {
    case '?':
    case 'g':
    case 'G':
    case 'p':
    case 'P':
    case 'm':
    case 'M':
    case 'X':
    case 'c':
    case 'C':
    case 's':
    case 'S':
    case 'Z':
    case 'z':
      return true;
    case 'v':
      return Starts_With(packet, "vCont;") || Starts_With(packet, "vFlash");
    case 'q':
      // A reset starts from a stopped core; halt, resume and help do not wait.
      if (Starts_With(packet, "qRcmd,")) {
        const auto text = Monitor_Text(packet.substr(6));
        return text && Starts_With(*text, "reset");
      }
      return false;
    default:
      return false;
  }
}

std::string Session::stop_reply() const {
  const std::optional<StopCause> cause = target_.stopped();
  // SIGINT for a halt the debugger asked for, SIGSEGV for a fault, SIGTRAP for the rest, with
  // the access for a watchpoint.
  std::string reply = "T05";
  if (cause == StopCause::Interrupted) reply = "T02";
  if (cause == StopCause::Fault) reply = "T0b";
  if (cause == StopCause::Watchpoint) {
    if (const std::optional<WatchHit> hit = target_.watch_hit()) {
      static constexpr const char* kKind[] = {"watch", "rwatch", "awatch"};
      char address[16];
      std::snprintf(address, sizeof address, "%x", hit->address);
      reply += std::string(kKind[static_cast<int>(hit->kind)]) + ":" + address + ";";
    }
  }
  return reply + "thread:1;";
}

Session::Reply Session::handle(std::string_view packet) {
  if (packet.empty()) return Packet("");
  const std::string_view args = packet.substr(1);
  switch (packet[0]) {
    case '?':
      return Packet(stop_reply());
    case 'g':
      return read_registers();
    case 'G':
      return write_registers(args);
    case 'p':
      return read_register(args);
    case 'P':
      return write_register(args);
    case 'm':
      return read_memory(args);
    case 'M':
      return write_memory_hex(args);
    case 'X':
      return write_memory_binary(args);
    case 'c':
      return resume(args, ResumeMode::Continue);
    case 's':
      return resume(args, ResumeMode::Step);
    case 'C':
    case 'S': {  // the signal is meaningless here; an address may follow it
      const size_t semicolon = args.find(';');
      const std::string_view address =
          semicolon == std::string_view::npos ? std::string_view{} : args.substr(semicolon + 1);
      return resume(address, packet[0] == 'C' ? ResumeMode::Continue : ResumeMode::Step);
    }
    case 'Z':
      return breakpoint(args, true);
    case 'z':
      return breakpoint(args, false);
    case 'D':
      return detach();
    case 'k':
      target_.detach();
      return {std::nullopt, false, true};
    case 'H':
      return Packet(kOk);  // one thread: every thread selection is that one
    case 'T':
      return Packet(kOk);  // the thread is alive
    default:
      break;
  }
  if (packet == "vCont?") return Packet("vCont;c;C;s;S");
  if (Starts_With(packet, "vCont;")) return vcont(packet.substr(6));
  if (Starts_With(packet, "qSupported")) {
    return Packet(
        "PacketSize=4000;qXfer:features:read+;qXfer:memory-map:read+;QStartNoAckMode+;"
        "vContSupported+");
  }
  if (Starts_With(packet, "qRcmd,")) return monitor(packet.substr(6));
  if (Starts_With(packet, "vFlash")) return flash(packet);
  if (Starts_With(packet, "qXfer:memory-map:read::")) {
    return query_memory_map(packet.substr(23));
  }
  if (packet == "QStartNoAckMode") {
    no_ack_ = true;
    return Packet(kOk);
  }
  if (Starts_With(packet, "qXfer:features:read:")) return query_features(packet.substr(20));
  if (packet == "qAttached" || Starts_With(packet, "qAttached:")) return Packet("1");
  if (packet == "qC") return Packet("QC1");
  if (packet == "qfThreadInfo") return Packet("m1");
  if (packet == "qsThreadInfo") return Packet("l");
  if (packet == "qSymbol::") return Packet(kOk);
  return Packet("");  // not supported
}

Session::Reply Session::read_registers() {
  std::array<uint32_t, kDebugRegisters> values{};
  if (!target_.read_registers(values)) return Packet(kError);
  std::string text;
  for (const uint32_t value : values) text += Hex_Word(value);
  return Packet(text);
}

Session::Reply Session::write_registers(std::string_view hex) {
  if (hex.size() != 8 * kDebugRegisters) return Packet(kError);
  std::array<uint32_t, kDebugRegisters> values{};
  for (unsigned n = 0; n < kDebugRegisters; n++) {
    const auto value = Parse_Hex_Word(hex.substr(8 * n, 8));
    if (!value) return Packet(kError);
    values[n] = *value;
  }
  std::array<uint32_t, kDebugRegisters> current{};
  if (!target_.read_registers(current)) return Packet(kError);
  for (unsigned n = 0; n < kDebugRegisters; n++) {
    // Only what changed: writing the PC back unchanged must not count as a jump.
    if (values[n] != current[n] && !target_.write_register(n, values[n])) return Packet(kError);
  }
  return Packet(kOk);
}

Session::Reply Session::read_register(std::string_view args) {
  const auto number = Parse_Hex_Number(args);
  if (!number) return Packet(kError);
  if (*number >= kDebugAllRegisters) return Packet(kError);
  uint64_t value = 0;
  if (!target_.read_register(static_cast<unsigned>(*number), value)) return Packet(kError);
  uint8_t bytes[8];
  std::memcpy(bytes, &value, sizeof bytes);  // target order: little-endian
  return Packet(Hex_Bytes(std::span(bytes, Debug_Register_Bytes(static_cast<unsigned>(*number)))));
}

Session::Reply Session::write_register(std::string_view args) {
  const size_t equals = args.find('=');
  if (equals == std::string_view::npos) return Packet(kError);
  const auto number = Parse_Hex_Number(args.substr(0, equals));
  const auto bytes = Parse_Hex_Bytes(args.substr(equals + 1));
  if (!number || !bytes || *number >= kDebugAllRegisters) return Packet(kError);
  const unsigned n = static_cast<unsigned>(*number);
  if (bytes->size() != Debug_Register_Bytes(n)) return Packet(kError);
  uint64_t value = 0;
  std::memcpy(&value, bytes->data(), bytes->size());
  return Packet(target_.write_register(n, value) ? kOk : kError);
}

Session::Reply Session::read_memory(std::string_view args) {
  const auto range = Address_Length(args);
  if (!range) return Packet(kError);
  if (range->second == 0) return Packet("");  // no bytes: nothing to ask the target
  std::vector<uint8_t> bytes(std::min(range->second, kMaxRead));
  if (!target_.read_memory(static_cast<uint32_t>(range->first), bytes)) return Packet(kError);
  return Packet(Hex_Bytes(bytes));
}

Session::Reply Session::write_memory_hex(std::string_view args) {
  const size_t colon = args.find(':');
  if (colon == std::string_view::npos) return Packet(kError);
  const auto range = Address_Length(args.substr(0, colon));
  const auto bytes = Parse_Hex_Bytes(args.substr(colon + 1));
  if (!range || !bytes || bytes->size() != range->second) return Packet(kError);
  if (bytes->empty()) return Packet(kOk);
  return Packet(target_.write_memory(static_cast<uint32_t>(range->first), *bytes) ? kOk : kError);
}

Session::Reply Session::write_memory_binary(std::string_view args) {
  const size_t colon = args.find(':');
  if (colon == std::string_view::npos) return Packet(kError);
  const auto range = Address_Length(args.substr(0, colon));
  const auto bytes = Unescape_Binary(args.substr(colon + 1));
  if (!range || !bytes || bytes->size() != range->second) return Packet(kError);
  if (bytes->empty()) return Packet(kOk);  // gdb probing for X support
  return Packet(target_.write_memory(static_cast<uint32_t>(range->first), *bytes) ? kOk : kError);
}

Session::Reply Session::breakpoint(std::string_view args, bool insert) {
  // "TYPE,ADDR,KIND": software (0) and hardware (1) breakpoints are the same thing here; for
  // watchpoints (2 write, 3 read, 4 access) KIND is the length watched.
  if (args.size() < 2 || args[1] != ',' || args[0] < '0' || args[0] > '4') return Packet(kError);
  const auto range = Address_Length(args.substr(2));
  if (!range) return Packet(kError);
  if (args[0] >= '2') {
    static constexpr WatchKind kKind[] = {WatchKind::Write, WatchKind::Read, WatchKind::Access};
    const WatchKind kind = kKind[args[0] - '2'];
    const auto address = static_cast<uint32_t>(range->first);
    const auto length = static_cast<uint32_t>(range->second);
    const bool done = insert ? target_.set_watchpoint(kind, address, length)
                             : target_.clear_watchpoint(kind, address, length);
    return Packet(done ? kOk : kError);
  }
  const uint32_t address = static_cast<uint32_t>(range->first) & ~1u;
  const bool done = insert ? target_.set_breakpoint(address) : target_.clear_breakpoint(address);
  return Packet(done ? kOk : kError);
}

Session::Reply Session::resume(std::string_view address, ResumeMode mode) {
  if (!address.empty()) {
    const auto pc = Parse_Hex_Number(address);
    if (!pc || *pc > 0xFFFFFFFF) return Packet(kError);
    if (!target_.write_register(kDebugPc, static_cast<uint32_t>(*pc))) return Packet(kError);
  }
  if (!target_.resume(mode)) return Packet(kError);
  return {std::nullopt, true, false};
}

Session::Reply Session::vcont(std::string_view actions) {
  // One thread, so the first action applies to it: c, C sig, s or S sig, each maybe ":thread".
  const std::string_view action = actions.substr(0, actions.find(';'));
  if (action.empty()) return Packet(kError);
  switch (action[0]) {
    case 'c':
    case 'C':
      return resume({}, ResumeMode::Continue);
    case 's':
    case 'S':
      return resume({}, ResumeMode::Step);
    default:
      return Packet(kError);
  }
}

Session::Reply Session::query_features(std::string_view args) {
  // "target.xml:OFFSET,LENGTH"
  const size_t colon = args.find(':');
  if (colon == std::string_view::npos) return Packet(kError);
  if (args.substr(0, colon) != "target.xml") return Packet("E00");
  const auto part = Xfer_Part(kTargetXml, args.substr(colon + 1));
  return Packet(part ? *part : kError);
}

Session::Reply Session::query_memory_map(std::string_view args) {
  const auto part = Xfer_Part(target_.memory_map(), args);
  return Packet(part ? *part : kError);
}

Session::Reply Session::flash(std::string_view packet) {
  if (Starts_With(packet, "vFlashErase:")) {
    const auto range = Address_Length(packet.substr(12));
    if (!range) return Packet(kError);
    const bool done = target_.erase_flash(static_cast<uint32_t>(range->first),
                                          static_cast<uint32_t>(range->second));
    return Packet(done ? kOk : kError);
  }
  if (Starts_With(packet, "vFlashWrite:")) {
    const std::string_view args = packet.substr(12);
    const size_t colon = args.find(':');
    if (colon == std::string_view::npos) return Packet(kError);
    const auto address = Parse_Hex_Number(args.substr(0, colon));
    const auto bytes = Unescape_Binary(args.substr(colon + 1));
    if (!address || *address > 0xFFFFFFFF || !bytes) return Packet(kError);
    return Packet(target_.program_flash(static_cast<uint32_t>(*address), *bytes) ? kOk : kError);
  }
  if (packet == "vFlashDone") return Packet(target_.finish_flash() ? kOk : kError);
  return Packet("");
}

Session::Reply Session::monitor(std::string_view hex) {
  const auto text = Monitor_Text(hex);
  if (!text) return Packet(kError);
  std::string command = *text;
  while (!command.empty() && std::isspace(static_cast<unsigned char>(command.back()))) {
    command.pop_back();
  }
  Reply reply;
  std::string out;
  const bool running = !target_.stopped();
  if (command == "help") {
    out =
        "monitor commands of the emulated TM4C123:\n"
        "  reset, reset run  power-on reset of chip and core, then run\n"
        "  reset halt        power-on reset, stopped at the reset vector\n"
        "  halt              stop the core (gdb is not told: use it with monitor resume)\n"
        "  resume            let the core run on without gdb waiting for it\n"
        "  help              this list\n";
  } else if (command == "reset" || command == "reset run" || command == "reset halt") {
    const bool halt = command == "reset halt";
    if (!target_.reset(halt)) {
      out = "reset failed: the core did not stop at the reset vector\n";
    } else if (halt) {
      out = "chip and core reset; halted at the reset vector\n";
      reply.halting = true;
    } else {
      out = "chip and core reset; running\n";
      reply.runs_free = true;
    }
  } else if (command == "halt") {
    if (running) target_.request_halt();
    out = running ? "halting the core\n" : "the core is already halted\n";
    reply.halting = true;
  } else if (command == "resume") {
    if (!running && target_.resume(ResumeMode::Continue)) {
      out = "the core runs; monitor halt stops it again\n";
      reply.runs_free = true;
    } else {
      out = "the core is already running\n";
    }
  } else {
    out = "unknown monitor command '" + command +
          "': the commands are reset [run|halt], halt, resume and help\n";
  }
  reply.packet = Hex_Text(out);
  return reply;
}

Session::Reply Session::detach() {
  target_.detach();
  return {std::string(kOk), false, true};
}

}  // namespace pil::gdb
