// The emulator as a debugger's target: stops at instruction boundaries (a breakpoint, a single
// step, an interrupt from the debugger) and serves the debugger's requests while stopped.
#include <algorithm>

#include "pil/emulator.h"

namespace pil {

// Every request runs as a job on the stopped emulation thread, which owns the engine.
class Emulator::DebugPort : public DebugTarget {
 public:
  explicit DebugPort(Emulator& emulator) : e_(emulator) {}

  void request_halt() override { e_.gate_.request_halt(); }
  int stop_fd() const override { return e_.gate_.stop_fd(); }
  std::optional<StopCause> stopped() const override { return e_.gate_.stopped(); }
  bool ended() const override { return e_.gate_.ended(); }

  bool read_registers(std::array<uint32_t, kDebugRegisters>& out) override {
    return e_.gate_.run_stopped([&] {
      for (unsigned n = 0; n < kDebugRegisters; n++) out[n] = e_.core_register(n);
      // At a stop the next instruction is the one the stop was taken before.
      out[kDebugPc] = e_.pc_written_ ? e_.core_register(kDebugPc) & ~1u : e_.current_pc_;
    });
  }
  bool write_register(unsigned number, uint32_t value) override {
    if (number >= kDebugRegisters) return false;
    return e_.gate_.run_stopped([&] {
      e_.set_core_register(number, value);
      if (number == kDebugPc) e_.pc_written_ = true;
    });
  }
  bool read_memory(uint32_t address, std::span<uint8_t> out) override {
    bool ok = false;
    return e_.gate_.run_stopped([&] { ok = e_.read_memory(address, out); }) && ok;
  }
  bool write_memory(uint32_t address, std::span<const uint8_t> data) override {
    bool ok = false;
    return e_.gate_.run_stopped([&] { ok = e_.write_memory(address, data); }) && ok;
  }
  bool set_breakpoint(uint32_t address) override {
    return e_.gate_.run_stopped([&] {
      auto& list = e_.breakpoints_;
      if (std::find(list.begin(), list.end(), address) == list.end()) list.push_back(address);
    });
  }
  bool clear_breakpoint(uint32_t address) override {
    return e_.gate_.run_stopped([&] { std::erase(e_.breakpoints_, address); });
  }
  bool resume(ResumeMode mode) override { return e_.gate_.resume(mode); }
  void attach() override { e_.gate_.set_attached(true); }
  void detach() override {
    e_.gate_.set_attached(false);
    e_.gate_.request_detach();
    e_.gate_.run_stopped([&] {
      e_.breakpoints_.clear();
      e_.step_pending_ = false;
    });
    e_.gate_.resume(ResumeMode::Continue);
  }

 private:
  Emulator& e_;
};

DebugTarget& Emulator::debug_target() {
  if (!debug_port_) debug_port_ = std::make_unique<DebugPort>(*this);
  return *debug_port_;
}

void Emulator::hold_at_fault(const Fault& fault) {
  // The debugger sees the core where it faulted (for a fetch, the address fetched); however it
  // goes on, the run then ends. Without a debugger nothing changes.
  const uint32_t pc = current_pc_;
  current_pc_ = fault.pc;
  pc_written_ = false;
  step_pending_ = false;
  if (gate_.hold_if_attached(StopCause::Fault).has_value()) {
    gate_.end();
  } else {
    current_pc_ = pc;
  }
}

bool Emulator::breakpoint_at(uint32_t address) const {
  return std::find(breakpoints_.begin(), breakpoints_.end(), address) != breakpoints_.end();
}

bool Emulator::debug_check(uint32_t address) {
  if (gate_.take_detach_request()) {
    breakpoints_.clear();
    step_pending_ = false;
  }
  std::optional<StopCause> cause;
  if (gate_.take_halt_request()) {
    cause = StopCause::Interrupted;
  } else if (step_pending_) {
    if (step_skip_ > 0) {
      step_skip_--;
    } else {
      cause = StopCause::Step;
    }
  }
  if (!cause && breakpoint_at(address)) cause = StopCause::Breakpoint;
  if (!cause) return false;

  step_pending_ = false;
  pc_written_ = false;
  flush_clock();  // what the debugger reads of the chip is as of this instruction
  // The debugger may have left since it asked for the stop: then the core runs on.
  const std::optional<ResumeMode> mode = gate_.hold_if_attached(*cause);
  if (!mode) return false;
  if (*mode == ResumeMode::Step) {
    step_pending_ = true;
    // A new PC means this instruction is skipped: the step is the one at the new PC.
    step_skip_ = pc_written_ ? 1 : 0;
  }
  // Memory or peripheral writes made while stopped may have changed what is pending.
  attention_ = true;
  return pc_written_;
}

}  // namespace pil
