#include "pil/emulator.h"

#include <unicorn/unicorn.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>

#include "pil/cycle_table.h"
#include "pil/engine_address_space.h"
#include "pil/image_placement.h"

namespace pil {

namespace {

constexpr uint64_t kNever = std::numeric_limits<uint64_t>::max();
// A write into the 4 KiB below __stack_base is the stack running out, not a stray pointer: that
// is as far as one function's frame reaches past the stack's end. On the bench's images the stack
// sits at the bottom of SRAM and this zone is unmapped; where an image has memory there, a write
// guard covers it, so the image's own variables farther down stay writable.
constexpr uint32_t kStackOverflowReach = 4096;
// Unicorn's number for "the program branched to an EXC_RETURN value".
constexpr uint32_t kExceptionExit = 8;
// No instruction lives at an odd address, so the engine never stops on its own.
constexpr uint64_t kNoUntil = 0xFFFFFFFF;

uint64_t Saturating_Add(uint64_t a, uint64_t b) {
  return b > kNever - a ? kNever : a + b;
}

void Check(uc_err error, const std::string& what) {
  if (error != UC_ERR_OK) {
    throw std::runtime_error("ARM emulator: cannot " + what + ": " + uc_strerror(error));
  }
}

uint32_t Load32(const std::vector<uint8_t>& memory, uint32_t offset) {
  uint32_t value;
  std::memcpy(&value, memory.data() + offset, 4);
  return value;
}

bool Inside(uint32_t address, size_t size, uint32_t base, uint32_t region_size) {
  return address >= base && address - base <= region_size && size <= region_size - (address - base);
}

const char* Core_Exception_Name(uint32_t number) {
  switch (number) {
    case 1:
      return "an undefined-instruction exception";
    case 2:
      return "a supervisor call (SVC)";
    case 3:
      return "a prefetch abort";
    case 4:
      return "a data abort";
    case 7:
      return "a breakpoint instruction (BKPT)";
    case 17:
      return "a coprocessor-disabled fault (NOCP)";
    case 18:
      return "an invalid-state fault (INVSTATE)";
    case 22:
      return "an unaligned-access fault";
    default:
      return "an exception the harness does not deliver";
  }
}

}  // namespace

// The engine's C callbacks. Nothing may be thrown through the engine, so each one catches what
// the harness throws and parks it for run() to rethrow once the engine has stopped.
struct EngineHooks {
  template <typename Body>
  static void guarded(Emulator* e, Body body) {
    try {
      body();
    } catch (const Fault& fault) {
      e->record_fault(fault);
    } catch (...) {
      e->record_error(std::current_exception());
    }
  }
  static void code(uc_engine*, uint64_t address, uint32_t, void* self) {
    auto* e = static_cast<Emulator*>(self);
    guarded(e, [&] { e->on_instruction(static_cast<uint32_t>(address)); });
  }
  static void interrupt(uc_engine*, uint32_t number, void* self) {
    auto* e = static_cast<Emulator*>(self);
    guarded(e, [&] {
      if (number == kExceptionExit) {
        e->on_exception_return();
      } else {
        const FaultKind kind =
            number == 1 ? FaultKind::UndefinedInstruction : FaultKind::CoreException;
        // A prefetch abort faults at the address fetched, which the core's PC holds; the
        // instruction hook never saw it.
        const uint32_t pc = number == 3 ? e->read_uc(UC_ARM_REG_PC) & ~1u : e->current_pc_;
        throw e->make_fault(kind, pc,
                            std::string("the core raised ") + Core_Exception_Name(number));
      }
    });
  }
  static bool invalid(uc_engine*, uc_mem_type type, uint64_t address, int size, int64_t,
                      void* self) {
    auto* e = static_cast<Emulator*>(self);
    guarded(e, [&] {
      e->on_memory_fault(type, static_cast<uint32_t>(address), static_cast<unsigned>(size));
    });
    return false;
  }
  static void guard(uc_engine*, uc_mem_type, uint64_t address, int size, int64_t, void* self) {
    auto* e = static_cast<Emulator*>(self);
    guarded(
        e, [&] { e->on_stack_guard(static_cast<uint32_t>(address), static_cast<unsigned>(size)); });
  }
  static void watched(uc_engine*, uc_mem_type type, uint64_t address, int size, int64_t,
                      void* self) {
    auto* e = static_cast<Emulator*>(self);
    e->debugger_.on_watched_access(static_cast<uint32_t>(address), static_cast<unsigned>(size),
                                   type == UC_MEM_WRITE);
  }
  template <uint32_t kBase>
  static uint64_t read(uc_engine*, uint64_t offset, unsigned size, void* self) {
    auto* e = static_cast<Emulator*>(self);
    uint32_t value = 0;
    guarded(e, [&] { value = e->on_mmio_read(kBase + static_cast<uint32_t>(offset), size); });
    return value;
  }
  template <uint32_t kBase>
  static void write(uc_engine*, uint64_t offset, unsigned size, uint64_t value, void* self) {
    auto* e = static_cast<Emulator*>(self);
    guarded(e, [&] {
      e->on_mmio_write(kBase + static_cast<uint32_t>(offset), static_cast<uint32_t>(value), size);
    });
  }
};

Emulator::Emulator(const ElfImage& image, Bus& bus) : Emulator(image, bus, Options{}) {}

Emulator::Emulator(const ElfImage& image, Bus& bus, Options options)
    : image_(image), bus_(&bus), options_(std::move(options)), exceptions_(options_.irq_lines) {
  const ElfSymbol* base = image.symbol("__stack_base");
  const ElfSymbol* top = image.symbol("__stack_top");
  if (base && top && base->value < top->value &&
      Inside(base->value, top->value - base->value, kSramBase, kSramSize)) {
    stack_base_ = base->value & ~3u;
    stack_top_ = top->value & ~3u;
  }
  if (options_.loop_edge) loop_edge_ = *options_.loop_edge & ~1u;
  // reset() may refuse the image after the engine is open, and a constructor that throws runs
  // no destructor: the engine is closed here.
  try {
    reset();
  } catch (...) {
    close_engine();
    throw;
  }
}

Emulator::~Emulator() {
  close_engine();
}

// ---- set-up --------------------------------------------------------------------------------

void Emulator::close_engine() {
  if (uc_ != nullptr) uc_close(uc_);
  uc_ = nullptr;
  watch_hook_installed_ = false;
}

void Emulator::open_engine() {
  Check_Engine_Address_Space();
  uc_engine* uc = nullptr;
  Check(uc_open(UC_ARCH_ARM, static_cast<uc_mode>(UC_MODE_THUMB | UC_MODE_MCLASS), &uc),
        "start an M-profile ARM core");
  uc_ = uc;
  Check(uc_ctl_set_cpu_model(uc, UC_CPU_ARM_CORTEX_M4), "select the Cortex-M4 model");
  Check(uc_mem_map_ptr(uc, kFlashBase, kFlashSize, UC_PROT_READ | UC_PROT_EXEC, flash_.data()),
        "map flash");
  Check(uc_mem_map_ptr(uc, kSramBase, kSramSize, UC_PROT_ALL, sram_.data()), "map SRAM");
  Check(uc_mmio_map(uc, kPeripheralBase, kPeripheralSize, &EngineHooks::read<kPeripheralBase>, this,
                    &EngineHooks::write<kPeripheralBase>, this),
        "map the peripherals");
  Check(uc_mmio_map(uc, kSystemControlBase, kSystemControlSize,
                    &EngineHooks::read<kSystemControlBase>, this,
                    &EngineHooks::write<kSystemControlBase>, this),
        "map the system control space");
  uc_hook hook;
  Check(
      uc_hook_add(uc, &hook, UC_HOOK_CODE, reinterpret_cast<void*>(&EngineHooks::code), this, 1, 0),
      "hook instructions");
  Check(uc_hook_add(uc, &hook, UC_HOOK_INTR, reinterpret_cast<void*>(&EngineHooks::interrupt), this,
                    1, 0),
        "hook core exceptions");
  Check(uc_hook_add(uc, &hook, UC_HOOK_MEM_INVALID, reinterpret_cast<void*>(&EngineHooks::invalid),
                    this, 1, 0),
        "hook invalid accesses");
  if (stack_base_ && *stack_base_ > kSramBase) {
    const uint32_t guard_start = std::max(kSramBase, *stack_base_ - kStackOverflowReach);
    Check(uc_hook_add(uc, &hook, UC_HOOK_MEM_WRITE, reinterpret_cast<void*>(&EngineHooks::guard),
                      this, uint64_t{guard_start}, uint64_t{*stack_base_ - 1}),
          "guard the memory below the stack");
  }
  install_watch_hook();  // the debugger's watchpoints outlive a reset
}

void Emulator::install_watch_hook() {
  if (!debugger_.watching_memory() != watch_hook_installed_) return;
  if (watch_hook_installed_) {
    uc_hook_del(uc_, watch_hook_);
    watch_hook_installed_ = false;
    return;
  }
  uc_hook hook;
  // Over all memory: the peripheral windows' accesses are seen in the bus hooks as well, and
  // the first hit of an instruction is the one that counts.
  Check(uc_hook_add(uc_, &hook, UC_HOOK_MEM_READ | UC_HOOK_MEM_WRITE,
                    reinterpret_cast<void*>(&EngineHooks::watched), this, 1, 0),
        "hook memory for a watchpoint");
  watch_hook_ = hook;
  watch_hook_installed_ = true;
}

void Emulator::retranslate() {
  install_watch_hook();
  uc_ctl_flush_tlb(uc_);
}

void Emulator::stop_engine() {
  uc_emu_stop(uc_);
}

void Emulator::load_image() {
  Check_Segments_On_Chip(image_);
  flash_.assign(kFlashSize, 0xFF);  // erased flash
  for (const ElfSegment& segment : image_.segments()) {
    const size_t size = segment.bytes.size();
    if (size != 0 && Inside(segment.paddr, size, kFlashBase, kFlashSize)) {
      std::memcpy(flash_.data() + (segment.paddr - kFlashBase), segment.bytes.data(), size);
    }
  }
  load_sram();
  code_.forget();
}

void Emulator::load_sram() {
  // In place: the engine maps this very buffer.
  sram_.resize(kSramSize);
  std::fill(sram_.begin(), sram_.end(), uint8_t{0});
  for (const ElfSegment& segment : image_.segments()) {
    const size_t size = segment.bytes.size();
    if (size != 0 && Inside(segment.paddr, size, kSramBase, kSramSize)) {
      std::memcpy(sram_.data() + (segment.paddr - kSramBase), segment.bytes.data(), size);
    }
  }
  if (stack_base_) {
    for (uint32_t at = *stack_base_; at < *stack_top_; at += 4) {
      std::memcpy(sram_.data() + (at - kSramBase), &kStackPaint, 4);
    }
  }
}

void Emulator::reset() {
  close_engine();
  load_image();
  open_engine();
  const uint32_t sp = Load32(flash_, 0);
  const uint32_t pc = Load32(flash_, 4);
  if ((pc & 1) == 0) {
    throw make_fault(FaultKind::BadVector, pc,
                     "the reset vector (word 1) holds " + hex32(pc) + ", which has no Thumb bit");
  }
  write_uc(UC_ARM_REG_SP, sp);
  write_uc(UC_ARM_REG_PC, pc);
  clock_ = flushed_clock_ = bus_->clock();
  exceptions_.reset();
  timing_.reset();
  in_tick_ = false;
  if (profile_) profile_->clear();
  current_pc_ = pc & ~1u;
  stats_ = {};
  tick_stats_ = {};
  systick_entries_ = 0;
  entries_.fill(0);
  systick_due_ = kNever;
  loop_ = {};
  disturbances_++;
  debugger_.forget_stops(false);
  primask_ = (read_uc(UC_ARM_REG_PRIMASK) & 1) != 0;
  bus_->set_primask(primask_);
}

// ---- running -------------------------------------------------------------------------------

StopReason Emulator::run_until(uint64_t clock) {
  return run({Goal::Clock, clock, 0});
}

StopReason Emulator::run_to_idle(uint64_t clock_limit) {
  return run({Goal::Idle, clock_limit, 0});
}

StopReason Emulator::run_to(uint32_t address, uint64_t clock_limit) {
  return run({Goal::Address, clock_limit, address & ~1u});
}

CallResult Emulator::call(uint32_t function, const std::array<uint32_t, 4>& args,
                          uint32_t return_address, uint64_t clock_limit) {
  for (unsigned n = 0; n < 4; n++) set_core_register(n, args[n]);
  set_core_register(14, return_address | 1);  // LR
  set_core_register(kDebugPc, function);
  // The BL: its cycle now, its refill and the fetch of the routine's first line at the first
  // instruction, as after a taken branch.
  timing_.after_call_branch(return_address);
  const uint64_t start_cycles = stats_.cycles, start_instructions = stats_.instructions;
  clock_ = flushed_clock_ = bus_->clock();
  add_cycles(cycles::kBranch);
  flush_clock();
  const StopReason reason = run_to(return_address, bus_->clock() + clock_limit);
  if (reason != StopReason::AddressReached) {
    throw std::runtime_error("the routine at " + hex32(function & ~1u) + " did not return to " +
                             hex32(return_address & ~1u) + " within " +
                             std::to_string(clock_limit) + " clocks");
  }
  CallResult result;
  result.r0 = core_register(0);
  result.r1 = core_register(1);
  result.cycles = stats_.cycles - start_cycles;
  result.instructions = stats_.instructions - start_instructions;
  return result;
}

StopReason Emulator::run(const Goal& goal) {
  goal_ = goal;
  stop_reason_.reset();
  fault_.reset();
  error_ = nullptr;
  // Between runs the bench owns the chip; its clock is the truth.
  clock_ = flushed_clock_ = bus_->clock();
  attention_ = true;
  disturbances_++;  // the bench may have changed inputs and memory between runs
  check_at_ = clock_;
  if (idle_without_engine()) return *stop_reason_;
  while (!stop_reason_) {
    const uint32_t pc = read_uc(UC_ARM_REG_PC);
    const uc_err error = uc_emu_start(uc_, pc | 1, kNoUntil, 0, 0);
    flush_clock();
    if (error_) {
      std::exception_ptr thrown = error_;
      error_ = nullptr;
      std::rethrow_exception(thrown);
    }
    if (!fault_ && error != UC_ERR_OK) fault_ = fault_from_engine_error(error);
    if (fault_) {
      debugger_.hold_at_fault(*fault_);
      throw *fault_;
    }
    debugger_.apply_changes();
  }
  return *stop_reason_;
}

void Emulator::stop(StopReason reason) {
  stop_reason_ = reason;
  uc_emu_stop(uc_);
}

void Emulator::record_fault(const Fault& fault) {
  if (!fault_) fault_ = fault;
  uc_emu_stop(uc_);
}

void Emulator::record_error(std::exception_ptr error) {
  if (!error_) error_ = error;
  uc_emu_stop(uc_);
}

void Emulator::flush_clock() {
  if (clock_ > flushed_clock_) {
    bus_->advance(clock_ - flushed_clock_);
    flushed_clock_ = clock_;
  }
}

void Emulator::on_instruction(uint32_t address) {
  current_pc_ = address;
  // (A branch-to-self there is the idle loop, skipped below.)
  if (address == loop_edge_ && !code_.at(address).branch_to_self) on_loop_edge();
  const InstructionInfo& info = code_.at(address);
  const CycleModel::Fetch fetch = timing_.fetch(address, info);
  if (fetch.jumped) add_cycles(fetch.cycles);
  if (in_tick_) profile_step(address, fetch.jumped);
  bool in_it_block = false;
  if (timing_.in_it_block()) {
    const CycleModel::ItStep step = timing_.track_it_block(address, info);
    in_it_block = step.in_block;
    stats_.it_skipped += step.skipped;
    add_cycles(step.skipped * cycles::kSkippedItSlot);
  }

  if (!in_it_block) {
    if (goal_.kind == Goal::Address && address == goal_.address) {
      stop(StopReason::AddressReached);
      return;
    }
    if ((attention_ || clock_ >= check_at_) && service(address)) return;
  }
  if (debugger_.wants_instruction() && debugger_.check(address)) return;
  if (info.branch_to_self && !in_it_block && on_branch_to_self(address)) return;

  // The hook runs before the instruction: a divide's operand registers hold the operands.
  const CycleModel::Charge charge =
      timing_.execute(address, info, [this](unsigned n) { return core_register(n); });
  if (charge.uncertain != 0) stats_.uncertain_cycles += charge.uncertain;
  stats_.instructions++;
  add_cycles(charge.cycles);
  if (info.writes_primask) attention_ = true;
}

void Emulator::enable_tick_profile() {
  if (!profile_) profile_ = std::make_unique<TickProfile>(image_, kFlashBase + kFlashSize);
}

// What ran since the last charge (the last instruction, the refill and wait states of its
// branch, skipped IT slots) is the last instruction's function's.
void Emulator::charge_profile_row() {
  profile_->charge(profile_row_, stats_.instructions - profiled_instructions_,
                   stats_.cycles - profiled_cycles_);
  profiled_instructions_ = stats_.instructions;
  profiled_cycles_ = stats_.cycles;
}

void Emulator::profile_step(uint32_t address, bool jumped) {
  charge_profile_row();
  const unsigned row = profile_->row_at(address);
  if (jumped && row != profile_row_ && profile_->starts_row(row, address)) profile_->enter(row);
  profile_row_ = row;
}

bool Emulator::on_branch_to_self(uint32_t address) {
  if (options_.idle_range &&
      (address < options_.idle_range->first || address >= options_.idle_range->second)) {
    stop(StopReason::HaltLoop);
    return true;
  }
  if (goal_.kind == Goal::Idle) {
    stop(StopReason::IdleReached);
    return true;
  }
  // Nothing changed since the last look at the exceptions, so nothing can happen before the
  // next scheduled look: the loop's iterations until then are skipped in one step.
  if (check_at_ > clock_ && check_at_ != kNever) {
    stats_.idle_clocks += check_at_ - clock_;
    clock_ = check_at_;
  }
  return service(address);
}

bool Emulator::idle_without_engine() {
  // The bench runs the core in short slices; parked in its idle loop with nothing to take, the
  // slice passes here without starting the engine (which costs more than the slice's work).
  if (goal_.kind != Goal::Clock || exceptions_.handling() || timing_.in_it_block()) return false;
  if (debugger_.stops_at_instructions()) return false;
  const uint32_t pc = read_uc(UC_ARM_REG_PC) & ~1u;
  if (!code_.at(pc).branch_to_self) return false;
  if (options_.idle_range &&
      (pc < options_.idle_range->first || pc >= options_.idle_range->second)) {
    return false;  // a halt loop: the engine reports it
  }
  auto takeable = [&] { return exceptions_.to_take(*bus_, primask_).has_value(); };
  flush_clock();
  sync_primask();
  if (takeable()) return false;
  schedule_next_check();
  if (check_at_ > clock_) {
    stats_.idle_clocks += check_at_ - clock_;
    clock_ = check_at_;
    flush_clock();
  }
  // Something falls due before the end, or just at it (a tick due at the end of a run is taken
  // in that run): the engine takes it.
  if (clock_ < goal_.clock || takeable()) return false;
  stop_reason_ = StopReason::ClockReached;
  return true;
}

bool Emulator::service(uint32_t address) {
  disturbances_++;
  flush_clock();
  attention_ = false;
  sync_primask();
  if (try_take_exception(address)) return true;
  if (clock_ >= goal_.clock) {
    if (goal_.kind != Goal::Clock || !exceptions_.handling()) {
      stop(StopReason::ClockReached);
      return true;
    }
    if (clock_ >= Saturating_Add(goal_.clock, options_.handler_overrun_clocks)) {
      throw make_fault(FaultKind::HandlerStuck, address,
                       "exception " + std::to_string(exceptions_.active().back().exception) +
                           " is still running " + std::to_string(clock_ - goal_.clock) +
                           " clocks after the run should have ended");
    }
  }
  schedule_next_check();
  return false;
}

void Emulator::schedule_next_check() {
  const uint64_t to_systick = std::max<uint64_t>(bus_->clocks_to_next_systick(), 1);
  if (!bus_->systick_pending()) systick_due_ = Saturating_Add(clock_, to_systick);
  uint64_t end = goal_.clock;
  if (goal_.kind == Goal::Clock && exceptions_.handling() && clock_ >= goal_.clock) {
    end = Saturating_Add(goal_.clock, options_.handler_overrun_clocks);
  }
  const uint64_t to_event = std::max<uint64_t>(bus_->clocks_to_next_event(), 1);
  check_at_ = std::min(Saturating_Add(clock_, to_event), end);
}

// ---- memory --------------------------------------------------------------------------------

uint32_t Emulator::on_mmio_read(uint32_t address, unsigned size) {
  // A read can only take away what is pending (reading the UART's data clears its interrupt),
  // never make an exception takeable, so it needs no look at the exceptions.
  flush_clock();
  if (!bus_->read_holds_until_written(address)) disturbances_++;
  if (debugger_.watching_memory()) debugger_.on_watched_access(address, size, false);
  try {
    return bus_->read(address, size);
  } catch (const std::exception& refused) {
    throw make_fault(FaultKind::PeripheralError, current_pc_, refused.what(),
                     MemoryAccess{address, size, false});
  }
}

void Emulator::on_mmio_write(uint32_t address, uint32_t value, unsigned size) {
  flush_clock();
  attention_ = true;
  disturbances_++;
  if (debugger_.watching_memory()) debugger_.on_watched_access(address, size, true);
  try {
    bus_->write(address, value, size);
  } catch (const std::exception& refused) {
    throw make_fault(FaultKind::PeripheralError, current_pc_, refused.what(),
                     MemoryAccess{address, size, true});
  }
}

void Emulator::on_memory_fault(int type, uint32_t address, unsigned size) {
  const bool fetch = type == UC_MEM_FETCH_UNMAPPED || type == UC_MEM_FETCH_PROT;
  const bool write = type == UC_MEM_WRITE_UNMAPPED || type == UC_MEM_WRITE_PROT;
  const MemoryAccess access{address, size, write, fetch};
  if (fetch) {
    // As on the core, a fetch faults at the address fetched (a jump or a written PC took it
    // there); the instruction run before it says how it got there.
    const ElfSymbol* from = image_.function_containing(current_pc_);
    throw make_fault(FaultKind::UnmappedAccess, address & ~1u,
                     "the instruction before it ran at " + hex32(current_pc_) +
                         (from ? " (in " + from->name + ")" : ""),
                     access);
  }
  if (write && stack_base_ && address < *stack_base_ &&
      address + kStackOverflowReach >= *stack_base_) {
    throw make_fault(FaultKind::StackOverflow, current_pc_,
                     "below __stack_base " + hex32(*stack_base_), access);
  }
  if (type == UC_MEM_WRITE_PROT && address < kFlashBase + kFlashSize) {
    throw make_fault(FaultKind::FlashWrite, current_pc_, "flash is read-only", access);
  }
  throw make_fault(FaultKind::UnmappedAccess, current_pc_, "", access);
}

void Emulator::on_stack_guard(uint32_t address, unsigned size) {
  throw make_fault(FaultKind::StackOverflow, current_pc_,
                   "below __stack_base " + hex32(*stack_base_), MemoryAccess{address, size, true});
}

bool Emulator::read_memory(uint32_t address, std::span<uint8_t> out) {
  if (out.empty()) return true;  // nothing to copy (and no null pointer for memcpy)
  if (Inside(address, out.size(), kFlashBase, kFlashSize)) {
    std::memcpy(out.data(), flash_.data() + (address - kFlashBase), out.size());
    return true;
  }
  if (Inside(address, out.size(), kSramBase, kSramSize)) {
    std::memcpy(out.data(), sram_.data() + (address - kSramBase), out.size());
    return true;
  }
  if (!Inside(address, out.size(), kPeripheralBase, kPeripheralSize) &&
      !Inside(address, out.size(), kSystemControlBase, kSystemControlSize)) {
    return false;
  }
  try {
    flush_clock();
    const bool words = address % 4 == 0 && out.size() % 4 == 0;
    const unsigned step = words ? 4 : 1;
    for (size_t n = 0; n < out.size(); n += step) {
      const uint32_t value = bus_->read(address + static_cast<uint32_t>(n), step);
      std::memcpy(out.data() + n, &value, step);
    }
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

bool Emulator::write_memory(uint32_t address, std::span<const uint8_t> data) {
  if (data.empty()) return true;
  disturbances_++;
  if (Inside(address, data.size(), kSramBase, kSramSize)) {
    std::memcpy(sram_.data() + (address - kSramBase), data.data(), data.size());
    return true;
  }
  if (!Inside(address, data.size(), kPeripheralBase, kPeripheralSize) &&
      !Inside(address, data.size(), kSystemControlBase, kSystemControlSize)) {
    return false;
  }
  try {
    flush_clock();
    const bool words = address % 4 == 0 && data.size() % 4 == 0;
    const unsigned step = words ? 4 : 1;
    for (size_t n = 0; n < data.size(); n += step) {
      uint32_t value = 0;
      std::memcpy(&value, data.data() + n, step);
      bus_->write(address + static_cast<uint32_t>(n), value, step);
    }
    attention_ = true;
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

std::optional<StackUse> Emulator::stack_use() const {
  if (!stack_base_) return std::nullopt;
  StackUse use{*stack_base_, *stack_top_, *stack_top_};
  for (uint32_t at = *stack_base_; at < *stack_top_; at += 4) {
    if (Load32(sram_, at - kSramBase) != kStackPaint) {
      use.lowest_written = at;
      break;
    }
  }
  return use;
}

// ---- registers -----------------------------------------------------------------------------

namespace {

constexpr int kEngineRegister[kDebugRegisters] = {
    UC_ARM_REG_R0,  UC_ARM_REG_R1, UC_ARM_REG_R2, UC_ARM_REG_R3, UC_ARM_REG_R4,  UC_ARM_REG_R5,
    UC_ARM_REG_R6,  UC_ARM_REG_R7, UC_ARM_REG_R8, UC_ARM_REG_R9, UC_ARM_REG_R10, UC_ARM_REG_R11,
    UC_ARM_REG_R12, UC_ARM_REG_SP, UC_ARM_REG_LR, UC_ARM_REG_PC, UC_ARM_REG_XPSR};

}  // namespace

uint32_t Emulator::read_uc(int reg) const {
  uint32_t value = 0;
  Check(uc_reg_read(uc_, reg, &value), "read register " + std::to_string(reg));
  return value;
}

void Emulator::write_uc(int reg, uint32_t value) {
  Check(uc_reg_write(uc_, reg, &value), "write register " + std::to_string(reg));
}

uint32_t Emulator::core_register(unsigned number) const {
  if (number >= kDebugRegisters)
    throw std::out_of_range("no core register " + std::to_string(number));
  return read_uc(kEngineRegister[number]);
}

void Emulator::set_core_register(unsigned number, uint32_t value) {
  if (number >= kDebugRegisters)
    throw std::out_of_range("no core register " + std::to_string(number));
  if (number == kDebugPc) {
    write_uc(UC_ARM_REG_PC, value | 1);
  } else if (number == kDebugXpsr) {
    // The flags and the rest of the APSR; the exception number and the Thumb state are the
    // core's own.
    const uint32_t kept = read_uc(UC_ARM_REG_XPSR) & 0x010001FFu;
    write_uc(UC_ARM_REG_XPSR, (value & ~0x010001FFu) | kept);
  } else {
    write_uc(kEngineRegister[number], value);
  }
}

bool Emulator::primask() const {
  return (read_uc(UC_ARM_REG_PRIMASK) & 1) != 0;
}

std::vector<unsigned> Emulator::active_exceptions() const {
  std::vector<unsigned> list;
  for (const sim::chip::ExceptionEntry& active : exceptions_.active()) {
    list.push_back(active.exception);
  }
  return list;
}

// ---- reports -------------------------------------------------------------------------------

Fault Emulator::make_fault(FaultKind kind, uint32_t pc, const std::string& detail,
                           std::optional<MemoryAccess> access) const {
  const ElfSymbol* function = image_.function_containing(pc);
  return Fault(kind, pc, function ? function->name : "", detail, access);
}

Fault Emulator::fault_from_engine_error(int error) const {
  const uint32_t pc = read_uc(UC_ARM_REG_PC) & ~1u;
  if (error == UC_ERR_INSN_INVALID) {
    std::string encoding = "?";
    std::vector<uint8_t> bytes(4);
    if (const_cast<Emulator*>(this)->read_memory(pc, std::span(bytes).first(2))) {
      const uint16_t first = static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
      char text[24];
      std::snprintf(text, sizeof text, "0x%04X", first);
      encoding = text;
      if (Is_Wide_Thumb(first) &&
          const_cast<Emulator*>(this)->read_memory(pc + 2, std::span(bytes).subspan(2, 2))) {
        std::snprintf(text, sizeof text, "0x%04X %04X", first,
                      static_cast<unsigned>(bytes[2] | bytes[3] << 8));
        encoding = text;
      }
    }
    return make_fault(FaultKind::UndefinedInstruction, pc, "encoding " + encoding);
  }
  return make_fault(
      FaultKind::CoreException, pc,
      std::string("the emulator stopped: ") + uc_strerror(static_cast<uc_err>(error)));
}

}  // namespace pil
