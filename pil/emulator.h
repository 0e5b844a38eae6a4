// The TM4C123's Cortex-M4F core running a firmware image, on the Unicorn emulator.
//
// Memory is the chip's: 256 KiB of flash at 0 (read-only to the program), 32 KiB of SRAM at
// 0x20000000, and the peripheral windows 0x40000000-0x400FFFFF and 0xE000E000-0xE000EFFF, whose
// accesses go to the Bus. Anything else is unmapped: an access there stops the run with a Fault.
//
// Unicorn executes instructions but delivers no interrupts, so the exception model lives here:
// SysTick and the watched interrupt lines are taken at instruction boundaries by priority (the
// chip's ExceptionArbiter, the host machine's too: pre-emption only by a strictly higher
// priority, PRIMASK honoured), the 8-word (or, with an active FP context, 26-word) frame is
// pushed on the main stack with the 8-byte alignment rule, LR gets EXC_RETURN, and the
// exception return Unicorn stops at is unstacked or tail-chained. Exceptions are not taken
// inside an IT block; they wait until the flow leaves the addresses the block covers (its at
// most four instructions).
//
// Time: each instruction advances the chip's clock by its estimated cycles (cycle_table.h): the
// class cost, the pipeline refill of a taken branch, load/store pipelining, IT folding, the IT
// slots whose condition failed (the engine runs no hook for them) and the flash's wait states
// behind its prefetch buffer; the cycle model (cycle_model.h) holds what those costs depend on.
// The idle loop `b .` is not emulated iteration by iteration: with nothing to take, the clock
// jumps to the next event. Those clocks are reported as idle_clocks and the skipped iterations
// are not counted as instructions. A background loop with a body (the steady loop,
// emulator_steady_loop.cpp) is skipped the same way once one iteration has left everything as it
// found it; those iterations are counted as executed, so no figure changes.
//
// Stack use is measured by painting: reset fills the stack (__stack_base..__stack_top) with a
// pattern, and the high-water mark is the lowest word no longer holding it.
//
// A debugger (debug_target()) can stop the core at instruction boundaries, keep breakpoints and
// watchpoints, read and write the system and FPU registers, program flash and ask for a
// power-on reset: the Debugger (debugger.h) keeps all that; the core's side of it (the registers
// and the reset) is emulator_debug.cpp.
//
// Not modelled, because the bench's images do not use it: VTOR (the vector table stays at 0),
// BASEPRI and FAULTMASK, the process stack (thread mode on PSP is reported as unsupported), the
// core's own faults (a fault stops the run instead of entering HardFault). What the chip raises
// with time alone (SysTick, the UART's receive timeout, a timer's time-out) is looked at when
// the chip's next event falls due (Bus::clocks_to_next_event).
//
// All calls except debug_target()'s come from one thread, the one that runs the emulation.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "pil/bus.h"
#include "pil/cycle_model.h"
#include "pil/debug_target.h"
#include "pil/debugger.h"
#include "pil/decoded_code.h"
#include "pil/elf_image.h"
#include "pil/fault.h"
#include "pil/memory_map.h"
#include "pil/thumb_decode.h"
#include "pil/tick_profile.h"
#include "sim/chip/exception_control.h"

struct uc_struct;

