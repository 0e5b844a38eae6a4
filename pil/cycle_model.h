// The timing model as the emulator runs it (the rules and their sources are cycle_table.h's):
// what the instruction executed last left in the pipeline, the flash prefetch buffer and the IT
// block being run, and from them what each instruction costs.
//
// The emulator asks it at every instruction, in this order: fetch() (the refill and wait states
// when the flow jumped), track_it_block() while in_it_block() (the slots whose condition failed,
// which the engine runs no hook for), then execute() (the instruction's own cycles). The
// emulator adds what they return to its clock and statistics.
#pragma once

#include <cstdint>

#include "pil/cycle_table.h"
#include "pil/decoded_code.h"
#include "pil/flash_prefetch.h"
#include "pil/memory_map.h"
#include "pil/thumb_decode.h"

namespace pil {

// Everything the cost of the next instruction depends on, outside an IT block: one struct,
// compared as a whole, so that a steady loop's pass (emulator_steady_loop.cpp) is taken for the
// one before only when every input of the timing model is the same.
struct PipelineState {
  // The instruction executed last.
  bool previous_may_branch = false;
  uint8_t previous_refill = 0;
  uint32_t previous_next = 0;
  Access previous_access = Access::None;
  uint8_t previous_loaded = kNoRegister;
  bool previous_narrow = false;            // 16-bit: an IT straight after it folds onto it
  uint8_t previous_written = kNoRegister;  // by the data-processing instruction before
  uint8_t previous_written_high = kNoRegister;
  bool redirected = false;  // the next fetch follows an exception entry or return
  FlashPrefetch prefetch;
  bool operator==(const PipelineState&) const = default;
};

class CycleModel {
 public:
  explicit CycleModel(DecodedCode& code) : code_(code) {}

  // Power-on: no instruction before, nothing in the prefetch buffer, no IT block.
  void reset() {
    it_next_ = it_end_ = 0;
    forget_previous();
    state_.prefetch.reset();
  }
  // The next fetch follows no instruction of the program's (an exception entry or return).
  void forget_previous() {
    state_.previous_may_branch = false;
    state_.previous_narrow = false;
    state_.previous_access = Access::None;
    state_.previous_loaded = kNoRegister;
    state_.previous_written = state_.previous_written_high = kNoRegister;
    state_.redirected = true;
  }
  // A BL placed just before `return_address` has branched: the next instruction pays its refill
  // and the fetch of its line, as after a taken branch. The prefetch buffer keeps its lines.
  void after_call_branch(uint32_t return_address) {
    it_end_ = 0;
    forget_previous();
    state_.redirected = false;
    state_.previous_may_branch = true;
    state_.previous_refill = cycles::kRefill;
    state_.previous_next = return_address & ~1u;
  }
  // Flash was reprogrammed: what the prefetch buffer held is gone.
  void forget_prefetch() { state_.prefetch.reset(); }

  const PipelineState& state() const { return state_; }
  bool in_it_block() const { return it_end_ != 0; }

  struct Fetch {
    bool jumped;      // a taken branch, an exception entry or return led here
    unsigned cycles;  // the refill and wait states that cost
  };
  // The core fetches the instruction at `address`.
  Fetch fetch(uint32_t address, const InstructionInfo& info) {
    const bool branched = state_.previous_may_branch && address != state_.previous_next;
    const bool jumped = branched || state_.redirected;
    unsigned penalty = 0;
    if (jumped) {
      penalty = redirect_penalty(address, info, branched);
    } else if (address < kFlashBase + kFlashSize) {
      state_.prefetch.sequential(address, info.size);  // straight on: no penalty
    }
    state_.previous_may_branch = false;
    state_.redirected = false;
    return {jumped, penalty};
  }

  struct ItStep {
    bool in_block;     // `address` is an instruction of the IT block
    unsigned skipped;  // slots passed over, each cycles::kSkippedItSlot
  };
  // Only while in_it_block(): the block is followed by its addresses, since the engine runs no
  // hook for a slot whose condition fails: slots passed over were skipped.
  ItStep track_it_block(uint32_t address, const InstructionInfo& info);

  struct Charge {
    unsigned cycles;     // what the model charges
    unsigned uncertain;  // what the bounded uncertainties could add
  };
  // The instruction at `address` runs. `read_register(n)` gives register n as the instruction
  // finds it (a divide's operands).
  template <typename ReadRegister>
  Charge execute(uint32_t address, const InstructionInfo& info, ReadRegister&& read_register) {
    unsigned cost = info.cycles, uncertain = 0;
    if (info.it_length) {
      if (state_.previous_narrow) cost = 0;  // folded onto the 16-bit instruction before it
      begin_it_block(address, info.it_length);
    }
    if (Pipelines_After(state_.previous_access, state_.previous_loaded, info)) {
      cost = cycles::kLoadStorePipelined;
    } else if (Address_Waits_For(state_.previous_written, state_.previous_written_high, info)) {
      cost += cycles::kAddressDependency;
    }
    if (info.divide) {
      cost = cycles::Divide_Cycles(read_register(info.dividend), read_register(info.divisor),
                                   info.signed_divide);
    }
    if (info.literal && address < kFlashBase + kFlashSize) {
      cost += cycles::kFlashLiteral;
      uncertain += cycles::kFlashLiteralMore;
    }
    // BX/BLX always branch; the refill, charged at the target, may be up to 2 more.
    if (info.register_target) uncertain += cycles::kRegisterTargetRefillMore;
    state_.previous_may_branch = info.may_branch;
    state_.previous_refill = info.refill;
    state_.previous_next = address + info.size;
    state_.previous_narrow = info.size == 2;
    state_.previous_access = info.access;
    state_.previous_loaded = info.loaded;
    state_.previous_written = info.written;
    state_.previous_written_high = info.written_high;
    return {cost, uncertain};
  }

 private:
  // The fetch did not follow on from the instruction before.
  unsigned redirect_penalty(uint32_t address, const InstructionInfo& info, bool branched) {
    unsigned penalty = 0;
    if (branched) {
      penalty += state_.previous_refill;
      if (info.size == 4 && (address & 2)) penalty += cycles::kUnalignedWideTarget;
    }
    if (address < kFlashBase + kFlashSize)
      penalty += state_.prefetch.redirected(address, info.size);
    // The instruction before the jump is no neighbour of this one.
    forget_neighbour();
    return penalty;
  }
  void forget_neighbour() {
    state_.previous_narrow = false;
    state_.previous_access = Access::None;
    state_.previous_written = state_.previous_written_high = kNoRegister;
  }
  void begin_it_block(uint32_t address, unsigned length);
  unsigned skipped_slots(uint32_t from, uint32_t to);

  DecodedCode& code_;
  PipelineState state_;
  // The IT block being run: the slots not reached yet are [it_next_, it_end_); none when
  // it_end_ is 0.
  uint32_t it_next_ = 0, it_end_ = 0;
};

}  // namespace pil
