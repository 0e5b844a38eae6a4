// The exception model of the core: which pending exception is taken, the frame pushed on entry,
// the return that unstacks it or chains straight into the next handler.
#include <unicorn/unicorn.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>

#include "pil/cycle_table.h"
#include "pil/emulator.h"
#include "pil/exception_frame.h"

namespace pil {

namespace {

constexpr uint32_t kControlSpsel = 1u << 1;
// Set while the running code has an active FP context; it decides between the 8-word and the
// 26-word frame on entry.
constexpr uint32_t kControlFpca = 1u << 2;
// The low nine bits of xPSR hold the active exception's number, 0 in thread mode.
constexpr uint32_t kIpsrMask = 0x1FF;

std::string Exception_Name(unsigned exception) {
  if (exception == kSysTickException) return "SysTick (exception 15)";
  if (exception >= kFirstInterrupt) {
    return "interrupt line " + std::to_string(exception - kFirstInterrupt) + " (exception " +
           std::to_string(exception) + ")";
  }
  return "exception " + std::to_string(exception);
}

}  // namespace

// The program changes PRIMASK inside the engine, so the copy in primask_ goes stale until this
// runs. The bus is told only when the value differs.
bool Emulator::sync_primask() {
  const bool masked = (read_uc(UC_ARM_REG_PRIMASK) & 1) != 0;
  if (masked != primask_) {
    primask_ = masked;
    bus_->set_primask(masked);
  }
  return masked;
}

// Arbitrates with the copy in primask_, which must be up to date by now. `return_address` is the
// instruction to resume at, and goes into the frame.
bool Emulator::try_take_exception(uint32_t return_address) {
  const std::optional<Candidate> candidate = exceptions_.to_take(*bus_, primask_);
  if (!candidate) return false;
  enter_exception(*candidate, return_address);
  return true;
}

// Looks the handler up in the table at 0: exception 21 is the word at 84 (0x54). Flash starts at
// 0, so only its upper end needs a check.
uint32_t Emulator::handler_address(unsigned exception, uint32_t pc) const {
  uint32_t entry;
  std::memcpy(&entry, flash_.data() + 4 * exception, 4);
  if ((entry & 1) == 0 || (entry & ~1u) >= kFlashBase + kFlashSize) {
    throw make_fault(FaultKind::BadVector, pc,
                     "vector " + std::to_string(exception) + " (" + Exception_Name(exception) +
                         ") holds " + hex32(entry) + ", not a Thumb handler in flash");
  }
  return entry & ~1u;
}

// No bounds check here or in read_frame_word: the callers first check that the whole frame lies in
// SRAM.
void Emulator::write_frame_word(uint32_t address, uint32_t value) {
  std::memcpy(sram_.data() + (address - kSramBase), &value, 4);
}

uint32_t Emulator::read_frame_word(uint32_t address) const {
  uint32_t value;
  std::memcpy(&value, sram_.data() + (address - kSramBase), 4);
  return value;
}

// Every check comes before the first write, so a fault leaves the stack and the registers as the
// interrupted code had them. Then the frame is pushed, SP and LR are set, and begin_handler does
// what a tail-chained entry needs too.
void Emulator::enter_exception(const Candidate& candidate, uint32_t return_address) {
  const uint32_t control = read_uc(UC_ARM_REG_CONTROL);
  // SPSEL matters only when thread mode is interrupted; handlers run on the main stack.
  if (!exceptions_.handling() && (control & kControlSpsel)) {
    throw make_fault(FaultKind::Unsupported, return_address,
                     "thread mode runs on the process stack (CONTROL.SPSEL), which the harness "
                     "does not model");
  }
  handler_address(candidate.exception, return_address);  // a bad vector faults before any push
  const bool extended = (control & kControlFpca) != 0;
  const uint32_t sp = read_uc(UC_ARM_REG_SP);
  // With SP at 0x20001004, a 32-byte frame would start at 0x20000FE4; the alignment rule moves it
  // down to 0x20000FE0 and `realigned` records the extra word.
  const frame::Placement place = frame::Place(sp, extended);
  const uint32_t size = frame::Size(extended);
  const std::string what =
      Exception_Name(candidate.exception) + "'s " + std::to_string(size) + "-byte frame";
  // The stack's base can lie above other data in SRAM, which the frame would overwrite without
  // leaving SRAM. An image without the symbol gets only the SRAM check below.
  if (stack_base_ && place.address < *stack_base_) {
    throw make_fault(FaultKind::StackOverflow, return_address,
                     what + " goes below __stack_base " + hex32(*stack_base_),
                     MemoryAccess{place.address, size, true});
  }
  // Compares offsets, so that address plus size cannot wrap: for 32 bytes the last offset allowed
  // is 32768 - 32 = 32736. An SP too close to 0 wraps to a high address and is refused here as
  // well.
  if (place.address < kSramBase || place.address - kSramBase > kSramSize - size) {
    throw make_fault(FaultKind::UnmappedAccess, return_address, what + " is outside SRAM",
                     MemoryAccess{place.address, size, true});
  }

  const uint32_t xpsr = read_uc(UC_ARM_REG_XPSR);
  const int basic[6] = {UC_ARM_REG_R0, UC_ARM_REG_R1,  UC_ARM_REG_R2,
                        UC_ARM_REG_R3, UC_ARM_REG_R12, UC_ARM_REG_LR};
  for (unsigned n = 0; n < 6; n++) write_frame_word(place.address + 4 * n, read_uc(basic[n]));
  write_frame_word(place.address + 4 * frame::kReturnAddress, return_address);
  // The stacked xPSR carries the realignment, from which the return knows to give the extra word
  // back.
  write_frame_word(place.address + 4 * frame::kXpsr, frame::Stacked_Xpsr(xpsr, place.realigned));
  if (extended) {
    // Stacked eagerly: lazy stacking would write the same values once the handler touched the
    // FPU, and the space is reserved either way.
    for (unsigned n = 0; n < 16; n++) {
      write_frame_word(place.address + 4 * (frame::kS0 + n), read_uc(UC_ARM_REG_S0 + n));
    }
    write_frame_word(place.address + 4 * frame::kFpscr, read_uc(UC_ARM_REG_FPSCR));
    // The reserved word that completes the frame: 8 + 16 + 1 + 1 = 26 words.
    write_frame_word(place.address + 4 * (frame::kFpscr + 1), 0);
    // The handler starts without an FP context, so an exception that pre-empts it pushes 8 words
    // unless FPCA is set again by then.
    write_uc(UC_ARM_REG_CONTROL, control & ~kControlFpca);
  }
  write_uc(UC_ARM_REG_SP, place.address);
  // Must come before begin_handler, which makes the new exception active: handling() still
  // describes the interrupted context here, and LR has to encode that one.
  write_uc(UC_ARM_REG_LR, frame::Exc_Return(!exceptions_.handling(), extended));
  // Charged before begin_handler takes its snapshots: the entry counts in the SysTick latency but
  // not in the tick's own cycles.
  add_cycles(cycles::kExceptionEntry);
  begin_handler(candidate);
}

// Starts the handler on a frame already in place, whether just pushed or kept by a tail-chain; SP
// and LR are the caller's to set.
void Emulator::begin_handler(const Candidate& candidate) {
  // Looked up here as well because a tail-chained exception has not had its vector checked yet.
  const uint32_t handler = handler_address(candidate.exception, current_pc_);
  write_uc(UC_ARM_REG_IPSR, candidate.exception);
  write_uc(UC_ARM_REG_PC, handler | 1);
  exceptions_.enter(candidate);
  // Pending is cleared on entry, not on return, so that an event raised while the handler runs can
  // be taken afterwards.
  if (candidate.exception == kSysTickException) {
    bus_->clear_systick_pending();
  } else {
    bus_->clear_irq_pending(candidate.exception - kFirstInterrupt);
  }
  stats_.exceptions++;
  entries_[candidate.exception]++;
  forget_previous();  // the jump to the handler is no branch of the program's
  attention_ = true;
  if (candidate.exception == kSysTickException) {
    // Due at 50000 and entered at 50030 gives 30. A SysTick entered before its due time is left
    // out, as the unsigned difference would wrap.
    if (systick_due_ <= clock_) {
      stats_.max_systick_latency = std::max(stats_.max_systick_latency, clock_ - systick_due_);
    }
    systick_due_ = std::numeric_limits<uint64_t>::max();  // until the next schedule
    systick_entries_++;
    tick_start_instructions_ = stats_.instructions;
    tick_start_cycles_ = stats_.cycles;
    tick_start_uncertain_ = stats_.uncertain_cycles;
    if (profile_) {
      in_tick_ = true;
      profile_row_ = profile_->row_at(handler);
      profile_->enter(profile_row_);
      profiled_instructions_ = stats_.instructions;
      profiled_cycles_ = stats_.cycles;
    }
    flush_clock();  // the callback sees the chip as the handler will
    if (on_systick_entry) on_systick_entry(systick_entries_);
  }
}

// Closes the figures of a SysTick run as differences from begin_handler's snapshots of the totals,
// so handlers that pre-empted the tick are counted in it.
void Emulator::end_handler(unsigned exception) {
  if (exception != kSysTickException) return;
  const uint64_t instructions = stats_.instructions - tick_start_instructions_;
  const uint64_t cycles = stats_.cycles - tick_start_cycles_;
  TickStats& t = tick_stats_;
  // The first run sets the minimum itself; the initial 0 would otherwise stay the minimum for
  // good.
  t.min_instructions = t.runs == 0 ? instructions : std::min(t.min_instructions, instructions);
  t.min_cycles = t.runs == 0 ? cycles : std::min(t.min_cycles, cycles);
  t.max_instructions = std::max(t.max_instructions, instructions);
  t.max_cycles = std::max(t.max_cycles, cycles);
  // The high end need not belong to the run with the most cycles: runs of 100 + 5 and 98 + 10
  // uncertain cycles give 100 and 108.
  t.max_cycles_high =
      std::max(t.max_cycles_high, cycles + stats_.uncertain_cycles - tick_start_uncertain_);
  t.total_instructions += instructions;
  t.total_cycles += cycles;
  t.last_instructions = instructions;
  t.last_cycles = cycles;
  t.runs++;
  if (in_tick_) {
    // The cycles since the last charge still belong to the function that ran last, so they are
    // charged before the tick is closed.
    charge_profile_row();
    profile_->end_tick(cycles);
    in_tick_ = false;
  }
}

// Validates the EXC_RETURN value, retires the finished exception, then either chains into the next
// handler or unstacks the frame. Faults are thrown before any register of the interrupted context
// is restored.
void Emulator::on_exception_return() {
  disturbances_++;
  // The engine stops with the PC holding the EXC_RETURN value less its bit 0.
  const uint32_t exc_return = read_uc(UC_ARM_REG_PC) | 1;
  const uint32_t pc = current_pc_;
  if (!frame::Is_Exc_Return(exc_return)) {
    throw make_fault(FaultKind::BadExceptionReturn, pc,
                     "branch to " + hex32(exc_return) + ", which is no EXC_RETURN value");
  }
  if (!exceptions_.handling()) {
    throw make_fault(FaultKind::BadExceptionReturn, pc,
                     "exception return to " + hex32(exc_return) + " with no exception active");
  }
  if (frame::Returns_To_Process_Stack(exc_return)) {
    throw make_fault(FaultKind::Unsupported, pc,
                     "EXC_RETURN " + hex32(exc_return) +
                         " returns to the process stack, which the harness does not model");
  }
  // Leaving first makes handling() describe the context returned to. The value must agree with it:
  // a tick that interrupted thread mode returns with a thread-mode value, one that pre-empted
  // another handler with a handler-mode value.
  const Candidate returning = exceptions_.leave();
  const bool to_thread = frame::Returns_To_Thread(exc_return);
  if (to_thread != !exceptions_.handling()) {
    throw make_fault(
        FaultKind::BadExceptionReturn, pc,
        "EXC_RETURN " + hex32(exc_return) + " from " + Exception_Name(returning.exception) +
            (to_thread ? " returns to thread mode while " +
                             Exception_Name(exceptions_.active().back().exception) + " is active"
                       : " returns to handler mode with no other exception active"));
  }
  // Comes before the return or tail-chain cycles are added, which keeps them out of the tick's
  // figures.
  end_handler(returning.exception);
  forget_previous();
  // The arbitration below needs the bus at the present clock and the mask as the handler left it.
  flush_clock();
  sync_primask();

  // A pending exception that would pre-empt the context being returned to is entered directly,
  // on the frame already in place.
  if (const std::optional<Candidate> next = exceptions_.to_take(*bus_, primask_)) {
    add_cycles(cycles::kTailChain);
    stats_.tail_chains++;
    // Called before begin_handler, which would advance systick_entries_ if the next exception were
    // SysTick again; the callback has to get the number of the tick that ended.
    if (returning.exception == kSysTickException && on_systick_return) {
      on_systick_return(systick_entries_);
    }
    // The frame still belongs to the context first interrupted, so the next handler gets the same
    // EXC_RETURN.
    write_uc(UC_ARM_REG_LR, exc_return);
    begin_handler(*next);
    return;
  }

  // The frame's size comes from EXC_RETURN, not from FPCA, which the handler may have changed by
  // using the FPU itself.
  const bool extended = frame::Extended(exc_return);
  const uint32_t size = frame::Size(extended);
  const uint32_t sp = read_uc(UC_ARM_REG_SP);
  if (sp < kSramBase || sp - kSramBase > kSramSize - size || (sp & 3) != 0) {
    throw make_fault(FaultKind::UnmappedAccess, pc,
                     "the exception frame to unstack is outside SRAM",
                     MemoryAccess{sp, size, false});
  }
  // The words are copied out and checked before any register changes.
  uint32_t words[frame::kExtendedWords];
  for (unsigned n = 0; n < size / 4; n++) words[n] = read_frame_word(sp + 4 * n);
  const uint32_t xpsr = words[frame::kXpsr];
  const unsigned expected_ipsr = exceptions_.handling() ? exceptions_.active().back().exception : 0;
  if ((xpsr & frame::kXpsrThumb) == 0 || (xpsr & kIpsrMask) != expected_ipsr) {
    throw make_fault(
        FaultKind::BadExceptionReturn, pc,
        "the stacked xPSR " + hex32(xpsr) + " at " + hex32(sp + 4 * frame::kXpsr) +
            " does not resume " +
            (exceptions_.handling() ? Exception_Name(expected_ipsr) : std::string("thread mode")) +
            " in Thumb state (the frame is corrupt)");
  }
  const int basic[6] = {UC_ARM_REG_R0, UC_ARM_REG_R1,  UC_ARM_REG_R2,
                        UC_ARM_REG_R3, UC_ARM_REG_R12, UC_ARM_REG_LR};
  for (unsigned n = 0; n < 6; n++) write_uc(basic[n], words[n]);
  const uint32_t control = read_uc(UC_ARM_REG_CONTROL);
  // FPCA has to match the resumed context again, or the next entry would push a frame of the wrong
  // size.
  if (extended) {
    for (unsigned n = 0; n < 16; n++) write_uc(UC_ARM_REG_S0 + n, words[frame::kS0 + n]);
    write_uc(UC_ARM_REG_FPSCR, words[frame::kFpscr]);
    write_uc(UC_ARM_REG_CONTROL, control | kControlFpca);
  } else if (control & kControlFpca) {
    write_uc(UC_ARM_REG_CONTROL, control & ~kControlFpca);
  }
  // Undoes the placement on entry: 0x20000FE0 + 32 is 0x20001000, and the realignment word brings
  // SP back to 0x20001004.
  write_uc(UC_ARM_REG_SP, frame::Sp_After_Return(sp, xpsr, extended));
  // The realignment bit describes the frame and is no part of the program's state.
  write_uc(UC_ARM_REG_XPSR, xpsr & ~frame::kXpsrRealigned);
  write_uc(UC_ARM_REG_IPSR, xpsr & kIpsrMask);
  write_uc(UC_ARM_REG_PC, words[frame::kReturnAddress] | 1);
  add_cycles(cycles::kExceptionReturn);
  attention_ = true;
  // Here the callback runs with the interrupted context restored; the second flush tells the bus
  // of the return's own cycles.
  if (returning.exception == kSysTickException && on_systick_return) {
    flush_clock();
    on_systick_return(systick_entries_);
  }
}

}  // namespace pil