namespace pil {

inline constexpr unsigned kSysTickException = 15;
inline constexpr unsigned kFirstInterrupt = 16;  // exception number of interrupt line 0
inline constexpr uint32_t kStackPaint = 0xC5C5C5C5;

enum class StopReason {
  ClockReached,    // the run's clock was reached (at a boundary in thread mode)
  IdleReached,     // run_to_idle: the idle loop, with nothing to take
  AddressReached,  // run_to: the address is the next instruction
  HaltLoop,        // a branch-to-self outside the idle loop: the firmware stopped itself
};

struct RunStats {
  uint64_t instructions = 0;  // executed; idle-loop iterations skipped in time are not counted
  uint64_t it_skipped = 0;    // IT-block slots whose condition failed: not in `instructions`
  uint64_t cycles = 0;        // estimated: instructions plus exception entries and returns
  // What the two bounded uncertainties (cycle_table.h) could add to `cycles` at most.
  uint64_t uncertain_cycles = 0;
  uint64_t idle_clocks = 0;  // clocks skipped in the idle loop
  // Clocks of steady background-loop iterations counted in one step (their instructions and
  // cycles are in the figures above, as if each had been emulated).
  uint64_t steady_loop_clocks = 0;
  uint64_t exceptions = 0;  // exception entries, tail-chained ones included
  uint64_t tail_chains = 0;
  // Clocks from SysTick falling due to its handler's entry, at worst: what other handlers,
  // masked interrupts and the entry itself cost the tick.
  uint64_t max_systick_latency = 0;
};

// Instructions and estimated cycles of SysTick handler runs, from the handler's first instruction
// to its exception return (entry and return overheads not included).
struct TickStats {
  uint64_t runs = 0;
  uint64_t last_instructions = 0, last_cycles = 0;
  uint64_t min_instructions = 0, max_instructions = 0, total_instructions = 0;
  uint64_t min_cycles = 0, max_cycles = 0, total_cycles = 0;
  // The worst run under the high ends of the bounded uncertainties (cycle_table.h): max_cycles
  // is the low end of the worst tick's range, this its high end.
  uint64_t max_cycles_high = 0;
};

// What Emulator::call returned.
struct CallResult {
  uint32_t r0 = 0, r1 = 0;    // a double result is r1:r0 (r0 the low word), an integer r0
  uint64_t cycles = 0;        // estimated: the BL, the routine and its return
  uint64_t instructions = 0;  // the routine's, the BL not included
};

struct StackUse {
  uint32_t base = 0, top = 0;   // [base, top)
  uint32_t lowest_written = 0;  // top when nothing was written
  uint32_t bytes_used() const { return top - lowest_written; }
};

class Emulator {
 public:
  struct Options {
    // Interrupt lines the core can take (exception 16 + line); UART0 is line 5.
    std::vector<unsigned> irq_lines{5};
    // [first, end) of the code whose branch-to-self is the idle loop (main's); a branch-to-self
    // anywhere else is a halt loop and ends the run. Empty: every branch-to-self is idle.
    std::optional<std::pair<uint32_t, uint32_t>> idle_range;
    // The background loop's closing branch (main's back edge): where the steady loop is looked
    // for. Empty: every iteration of a loop with a body is emulated.
    std::optional<uint32_t> loop_edge;
    // How far past the end of a run a handler may still be running before it counts as stuck.
    uint64_t handler_overrun_clocks = 100'000'000;
  };

  // The image is loaded at reset(); the constructor resets.
  Emulator(const ElfImage& image, Bus& bus);
  Emulator(const ElfImage& image, Bus& bus, Options options);
  ~Emulator();
  Emulator(const Emulator&) = delete;
  Emulator& operator=(const Emulator&) = delete;

  // A fresh chip: the next run uses `bus` (its clock, its registers).
  void attach_bus(Bus& bus) { bus_ = &bus; }

  // Power-on: memory from the image (flash programmed, SRAM cleared, stack painted), the core's
  // registers from reset, SP and PC from vector table words 0 and 1. Statistics restart.
  void reset();

  // Emulate until the chip's clock reaches `clock`, taking every exception that falls due. The
  // run stops at an instruction boundary in thread mode, so a handler is never split between two
  // runs (the clock may pass `clock` by the rest of a handler). Returns ClockReached or HaltLoop.
  // Throws Fault, or whatever a tick callback threw; the emulator then needs reset().
  StopReason run_until(uint64_t clock);
  // Emulate until the idle loop is reached with nothing to take (IdleReached), or the limit.
  StopReason run_to_idle(uint64_t clock_limit);
  // Emulate until `address` is the next instruction (AddressReached), or the limit.
  StopReason run_to(uint32_t address, uint64_t clock_limit);
  // Calls the routine at `function` as a BL placed just before `return_address` would:
  // r0-r3 = `args` (two softfp doubles are r1:r0 and r3:r2), LR = `return_address`, and runs
  // until the routine returns there. `return_address` must hold an instruction (a `b .` does).
  // SP and the other registers stay as they are. The cycles are those of the clock model with
  // the BL's own cycle and refill included, so they are what a caller pays; the flash prefetch
  // buffer keeps what the calls before left in it. Throws std::runtime_error when the routine
  // is not back within `clock_limit` clocks (or halts), and what run_to throws.
  CallResult call(uint32_t function, const std::array<uint32_t, 4>& args, uint32_t return_address,
                  uint64_t clock_limit = 10'000'000);

