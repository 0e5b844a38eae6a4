// The debugger's side of the emulator: breakpoints and watchpoints kept in the harness (the
// image is never patched), the stop at an instruction boundary (a breakpoint, a watchpoint, a
// single step, a halt from the debugger, a fault), and the gdb-facing DebugTarget whose requests
// run on the stopped emulation thread (halt_gate.h).
//
// The engine checks its memory hooks and flash contents when it translates code, so a
// watchpoint's hook, a `load` into flash and a power-on reset are applied between two
// instructions with the engine left (leave_engine_before) and started again there
// (apply_changes).
//
// It works on the Emulator it belongs to, on the emulation thread: the core's registers and
// memory, the instruction the engine is at, and the engine itself.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "pil/debug_target.h"
#include "pil/fault.h"
#include "pil/halt_gate.h"

namespace pil {

class Emulator;

class Debugger {
 public:
  explicit Debugger(Emulator& core);
  ~Debugger();
  Debugger(const Debugger&) = delete;
  Debugger& operator=(const Debugger&) = delete;

  // For a debugger on another thread.
  DebugTarget& target();

  // Whether the instruction hook must call check(): a halt or a detach asked for, a step, a
  // breakpoint, a watched access, a return into the engine.
  bool wants_instruction() const { return stops_at_instructions() || reenter_pending_; }
  // A halt or a detach asked for, a step, a breakpoint or a watched access: the idle loop cannot
  // be passed over without the engine.
  bool stops_at_instructions() const {
    return gate_.attention() || step_pending_ || !breakpoints_.empty() || watch_pending_;
  }
  // Watchpoints are set: every load and store is looked at.
  bool watching_memory() const { return !watches_.empty(); }

  // Before the instruction at `address`: stops there when the debugger wants it, and serves the
  // debugger until it resumes. True when the instruction is not to run now (the engine is left
  // before it, or the debugger moved the PC).
  bool check(uint32_t address);
  // A load or store of the instruction running now touched [address, address + size).
  void on_watched_access(uint32_t address, unsigned size, bool write);
  // Between two starts of the engine: a reset, new flash contents or changed memory hooks.
  void apply_changes();
  // The run ends with `fault`: an attached debugger sees the core stopped where it faulted.
  void hold_at_fault(const Fault& fault);

  // The core was reset: no step, no pending stop or return into the engine stands. A power-on
  // reset also forgets a PC the debugger wrote.
  void forget_stops(bool power_on);

  // Power-on resets the debugger asked for.
  uint64_t resets() const { return resets_; }
  double held_seconds() const { return gate_.held_seconds(); }
  void set_give_up(std::function<bool()> give_up) { gate_.set_give_up(std::move(give_up)); }

 private:
  class Port;
  struct Watch {
    WatchKind kind;
    uint32_t address, length;
  };

  bool breakpoint_at(uint32_t address) const;
  void forget_all();  // the debugger has gone
  // Leaves the engine before the instruction at `address`, which runs when it starts again.
  void leave_engine_before(uint32_t address);

  Emulator& core_;
  HaltGate gate_;
  uint64_t resets_ = 0;
  std::unique_ptr<Port> port_;
  // Changed only by debugger jobs, which run on the emulation thread while it is stopped.
  std::vector<uint32_t> breakpoints_;
  bool step_pending_ = false;
  unsigned step_skip_ = 0;
  bool pc_written_ = false;
  std::vector<Watch> watches_;
  std::optional<WatchHit> watch_pending_;  // an access of the instruction running now
  std::optional<WatchHit> watch_hit_;      // why the target is stopped
  bool hooks_changed_ = false;
  bool flash_changed_ = false;
  std::optional<bool> reset_requested_;  // true: halt at the reset vector
  std::optional<uint32_t> reentry_;      // the instruction the engine starts again at
  bool reenter_pending_ = false;         // at the next instruction
};

}  // namespace pil
