// What a debugger works with: a processor that can be stopped at an instruction boundary,
// inspected and changed while stopped, and let go again. The gdb stub talks to this; the
// emulator provides it.
//
// The debugger's calls come from its own thread. request_halt, stop_fd and stopped may be called
// at any time; the others act only while the target is stopped and return false otherwise.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace pil {

// r0-r12, sp, lr, pc, xpsr: the registers of an M-profile core in the debugger's numbering.
inline constexpr unsigned kDebugRegisters = 17;
inline constexpr unsigned kDebugPc = 15;
inline constexpr unsigned kDebugXpsr = 16;
// Then the system registers and the FPU's: d0-d15 (64 bits each; gdb shows s0-s31 as their
// halves) and fpscr. All of them together are kDebugAllRegisters.
inline constexpr unsigned kDebugMsp = 17;
inline constexpr unsigned kDebugPsp = 18;
inline constexpr unsigned kDebugPrimask = 19;
inline constexpr unsigned kDebugBasepri = 20;
inline constexpr unsigned kDebugFaultmask = 21;
inline constexpr unsigned kDebugControl = 22;
inline constexpr unsigned kDebugD0 = 23;
inline constexpr unsigned kDebugFpscr = kDebugD0 + 16;
inline constexpr unsigned kDebugAllRegisters = kDebugFpscr + 1;

constexpr unsigned Debug_Register_Bytes(unsigned number) {
  return number >= kDebugD0 && number < kDebugFpscr ? 8 : 4;
}

// As many as the Cortex-M4's DWT has comparators; each covers any range, not only an aligned
// power of two.
inline constexpr unsigned kMaxWatchpoints = 4;

enum class WatchKind { Write, Read, Access };
// The access that stopped the target: the first watched byte it touched.
struct WatchHit {
  WatchKind kind;
  uint32_t address;
};

// Fault: the program faulted (an unmapped fetch or access, ...); the target stops there for the
// debugger to look, and the run ends once it is let go.
enum class StopCause { Interrupted, Breakpoint, Step, Watchpoint, Fault };
enum class ResumeMode { Continue, Step };

class DebugTarget {
 public:
  virtual ~DebugTarget() = default;

  // Stop at the next instruction boundary the processor reaches.
  virtual void request_halt() = 0;
  // Readable (one 8-byte count) each time the target stops; the reader drains it.
  virtual int stop_fd() const = 0;
  // Why the target is stopped; empty while it runs.
  virtual std::optional<StopCause> stopped() const = 0;

  virtual bool read_registers(std::array<uint32_t, kDebugRegisters>& out) = 0;
  // Any register below kDebugAllRegisters (a d register in all 64 bits). A write the harness
  // cannot honour (a mask it does not model, the process stack selected) is refused.
  virtual bool read_register(unsigned number, uint64_t& value) = 0;
  virtual bool write_register(unsigned number, uint64_t value) = 0;
  virtual bool read_memory(uint32_t address, std::span<uint8_t> out) = 0;
  virtual bool write_memory(uint32_t address, std::span<const uint8_t> data) = 0;
  // Breakpoints live in the harness: the image in memory is never patched.
  virtual bool set_breakpoint(uint32_t address) = 0;
  virtual bool clear_breakpoint(uint32_t address) = 0;
  // Watchpoints live in the harness too: the target stops after the instruction whose access
  // touched [address, address + length). Refused beyond kMaxWatchpoints or outside memory.
  virtual bool set_watchpoint(WatchKind kind, uint32_t address, uint32_t length) = 0;
  virtual bool clear_watchpoint(WatchKind kind, uint32_t address, uint32_t length) = 0;
  // While stopped by a watchpoint: the access.
  virtual std::optional<WatchHit> watch_hit() = 0;
  virtual bool resume(ResumeMode mode) = 0;

  // Power-on reset of the chip and the core, from a stopped target: with `halt` the target
  // stops again at the reset vector (and this returns once it has), else it runs.
  virtual bool reset(bool halt) = 0;

  // The memory map the debugger is given (gdb's memory-map XML).
  virtual std::string memory_map() const = 0;
  // Flash programming, as a probe does it for `load`: erase whole blocks, program bytes into
  // erased flash, then done (the core sees the new contents from then on).
  virtual bool erase_flash(uint32_t address, uint32_t length) = 0;
  virtual bool program_flash(uint32_t address, std::span<const uint8_t> data) = 0;
  virtual bool finish_flash() = 0;

  // A debugger has connected: from now until detach() a fault stops the target for it.
  virtual void attach() {}
  // The run has ended for good (a fault the debugger was shown, then let go): stop_fd is
  // signalled, and the debugger is told the program is gone.
  virtual bool ended() const { return false; }
  // The debugger has gone: its breakpoints are removed and a stopped target runs on.
  virtual void detach() = 0;
};

}  // namespace pil
