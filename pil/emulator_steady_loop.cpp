// The steady background loop: a loop with a body that polls and copies but changes nothing.
//
// tickblink's loop copies SysTick's reload value into `counter` for ever. Emulating it costs
// more wall time than the chip spends on it (every store takes the engine's slow path), yet
// after one iteration nothing is new: the same registers, the same memory, the same value read.
// So at the loop's closing branch the emulator compares what one iteration left with what it
// found. When nothing differs, nothing disturbed the iteration (no look at the exceptions, no
// exception return, no register write, no register read whose value may change by itself, no
// write to memory from outside) and no debugger is at work, every following iteration is the
// same one until the next look at the exceptions. The whole iterations that end by then are
// counted in one step, instructions and cycles as if emulated, and the one in which the look
// falls is emulated, so an exception is taken at the instruction where it falls due, with the
// same latency, frame and figures as when every iteration runs.
#include <unicorn/unicorn.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "pil/emulator.h"

namespace pil {

namespace {

// A loop that changes what it works on is looked at again after this many passes at most; the
// wait doubles from 1 after each pass that found a change.
constexpr unsigned kLongestWait = 4096;

constexpr int kCoreRegisters[] = {
    UC_ARM_REG_R0,   UC_ARM_REG_R1,      UC_ARM_REG_R2,      UC_ARM_REG_R3,   UC_ARM_REG_R4,
    UC_ARM_REG_R5,   UC_ARM_REG_R6,      UC_ARM_REG_R7,      UC_ARM_REG_R8,   UC_ARM_REG_R9,
    UC_ARM_REG_R10,  UC_ARM_REG_R11,     UC_ARM_REG_R12,     UC_ARM_REG_SP,   UC_ARM_REG_LR,
    UC_ARM_REG_XPSR, UC_ARM_REG_PRIMASK, UC_ARM_REG_CONTROL, UC_ARM_REG_FPSCR};

}  // namespace

Emulator::LoopState Emulator::loop_state() const {
  LoopState state;
  static_assert(std::size(kCoreRegisters) == std::tuple_size_v<decltype(state.core)>);
  int registers[std::size(kCoreRegisters) + 16];
  void* values[std::size(kCoreRegisters) + 16];
  unsigned n = 0;
  for (; n < std::size(kCoreRegisters); n++) {
    registers[n] = kCoreRegisters[n];
    values[n] = &state.core[n];
  }
  for (unsigned d = 0; d < 16; d++, n++) {
    registers[n] = UC_ARM_REG_D0 + static_cast<int>(d);
    values[n] = &state.fpu[d];
  }
  if (uc_reg_read_batch(uc_, registers, values, static_cast<int>(n)) != UC_ERR_OK) {
    throw std::runtime_error("ARM emulator: cannot read the registers at the background loop");
  }
  state.pipeline = timing_.state();
  return state;
}

// Called first thing for the instruction at the loop's closing branch, before its costs.
void Emulator::on_loop_edge() {
  SteadyLoop& loop = loop_;
  // Only a run to a clock, in thread mode, outside an IT block, with no look at the exceptions
  // due at this instruction and no debugger feature that watches instructions or accesses.
  const bool may_skip = goal_.kind == Goal::Clock && !exceptions_.handling() && !timing_.in_it_block() &&
                        !attention_ && check_at_ > clock_ &&
                        check_at_ != std::numeric_limits<uint64_t>::max() &&
                        !debugger_.wants_instruction() && !debugger_.watching_memory();
  if (!may_skip) {
    loop.have_pass = false;
    return;
  }
  if (loop.wait > 0) {
    loop.wait--;
    return;
  }
  if (loop.have_pass && loop.disturbances == disturbances_) {
    if (loop_state() == loop.state &&
        std::memcmp(loop.sram.data(), sram_.data(), sram_.size()) == 0) {
      const uint64_t period = clock_ - loop.clock;
      const uint64_t iterations = (check_at_ - clock_) / period;
      stats_.instructions += iterations * (stats_.instructions - loop.instructions);
      stats_.cycles += iterations * (stats_.cycles - loop.cycles);
      stats_.uncertain_cycles += iterations * (stats_.uncertain_cycles - loop.uncertain_cycles);
      stats_.it_skipped += iterations * (stats_.it_skipped - loop.it_skipped);
      stats_.steady_loop_clocks += iterations * period;
      clock_ += iterations * period;
      loop.clock = clock_;
      loop.instructions = stats_.instructions;
      loop.cycles = stats_.cycles;
      loop.uncertain_cycles = stats_.uncertain_cycles;
      loop.it_skipped = stats_.it_skipped;
      loop.backoff = 0;
      return;
    }
    // The loop works on something that changes: look again later, less often each time.
    loop.backoff = std::min(kLongestWait, std::max(1u, loop.backoff * 2));
    loop.wait = loop.backoff;
    loop.have_pass = false;
    return;
  }
  loop.state = loop_state();
  loop.sram = sram_;
  loop.disturbances = disturbances_;
  loop.clock = clock_;
  loop.instructions = stats_.instructions;
  loop.cycles = stats_.cycles;
  loop.uncertain_cycles = stats_.uncertain_cycles;
  loop.it_skipped = stats_.it_skipped;
  loop.have_pass = true;
}

}  // namespace pil
