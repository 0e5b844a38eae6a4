// The emulator as a debugger's target: stops at instruction boundaries (a breakpoint, a
// watchpoint, a single step, an interrupt from the debugger) and serves the debugger's requests
// while stopped: registers, memory, flash programming and a power-on reset.
#include <unicorn/unicorn.h>

#include <algorithm>
#include <cstring>

#include "pil/emulator.h"

namespace pil {

namespace {

constexpr uint32_t kFlashBlock = 1024;  // the TM4C123's erase block
constexpr uint32_t kControlNpriv = 1u << 0;
constexpr uint32_t kControlSpsel = 1u << 1;

void Check(uc_err error, const char* what) {
  if (error != UC_ERR_OK) {
    throw std::runtime_error(std::string("ARM emulator: cannot ") + what + ": " +
                             uc_strerror(error));
  }
}

bool Inside_Window(uint32_t address, uint32_t length, uint32_t base, uint32_t size) {
  return address >= base && address - base < size && length <= size - (address - base);
}

bool Watchable(uint32_t address, uint32_t length) {
  if (length == 0) return false;
  return Inside_Window(address, length, kFlashBase, kFlashSize) ||
         Inside_Window(address, length, kSramBase, kSramSize) ||
         Inside_Window(address, length, kPeripheralBase, kPeripheralSize) ||
         Inside_Window(address, length, kSystemControlBase, kSystemControlSize);
}

const char kMemoryMap[] =
    "<?xml version=\"1.0\"?>\n"
    "<!DOCTYPE memory-map PUBLIC \"+//IDN gnu.org//DTD GDB Memory Map V1.0//EN\" "
    "\"http://sourceware.org/gdb/gdb-memory-map.dtd\">\n"
    "<memory-map>\n"
    "  <memory type=\"flash\" start=\"0x0\" length=\"0x40000\">\n"
    "    <property name=\"blocksize\">0x400</property>\n"
    "  </memory>\n"
    "  <memory type=\"ram\" start=\"0x20000000\" length=\"0x8000\"/>\n"
    "  <memory type=\"ram\" start=\"0x40000000\" length=\"0x100000\"/>\n"
    "  <memory type=\"ram\" start=\"0xe000e000\" length=\"0x1000\"/>\n"
    "</memory-map>\n";

}  // namespace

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
  bool read_register(unsigned number, uint64_t& value) override {
    if (number >= kDebugAllRegisters) return false;
    return e_.gate_.run_stopped([&] {
      value = e_.debug_register(number);
      if (number == kDebugPc && !e_.pc_written_) value = e_.current_pc_;
    });
  }
  bool write_register(unsigned number, uint64_t value) override {
    if (number >= kDebugAllRegisters) return false;
    bool ok = false;
    return e_.gate_.run_stopped([&] { ok = e_.set_debug_register(number, value); }) && ok;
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
    // The core fetches only from flash and SRAM: elsewhere a breakpoint could never be hit,
    // and a probe refuses it.
    if (!Inside_Window(address, 2, kFlashBase, kFlashSize) &&
        !Inside_Window(address, 2, kSramBase, kSramSize)) {
      return false;
    }
    return e_.gate_.run_stopped([&] {
      auto& list = e_.breakpoints_;
      if (std::find(list.begin(), list.end(), address) == list.end()) list.push_back(address);
    });
  }
  bool clear_breakpoint(uint32_t address) override {
    return e_.gate_.run_stopped([&] { std::erase(e_.breakpoints_, address); });
  }
  bool set_watchpoint(WatchKind kind, uint32_t address, uint32_t length) override {
    if (!Watchable(address, length)) return false;
    bool ok = false;
    const bool ran = e_.gate_.run_stopped([&] {
      auto& list = e_.watches_;
      const auto same = [&](const Watch& w) {
        return w.kind == kind && w.address == address && w.length == length;
      };
      if (std::find_if(list.begin(), list.end(), same) != list.end()) {
        ok = true;
        return;
      }
      if (list.size() >= kMaxWatchpoints) return;
      list.push_back({kind, address, length});
      ok = true;
    });
    return ran && ok;
  }
  bool clear_watchpoint(WatchKind kind, uint32_t address, uint32_t length) override {
    // Removing a watchpoint that was never set is an error, as on a probe.
    size_t removed = 0;
    const bool ran = e_.gate_.run_stopped([&] {
      removed = std::erase_if(e_.watches_, [&](const Watch& w) {
        return w.kind == kind && w.address == address && w.length == length;
      });
    });
    return ran && removed > 0;
  }
  std::optional<WatchHit> watch_hit() override {
    std::optional<WatchHit> hit;
    e_.gate_.run_stopped([&] { hit = e_.watch_hit_; });
    return hit;
  }
  bool resume(ResumeMode mode) override { return e_.gate_.resume(mode); }
  bool reset(bool halt) override {
    if (!e_.gate_.run_stopped([&] { e_.reset_requested_ = halt; })) return false;
    if (!e_.gate_.resume(ResumeMode::Continue)) return false;
    // The reset is done on the emulation thread; with halt it ends stopped at the reset vector.
    return !halt || e_.gate_.wait_stopped();
  }
  std::string memory_map() const override { return kMemoryMap; }
  bool erase_flash(uint32_t address, uint32_t length) override {
    if (address % kFlashBlock != 0 || length % kFlashBlock != 0 ||
        !Inside_Window(address, length, kFlashBase, kFlashSize)) {
      return false;
    }
    return e_.gate_.run_stopped([&] {
      std::fill_n(e_.flash_.begin() + (address - kFlashBase), length, uint8_t{0xFF});
      e_.flash_changed_ = true;
    });
  }
  bool program_flash(uint32_t address, std::span<const uint8_t> data) override {
    if (data.empty()) return true;
    if (!Inside_Window(address, static_cast<uint32_t>(data.size()), kFlashBase, kFlashSize)) {
      return false;
    }
    return e_.gate_.run_stopped([&] {
      // Programming only clears bits, as on the chip: an unerased byte keeps its zeros.
      for (size_t n = 0; n < data.size(); n++) e_.flash_[address - kFlashBase + n] &= data[n];
      e_.flash_changed_ = true;
    });
  }
  bool finish_flash() override {
    return e_.gate_.run_stopped([] {});  // the engine re-reads flash when it next starts
  }
  void attach() override { e_.gate_.set_attached(true); }
  void detach() override {
    e_.gate_.set_attached(false);
    e_.gate_.request_detach();
    e_.gate_.run_stopped([&] {
      e_.breakpoints_.clear();
      e_.step_pending_ = false;
      e_.watches_.clear();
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

void Emulator::on_watched_access(uint32_t address, unsigned size, bool write) {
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

bool Emulator::debug_check(uint32_t address) {
  disturbances_++;  // a debugger may change anything while the core stands
  if (reenter_pending_) {
    reenter_pending_ = false;
    reenter_engine(address);
    return true;
  }
  if (gate_.take_detach_request()) {
    breakpoints_.clear();
    step_pending_ = false;
    watches_.clear();
    hooks_changed_ = watch_hook_installed_;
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
      reenter_engine(address);
      return true;
    }
    return false;
  }

  step_pending_ = false;
  pc_written_ = false;
  flush_clock();  // what the debugger reads of the chip is as of this instruction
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
  attention_ = true;
  // gdb takes its watchpoints out at every stop and puts them back to continue, and steps off a
  // watchpoint's stop without it: the hook goes only when a continue finds none, so that
  // stepping and continuing do not have the engine translate its code anew each time.
  const bool hook_wanted = !watches_.empty() || (mode == ResumeMode::Step && watch_hook_installed_);
  if (hook_wanted != watch_hook_installed_) hooks_changed_ = true;
  if (reset_requested_ || hooks_changed_ || flash_changed_) {
    if (!pc_written_) {
      reenter_engine(address);
      return true;
    }
    // The engine ignores a stop asked for in the hook that moved the PC: it leaves at the
    // instruction there instead, which the step then counts from.
    reenter_pending_ = true;
    step_skip_ = 0;
  }
  return pc_written_;
}

void Emulator::reenter_engine(uint32_t address) {
  reentry_ = address;
  uc_emu_stop(uc_);
}

void Emulator::apply_debug_changes() {
  if (!reset_requested_ && !flash_changed_ && !hooks_changed_) return;
  disturbances_++;
  if (reset_requested_) {
    const bool halt = *reset_requested_;
    reset_requested_.reset();
    power_on_reset();
    if (halt) gate_.request_halt();
  }
  if (flash_changed_) {
    flash_changed_ = false;
    InstructionInfo undecoded;
    undecoded.size = 0;
    std::fill(flash_info_.begin(), flash_info_.end(), undecoded);
    prefetch_.reset();
    hooks_changed_ = true;  // translated code is thrown away below
  }
  if (hooks_changed_) {
    hooks_changed_ = false;
    install_watch_hook();
    uc_ctl_flush_tlb(uc_);  // the engine translates again, seeing the hooks as they are now
  }
}

void Emulator::power_on_reset() {
  close_engine();
  load_sram();
  open_engine();
  uint32_t sp, pc;
  std::memcpy(&sp, flash_.data(), 4);
  std::memcpy(&pc, flash_.data() + 4, 4);
  if ((pc & 1) == 0) {
    throw make_fault(FaultKind::BadVector, pc,
                     "the reset vector (word 1) holds " + hex32(pc) + ", which has no Thumb bit");
  }
  write_uc(UC_ARM_REG_SP, sp);
  write_uc(UC_ARM_REG_PC, pc);
  bus_->power_on_reset();
  exceptions_.reset();
  it_next_ = it_end_ = 0;
  forget_previous();
  prefetch_.reset();
  in_tick_ = false;
  current_pc_ = pc & ~1u;
  systick_due_ = std::numeric_limits<uint64_t>::max();
  step_pending_ = false;
  pc_written_ = false;
  reentry_.reset();
  reenter_pending_ = false;
  watch_pending_.reset();
  primask_ = (read_uc(UC_ARM_REG_PRIMASK) & 1) != 0;
  bus_->set_primask(primask_);
  attention_ = true;
  check_at_ = clock_;
  debugger_resets_++;
}

uint64_t Emulator::debug_register(unsigned number) const {
  if (number < kDebugRegisters) return core_register(number);
  if (number >= kDebugD0 && number < kDebugFpscr) {
    uint64_t value = 0;
    Check(uc_reg_read(uc_, UC_ARM_REG_D0 + static_cast<int>(number - kDebugD0), &value),
          "read a double register");
    return value;
  }
  switch (number) {
    case kDebugMsp:
      return read_uc(UC_ARM_REG_MSP);
    case kDebugPsp:
      return read_uc(UC_ARM_REG_PSP);
    case kDebugPrimask:
      return read_uc(UC_ARM_REG_PRIMASK) & 1;
    case kDebugBasepri:
      return read_uc(UC_ARM_REG_BASEPRI) & 0xFF;
    case kDebugFaultmask:
      return read_uc(UC_ARM_REG_FAULTMASK) & 1;
    case kDebugControl:
      return read_uc(UC_ARM_REG_CONTROL) & 7;
    case kDebugFpscr:
      return read_uc(UC_ARM_REG_FPSCR);
    default:
      throw std::out_of_range("no register " + std::to_string(number));
  }
}

bool Emulator::set_debug_register(unsigned number, uint64_t value) {
  if (number < kDebugRegisters) {
    set_core_register(number, static_cast<uint32_t>(value));
    if (number == kDebugPc) pc_written_ = true;
    return true;
  }
  if (number >= kDebugD0 && number < kDebugFpscr) {
    Check(uc_reg_write(uc_, UC_ARM_REG_D0 + static_cast<int>(number - kDebugD0), &value),
          "write a double register");
    return true;
  }
  const uint32_t word = static_cast<uint32_t>(value);
  switch (number) {
    case kDebugMsp:
      write_uc(UC_ARM_REG_MSP, word & ~3u);
      return true;
    case kDebugPsp:
      write_uc(UC_ARM_REG_PSP, word & ~3u);
      return true;
    case kDebugPrimask:
      write_uc(UC_ARM_REG_PRIMASK, word & 1);
      attention_ = true;
      return true;
    case kDebugBasepri:
    case kDebugFaultmask:
      // The exception model has no such masks: only their reset value 0 is honoured.
      return word == 0;
    case kDebugControl: {
      // FPCA (bit 2) is modelled; the process stack and unprivileged thread mode are not.
      if (word & ~7u) return false;
      if (word & (kControlSpsel | kControlNpriv)) return false;
      write_uc(UC_ARM_REG_CONTROL, word);
      return true;
    }
    case kDebugFpscr:
      write_uc(UC_ARM_REG_FPSCR, word);
      return true;
    default:
      return false;
  }
}

}  // namespace pil