  // The SysTick handler is about to run its first instruction / has just returned; `tick`
  // counts handler entries since reset, from 1. Called on the emulation thread.
  std::function<void(uint64_t tick)> on_systick_entry;
  std::function<void(uint64_t tick)> on_systick_return;

  uint64_t clock() const { return clock_; }
  uint64_t systick_entries() const { return systick_entries_; }
  // Entries of exception `exception` (15 SysTick, 16 + line for interrupts) since reset.
  uint64_t entries(unsigned exception) const {
    return exception < entries_.size() ? entries_[exception] : 0;
  }
  const RunStats& stats() const { return stats_; }
  const TickStats& tick_stats() const { return tick_stats_; }
  // From now on, the SysTick handler's instructions and cycles are also counted by function of
  // the image (tick_profile.h); like the other statistics they restart at reset(). Costs one
  // table lookup per handler instruction.
  void enable_tick_profile();
  const TickProfile* tick_profile() const { return profile_.get(); }
  std::optional<StackUse> stack_use() const;
  const ElfImage& image() const { return image_; }

  // Emulated memory: flash and SRAM directly, peripheral windows through the bus. False when
  // [address, address + size) is not all mapped, or the chip refuses a register access. Writes
  // to flash are refused too: it holds the image.
  bool read_memory(uint32_t address, std::span<uint8_t> out);
  bool write_memory(uint32_t address, std::span<const uint8_t> data);
  // r0-r12, sp, lr, pc, xpsr by debugger number (debug_target.h).
  uint32_t core_register(unsigned number) const;
  void set_core_register(unsigned number, uint32_t value);
  bool primask() const;
  // Exceptions the core is handling, outermost first.
  std::vector<unsigned> active_exceptions() const;

  // For a debugger on another thread: stops this emulator inside a run.
  DebugTarget& debug_target() { return debugger_.target(); }
  // Power-on resets a debugger asked for since construction.
  uint64_t debugger_resets() const { return debugger_.resets(); }
  // Wall time a debugger held the core stopped; the chip's clock, the plant and the ticks stood
  // still meanwhile, so it is no part of the bench's time.
  double debugger_held_seconds() const { return debugger_.held_seconds(); }
  // True (a stop signal, say) ends a debugger's stop and any later one (halt_gate.h).
  void set_debugger_give_up(std::function<bool()> give_up) {
    debugger_.set_give_up(std::move(give_up));
  }

 private:
  struct Goal {
    enum Kind { Clock, Idle, Address } kind = Clock;
    uint64_t clock = 0;
    uint32_t address = 0;
  };

  // Engine set-up (emulator.cpp).
  void open_engine();
  void close_engine();
  void load_image();
  void install_watch_hook();
  StopReason run(const Goal& goal);

  // Per instruction (emulator.cpp); the engine's callbacks reach these through EngineHooks.
  friend struct EngineHooks;
  void on_instruction(uint32_t address);
  void on_memory_fault(int type, uint32_t address, unsigned size);
  void on_stack_guard(uint32_t address, unsigned size);
  uint32_t on_mmio_read(uint32_t address, unsigned size);
  void on_mmio_write(uint32_t address, uint32_t value, unsigned size);
  void profile_step(uint32_t address, bool jumped);
  void charge_profile_row();
  void forget_previous() { timing_.forget_previous(); }
  bool on_branch_to_self(uint32_t address);
  // At the background loop's closing branch (emulator_steady_loop.cpp): what the core and the
  // clock model hold there, which a steady iteration leaves as it found it.
  struct LoopState {
    std::array<uint32_t, 19> core{};  // r0-r12, sp, lr, xpsr, primask, control, fpscr
    std::array<uint64_t, 16> fpu{};   // d0-d15
    PipelineState pipeline;
    bool operator==(const LoopState&) const = default;
  };
  // The last pass looked at, and how long to wait before looking again at a loop that changes
  // what it works on (a counter, a buffer).
  struct SteadyLoop {
    bool have_pass = false;
    LoopState state;
    std::vector<uint8_t> sram;
    uint64_t disturbances = 0, clock = 0, instructions = 0, cycles = 0, it_skipped = 0,
             uncertain_cycles = 0;
    unsigned wait = 0, backoff = 0;
  };
  void on_loop_edge();
  LoopState loop_state() const;
  bool idle_without_engine();
  bool service(uint32_t address);
  void schedule_next_check();
  void flush_clock();
  void add_cycles(uint64_t cycles) {
    stats_.cycles += cycles;
    clock_ += cycles;
  }
  void stop(StopReason reason);
  void record_fault(const Fault& fault);
  void record_error(std::exception_ptr error);
  Fault make_fault(FaultKind kind, uint32_t pc, const std::string& detail,
                   std::optional<MemoryAccess> access = std::nullopt) const;
  Fault fault_from_engine_error(int error) const;
  uint32_t read_uc(int reg) const;
  void write_uc(int reg, uint32_t value);

