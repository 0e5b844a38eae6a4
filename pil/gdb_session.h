// The commands of gdb's remote protocol for one connection, over a DebugTarget: registers,
// memory, breakpoints and watchpoints, continue and step, the target description and memory
// map, flash programming for `load`, monitor commands, detach and kill. Transport and threads
// are the stub's business (gdb_stub.h); this turns one packet into its reply.
//
// Malformed commands get an error reply (`E01`), commands it does not know the empty reply
// the protocol uses for "not supported"; nothing a client sends ends the session except D and k.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "pil/debug_target.h"

namespace pil::gdb {

// The M-profile description gdb asks for: r0-r12, sp, lr, pc (numbers 0-15), xpsr (16), the
// system registers msp, psp, primask, basepri, faultmask, control (17-22) and the FPU's d0-d15
// (23-38, which gdb shows as s0-s31 too) and fpscr (39).
extern const char kTargetXml[];

class Session {
 public:
  explicit Session(DebugTarget& target) : target_(target) {}

  struct Reply {
    std::optional<std::string> packet;  // unframed payload; none after resume or kill
    bool resumed = false;               // the target runs: a stop reply is owed
    bool close = false;                 // the debugger has left (D, k)
    // A monitor command let the target run with gdb none the wiser (no stop reply is owed), or
    // stopped it for good.
    bool runs_free = false;
    bool halting = false;
  };

  // Whether the command reads or changes the target, so that it must wait until the target is
  // stopped; the rest (feature queries, thread queries) are answered at once.
  static bool Needs_Stopped_Target(std::string_view packet);

  Reply handle(std::string_view packet);

  // The reply for the target's current stop: T05 (trap) for breakpoints and steps, T02
  // (interrupt) for a halt the debugger asked for, T0b (segmentation fault) for a fault, T05
  // with watch:, rwatch: or awatch: and the address for a watchpoint.
  std::string stop_reply() const;

  bool no_ack() const { return no_ack_; }

 private:
  Reply read_registers();
  Reply write_registers(std::string_view hex);
  Reply read_register(std::string_view args);
  Reply write_register(std::string_view args);
  Reply read_memory(std::string_view args);
  Reply write_memory_hex(std::string_view args);
  Reply write_memory_binary(std::string_view args);
  Reply breakpoint(std::string_view args, bool insert);
  Reply monitor(std::string_view hex);
  Reply flash(std::string_view packet);
  Reply query_memory_map(std::string_view args);
  Reply resume(std::string_view address, ResumeMode mode);
  Reply vcont(std::string_view actions);
  Reply query_features(std::string_view args);
  Reply detach();

  DebugTarget& target_;
  bool no_ack_ = false;
};

}  // namespace pil::gdb
