// The debugger's stops: at an instruction boundary, for a halt, a watched access, a step or a
// breakpoint, and the changes applied with the engine left.
#include "pil/debugger.h"

#include <algorithm>

#include "pil/emulator.h"

namespace pil {

bool Debugger::breakpoint_at(uint32_t address) const {
  return std::find(breakpoints_.begin(), breakpoints_.end(), address) != breakpoints_.end();
}

void Debugger::forget_all() {
  breakpoints_.clear();
  step_pending_ = false;
  watches_.clear();
}

void Debugger::forget_stops(bool power_on) {
  step_pending_ = false;
  if (power_on) pc_written_ = false;
  reentry_.reset();
  reenter_pending_ = false;
  watch_pending_.reset();
}

void Debugger::hold_at_fault(const Fault& fault) {
  // The debugger sees the core where it faulted (for a fetch, the address fetched); however it
  // goes on, the run then ends. Without a debugger nothing changes.
  const uint32_t pc = core_.current_pc_;
  core_.current_pc_ = fault.pc;
  pc_written_ = false;
  step_pending_ = false;
  if (gate_.hold_if_attached(StopCause::Fault).has_value()) {
    gate_.end();
  } else {
    core_.current_pc_ = pc;
  }
}

void Debugger::on_watched_access(uint32_t address, unsigned size, bool write) {
  if (watch_pending_) return;  // the first access of an instruction is the one reported
  for (const Watch& w : watches_) {
    if (w.kind == WatchKind::Write && !write) continue;
    if (w.kind == WatchKind::Read && write) continue;
    const uint64_t end = uint64_t{address} + size, watch_end = uint64_t{w.address} + w.length;
    if (address < watch_end && w.address < end) {
      watch_pending_ = WatchHit{w.kind, std::max(address, w.address)};
      return;
    }
  }
}

bool Debugger::check(uint32_t address) {
  core_.disturbances_++;  // a debugger may change anything while the core stands
  if (reenter_pending_) {
    reenter_pending_ = false;
    leave_engine_before(address);
    return true;
  }
  if (gate_.take_detach_request()) {
    forget_all();
    hooks_changed_ = core_.watch_hook_installed_;
  }
  // Starting again at the instruction the engine was left before: it has been looked at.
  const bool reentered = reentry_ == address;
  reentry_.reset();
  std::optional<StopCause> cause;
  watch_hit_.reset();
  if (gate_.take_halt_request()) {
    cause = StopCause::Interrupted;
  } else if (watch_pending_) {
    cause = StopCause::Watchpoint;
    watch_hit_ = watch_pending_;
  } else if (step_pending_ && !reentered) {
    if (step_skip_ > 0) {
      step_skip_--;
    } else {
      cause = StopCause::Step;
    }
  }
  watch_pending_.reset();
  if (!cause && !reentered && breakpoint_at(address)) cause = StopCause::Breakpoint;
  if (!cause) {
    if (hooks_changed_) {
      leave_engine_before(address);
      return true;
    }
    return false;
  }

  step_pending_ = false;
  pc_written_ = false;
  core_.flush_clock();  // what the debugger reads of the chip is as of this instruction
  // The debugger may have left since it asked for the stop: then the core runs on.
  const std::optional<ResumeMode> held = gate_.hold_if_attached(*cause);
  watch_hit_.reset();
  if (!held) return false;
  const ResumeMode mode = *held;
  if (mode == ResumeMode::Step) {
    step_pending_ = true;
    // A new PC means this instruction is skipped: the step is the one at the new PC.
    step_skip_ = pc_written_ ? 1 : 0;
  }
  // Memory or peripheral writes made while stopped may have changed what is pending.
  core_.attention_ = true;
  // gdb takes its watchpoints out at every stop and puts them back to continue, and steps off a
  // watchpoint's stop without it: the hook goes only when a continue finds none, so that
  // stepping and continuing do not have the engine translate its code anew each time.
  const bool installed = core_.watch_hook_installed_;
  const bool hook_wanted = !watches_.empty() || (mode == ResumeMode::Step && installed);
  if (hook_wanted != installed) hooks_changed_ = true;
  if (reset_requested_ || hooks_changed_ || flash_changed_) {
    if (!pc_written_) {
      leave_engine_before(address);
      return true;
    }
    // The engine ignores a stop asked for in the hook that moved the PC: it leaves at the
    // instruction there instead, which the step then counts from.
    reenter_pending_ = true;
    step_skip_ = 0;
  }
  return pc_written_;
}

void Debugger::leave_engine_before(uint32_t address) {
  reentry_ = address;
  core_.stop_engine();
}

void Debugger::apply_changes() {
  if (!reset_requested_ && !flash_changed_ && !hooks_changed_) return;
  core_.disturbances_++;
  if (reset_requested_) {
    const bool halt = *reset_requested_;
    reset_requested_.reset();
    core_.power_on_reset();
    resets_++;
    if (halt) gate_.request_halt();
  }
  if (flash_changed_) {
    flash_changed_ = false;
    core_.forget_code();
    hooks_changed_ = true;  // translated code is thrown away below
  }
  if (hooks_changed_) {
    hooks_changed_ = false;
    core_.retranslate();  // with the memory hooks as they are now
  }
}

}  // namespace pil