  // Exceptions (emulator_exceptions.cpp); which to take is the chip's arbitration.
  using Candidate = sim::chip::ExceptionEntry;
  bool sync_primask();
  bool try_take_exception(uint32_t return_address);
  void enter_exception(const Candidate& candidate, uint32_t return_address);
  void begin_handler(const Candidate& candidate);
  void on_exception_return();
  void end_handler(unsigned exception);
  uint32_t handler_address(unsigned exception, uint32_t pc) const;
  void write_frame_word(uint32_t address, uint32_t value);
  uint32_t read_frame_word(uint32_t address) const;

  // For the debugger (debugger.h), which works on this core: the reset it asks for, all the
  // registers it sees (emulator_debug.cpp), and the engine left and translating anew.
  friend class Debugger;
  // The reset a debugger asks for: the chip's registers and the core as at power-on, flash as
  // it is (a new image stays), SRAM cleared; the bench's clock and statistics go on.
  void power_on_reset();
  void load_sram();
  uint64_t debug_register(unsigned number) const;
  bool set_debug_register(unsigned number, uint64_t value);
  // Leaves the engine at the end of the instruction hook.
  void stop_engine();
  // Flash was reprogrammed: its instructions are decoded again, the prefetch buffer is empty.
  void forget_code() {
    code_.forget();
    timing_.forget_prefetch();
  }
  // The engine translates the code again, seeing the memory hooks as they are now.
  void retranslate();

  const ElfImage& image_;
  Bus* bus_;
  Options options_;
  uc_struct* uc_ = nullptr;

  std::vector<uint8_t> flash_;
  std::vector<uint8_t> sram_;
  DecodedCode code_{flash_, sram_};
  std::optional<uint32_t> stack_base_, stack_top_;

  // Run state.
  Goal goal_;
  std::optional<StopReason> stop_reason_;
  std::optional<Fault> fault_;
  std::exception_ptr error_;
  uint64_t clock_ = 0;          // the emulated clock
  uint64_t flushed_clock_ = 0;  // what the bus has been told
  uint64_t check_at_ = 0;       // next clock at which pending exceptions must be looked at
  bool attention_ = true;       // look at pending exceptions at the next boundary
  uint32_t current_pc_ = 0;
  CycleModel timing_{code_};
  bool primask_ = false;
  // Counts what can break a steady loop between two passes of its closing branch: a look at the
  // exceptions, an exception return, a register write, a register read that need not hold, a
  // write to memory from outside the program.
  uint64_t disturbances_ = 0;
  SteadyLoop loop_;
  uint32_t loop_edge_ = 1;                  // odd: no instruction is there
  sim::chip::ExceptionArbiter exceptions_;  // the active ones, and which to take next

  // Statistics.
  RunStats stats_;
  TickStats tick_stats_;
  uint64_t systick_entries_ = 0;
  std::array<uint64_t, 256> entries_{};
  uint64_t systick_due_ = 0;  // when SysTick next falls due, as last scheduled
  uint64_t tick_start_instructions_ = 0, tick_start_cycles_ = 0, tick_start_uncertain_ = 0;
  std::unique_ptr<TickProfile> profile_;
  bool in_tick_ = false;      // profiling a SysTick handler run
  unsigned profile_row_ = 0;  // the function of the instruction executed last
  uint64_t profiled_instructions_ = 0, profiled_cycles_ = 0;  // charged to a row so far

  Debugger debugger_{*this};
  // The engine's hook for watchpoints, there while the debugger watches memory (or steps off a
  // watchpoint's stop). The engine checks its memory hooks when it translates code, so a hook
  // added or removed takes effect only once the engine is left (Debugger::apply_changes).
  bool watch_hook_installed_ = false;
  size_t watch_hook_ = 0;  // the engine's uc_hook
};

}  // namespace pil
