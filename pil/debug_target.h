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

namespace pil {

// r0-r12, sp, lr, pc, xpsr: the registers of an M-profile core in the debugger's numbering.
inline constexpr unsigned kDebugRegisters = 17;
inline constexpr unsigned kDebugPc = 15;
inline constexpr unsigned kDebugXpsr = 16;

// Fault: the program faulted (an unmapped fetch or access, ...); the target stops there for the
// debugger to look, and the run ends once it is let go.
enum class StopCause { Interrupted, Breakpoint, Step, Fault };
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
  virtual bool write_register(unsigned number, uint32_t value) = 0;
  virtual bool read_memory(uint32_t address, std::span<uint8_t> out) = 0;
  virtual bool write_memory(uint32_t address, std::span<const uint8_t> data) = 0;
  // Breakpoints live in the harness: the image in memory is never patched.
  virtual bool set_breakpoint(uint32_t address) = 0;
  virtual bool clear_breakpoint(uint32_t address) = 0;
  virtual bool resume(ResumeMode mode) = 0;

  // A debugger has connected: from now until detach() a fault stops the target for it.
  virtual void attach() {}
  // The run has ended for good (a fault the debugger was shown, then let go): stop_fd is
  // signalled, and the debugger is told the program is gone.
  virtual bool ended() const { return false; }
  // The debugger has gone: its breakpoints are removed and a stopped target runs on.
  virtual void detach() = 0;
};

}  // namespace pil
